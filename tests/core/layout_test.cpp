// The layout check: every dialog the test driver reaches is laid out by the
// Qt back-end on an offscreen screen of 1024x768 and of 1600x1000 and measured
// (tests/driver/layoutcheck.cpp): a text that does not fit its box or is drawn
// below nine tenths of the screen's font, two controls over each other, a
// control on a group box's frame line, a text up to the control after it, rows
// whose boxes touch, a column of boxes ending at different right edges, a control outside its
// dialog or a dialog larger than the screen is listed by dialog title and
// caption.
// PEMK_LAYOUT_SHOTS=DIR also keeps a picture of every screen met there.
#include "core/schema.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <cstdio>
#include <vector>

namespace {

QString driverProgram() { return pemk::test::helperProgram("pemk_driver"); }

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), to + "/" + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

std::unique_ptr<pemk::xbase::Table> openTable(const QString& path)
{
    return pemk::xbase::Table::open(path.toStdString(), pemk::xbase::OpenMode::Exclusive).table;
}

void tag(pemk::xbase::Table& t, const pemk::core::TableDef& def)
{
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tg : def.tags)
        tags.emplace_back(tg.name, tg.expr);
    t.createTags(tags);
}

// A company with its control record, a small chart and the entries of
// February to April 2024 on two days of each month, March posted: the
// screens behind the period dialogs open on it.
void seed(const QString& base)
{
    for (const QStringList& step : {QStringList{"CRIADBFE"}, QStringList{"CRIACDX"}, QStringList{"CRIADBFF", "01"},
                                    QStringList{"INDEXAREMP", "01"}})
        ASSERT_EQ(pemk::test::runProgram(driverProgram(), QStringList{"--root", base} + step), 0)
            << step.join(' ').toStdString();
    const QString emp = base + "/EMP01/";
    {
        auto con = openTable(emp + "CONTROLE.DBF");
        ASSERT_TRUE(con);
        if (con->eof())
            con->append();
        con->setNumber("C_NDI", 6);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
    }
    {
        const pemk::core::TableDef def = pemk::core::PLANO();
        auto pla = openTable(emp + QString::fromStdString(def.dbfName()));
        ASSERT_TRUE(pla);
        struct Acc {
            const char *codcta, *grau, *code, *name;
        };
        for (const Acc& a : {Acc{"1", "1", "000001", "ATIVO"}, Acc{"101", "2", "000002", "CIRCULANTE"},
                             Acc{"1010101", "4", "000043", "CAIXA GERAL"},
                             Acc{"3", "1", "000100", "RECEITAS"}, Acc{"3010101", "4", "000101", "VENDAS A VISTA"}}) {
            pla->append();
            pla->setStr("P_CODCTA", a.codcta);
            pla->setStr("P_GRAU", a.grau);
            pla->setStr("P_CODIGO", a.code);
            pla->setStr("P_NOME", a.name);
            pla->commit();
        }
    }
    for (const char* mm : {"02", "03", "04"}) {
        const pemk::core::TableDef def = pemk::core::LOTE(mm, "24");
        const QString path = emp + QString::fromStdString(def.dbfName());
        pemk::xbase::Table::create(path.toStdString(), def.fields);
        auto t = openTable(path);
        ASSERT_TRUE(t);
        // Two days, each a debit and a credit: the day check lists both.
        for (const char* n : {"000001", "000002", "000003", "000004"}) {
            const bool debit = (n[5] - '0') % 2 == 1;
            t->append();
            t->setStr("LANCAM", n);
            t->setDate("DATALA", std::string("2024") + mm + (n[5] <= '2' ? "05" : "06"));
            t->setStr(debit ? "CONTAD" : "CONTAC", debit ? "000043" : "000101");
            t->setScaled(debit ? "VALORD" : "VALORC", 10000);
            t->setStr("HISTOR", "001");
            t->commit();
        }
        tag(*t, def);
    }
    // February and March posted: the closing of March opens its settings screen.
    for (const char* mm : {"02", "03"}) {
        const pemk::core::TableDef diar = pemk::core::DIAR(mm, "24");
        pemk::xbase::Table::create((emp + QString::fromStdString(diar.dbfName())).toStdString(), diar.fields);
    }
}

struct DriverRun {
    QString op;
    QString script;  // steps, one a line
};

// The dialogs behind the first one: period and year answered, then the
// buttons that open the screens' own dialogs.
const char* const kPeriod = "type \"Mês\" 03\ntype \"Ano\" 24\npress \"&Ok\"\n";
const char* const kYear = "type \"Ano\" 24\npress \"&Ok\"\n";

std::vector<DriverRun> deeperRuns()
{
    // The entry screen on the month after the posted one.
    const QString april = QStringLiteral("type \"Mês\" 04\ntype \"Ano\" 24\npress \"&Ok\"\n");
    const QString closing = QString::fromUtf8(kPeriod) + "press \"Sai&r\"\n";
    return {
        {"CADLOT1", april + "press \"&Digitação\"\n"},
        {"CADLOT1", april + "press \"&Digitação\"\npress \"Débito lupa\"\n"},
        {"CADLOT1", april + "pick 0\npress \"&Edição\"\n"},
        {"CADLOT1", april + "press \"Ex&cluir Período\"\n"},
        {"CADLOT1", april + "answer yes\npress \"&Digitação\"\n"},
        // The grid keying screen, its own dialogs and its look-ups, with what was typed.
        {"CADLOT2", april + "look\n"},
        {"CADLOT2", april + "press \"&Digitação\"\n"},
        {"CADLOT2", april + "press \"&Digitação\"\npress \"Débito lupa\"\n"},
        {"CADLOT2", april + "pick 0\npress \"&Edição\"\n"},
        {"CADLOT2", april + "press \"Di&ferença\"\n"},
        {"CADLOT2", april + "press \"Selecionar Data\"\n"},
        {"CADLOT2", april + "press \"Excluir Intervalo\"\n"},
        {"CADLOT2", april + "pick 0\ncell-button \"Débito\"\n"},
        // The closing settings (after the days' differences) with its fields
        // filled, and its look-ups.
        {"ENCONTAS1", closing + "type \"Informe a conta da despesa\" 1\ntype \"Informe a conta da receita\" 3\n"
                                "type \"Codigo result.do exercício\" 000043\nlook\n"},
        {"ENCONTAS1", closing + "press lupa1\n"},
        {"ENCONTAS1", closing + "press lupa6\n"},
        // The statutory dialogs' look-ups, the company change's.
        {"FCONT1", "press lupa1\n"},
        {"ABERTURA2", "type \"Empresa\" 01\nlook\n"},
        {"ABERTURA2", "press \"Pesquisar\"\n"},
        {"CONSUPLA1", "press \"&Incluir\"\n"},
        {"CONSUPLA1", "press \"&Alterar\"\n"},
        {"CONSUPLA1", "press \"&Visualizar\"\n"},
        {"CONSUPLA1", "press \"Ajuste Grupos\"\n"},
        {"CONSUEMP1", "press \"&Incluir\"\n"},
        {"CONSUEMP1", "press \"&Alterar\"\n"},
        {"CONSUEMP1", "press \"&Visualizar\"\n"},
        {"CONTADOR1", "press \"&Incluir\"\n"},
        {"CONSUMUN1", "press \"&Incluir\"\n"},
        {"CADHIS1", "press \"&Incluir\"\n"},
        {"CADHIS1", "press \"&Alterar\"\n"},
        {"ABERTURA2", ""},
        // The main window, and the trial balance's previews on both roads.
        {"MAIN", "type \"Empresa\" 01\npress \"&Ok\"\n"},
        {"RBALCT1", QString::fromUtf8(kPeriod) + "press \"&Ok\"\nprinter Laser\n"},
        {"RBALCT1", QString::fromUtf8(kPeriod) + "press \"&Ok\"\nprinter Matricial\nesc\n"},
    };
}

// Runs each operation with its script, at most four drivers at a time and each
// on its own copy of the company; their outputs in order.
std::vector<QString> runAll(const std::vector<DriverRun>& runs, const QString& base, const pemk::test::TempDir& dir,
                            const QProcessEnvironment& env, int& copies)
{
    std::vector<QString> outputs(runs.size());
    std::vector<std::unique_ptr<QProcess>> procs(runs.size());
    size_t next = 0, done = 0;
    std::vector<size_t> active;
    while (done < runs.size()) {
        while (active.size() < 4 && next < runs.size()) {
            const QString root = dir.file(QString("r%1").arg(copies++));
            copyTree(base, root);
            QStringList args{"--layout-check", "--root", root};
            // Pictures of every screen met, to look at.
            if (const QString shots = qEnvironmentVariable("PEMK_LAYOUT_SHOTS"); !shots.isEmpty())
                args << "--shots" << QString("%1/%2-%3").arg(shots, runs[next].op).arg(copies);
            if (!runs[next].script.isEmpty()) {
                const QString script = root + "/script.txt";
                writeFile(script, runs[next].script.toUtf8());
                args << "--script" << script;
            }
            args << runs[next].op;
            auto& p = procs[next];
            p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(driverProgram(), args);
            active.push_back(next++);
        }
        const size_t i = active.front();
        active.erase(active.begin());
        QProcess& p = *procs[i];
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << runs[i].op.toStdString() << " timed out";
        }
        outputs[i] = QString::fromUtf8(p.readAllStandardOutput());
        procs[i].reset();
        ++done;
    }
    return outputs;
}

class LayoutCheck : public ::testing::TestWithParam<QSize> {};

TEST_P(LayoutCheck, EveryDialogTheDriverReachesFitsItsTextsWithoutOverlaps)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    const QSize screen = GetParam();
    pemk::test::TempDir dir;
    const QString base = dir.file("base");
    QDir().mkpath(base);
    seed(base);
    if (HasFatalFailure())
        return;
    // The company the pictures were taken of, kept beside them.
    if (const QString shots = qEnvironmentVariable("PEMK_LAYOUT_SHOTS"); !shots.isEmpty())
        copyTree(base, shots + "/data");
    const QString config = dir.file("screen.json");
    writeFile(config, QString("{\"screens\":[{\"name\":\"pemk\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                              "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                          .arg(screen.width())
                          .arg(screen.height())
                          .toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    env.insert("PEMK_CONFIG_DIR", dir.file("config"));  // no settings: the start-up reaches nothing outside

    QByteArray list;
    ASSERT_EQ(pemk::test::runProgram(driverProgram(), {"--list"}, &list), 0);
    QStringList ops = QString::fromUtf8(list).split('\n', Qt::SkipEmptyParts);
    ops.removeAll("KIT_DEMO_EXIT");

    // Every operation as far as its first dialog; then those that open with the
    // period or the year dialog once more with it answered, and the screens'
    // own dialogs.
    int copies = 0;
    std::vector<DriverRun> runs;
    for (const QString& op : ops)
        runs.push_back({op, {}});
    std::vector<QString> outputs = runAll(runs, base, dir, env, copies);
    std::vector<DriverRun> second = deeperRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (outputs[i].startsWith("dialog \"Selecionar Mês/Ano\""))
            second.push_back({runs[i].op, QString::fromUtf8(kPeriod)});
        else if (outputs[i].startsWith("dialog \"Selecionar Ano\""))
            second.push_back({runs[i].op, QString::fromUtf8(kYear)});
    }
    const std::vector<QString> more = runAll(second, base, dir, env, copies);
    runs.insert(runs.end(), second.begin(), second.end());
    outputs.insert(outputs.end(), more.begin(), more.end());

    std::map<QString, std::set<QString>> found;  // offence -> operations that met it
    std::set<QString> dialogs;
    for (size_t i = 0; i < runs.size(); ++i)
        for (const QString& line : outputs[i].split('\n')) {
            if (line.startsWith("layout "))
                found[line.mid(7)].insert(runs[i].op);
            else if (line.startsWith("dialog ") || line.startsWith("window ") || line.startsWith("preview "))
                dialogs.insert(line.section(' ', 0, 0) + ' ' + line.section('"', 1, 1));
        }
    // The check met the screens behind the period dialog, the screens' own
    // dialogs, the main window and both previews.
    for (const char* title : {"dialog Manutenção do Controle", "dialog Cadastro de Plano de Contas",
                              "dialog Listagem do Balancete", "dialog Balancete de Verifica", "preview Balancete",
                              "window Pemk", "dialog Lançamento do Mês", "dialog ENCERRAMENTO DE CONTAS",
                              "dialog Consulta de Plano de Contas", "dialog Selecionar o Dia",
                              "dialog Intervalo Excluir", "dialog Consulta de Empresas", "dialog Selecionar Ano"})
        EXPECT_TRUE(std::any_of(dialogs.begin(), dialogs.end(),
                                [&](const QString& d) { return d.startsWith(QString::fromUtf8(title)); }))
            << title;
    EXPECT_GT(dialogs.size(), 50u);
    std::string listed;
    for (const auto& [offence, where] : found) {
        const QStringList names(where.begin(), where.end());
        listed += offence.toStdString() + "   [" + names.join(' ').toStdString() + "]\n";
    }
    EXPECT_TRUE(found.empty()) << found.size() << " offences at " << screen.width() << "x" << screen.height()
                               << ":\n" << listed;
    if (qEnvironmentVariableIsSet("PEMK_LAYOUT_DUMP"))
        for (size_t i = 0; i < runs.size(); ++i)
            std::printf("== %s\n%s%s\n", runs[i].op.toUtf8().constData(), runs[i].script.toUtf8().constData(),
                        outputs[i].toUtf8().constData());
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutCheck, ::testing::Values(QSize(1024, 768), QSize(1600, 1000)),
                         [](const auto& info) {
                             return QString("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

} // namespace
