// The ECD accounting file: byte-for-byte files of small companies in the three layouts,
// every refusal with its message and no file, the structure checker on every file.
#include "engine/ecd.h"
#include "statutory/ecd_fixture.h"
#include "support/callwatch.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace pemk::test {
namespace {

using engine::ecd::Options;

// What a run gave back and told.
struct Outcome {
    // written, path and layout come from the export's result. title, text and kind are those of
    // the last notice, and notices counts them all.
    bool written = false;
    QString path, title, text, layout;
    engine::NoticeKind kind = engine::NoticeKind::Info;
    int notices = 0;
};

// The structure checker of tests/statutory on a file: its output, empty when it passed.
QString checkerSays(const QString& file)
{
    // Runs the Python checker. A zero exit gives an empty string; any other exit gives the
    // checker's output followed by the exit code, so a failing test shows why.
    QByteArray out;
    const int rc = runProgram(QStringLiteral("python3"),
                              {sourcePath(QStringLiteral("statutory/ecd_check.py")), file}, &out);
    return rc == 0 ? QString() : QString::fromUtf8(out) + QStringLiteral("(exit %1)").arg(rc);
}

class Ecd : public EcdRoot {
protected:
    // All output goes under Sped_Con in the test's folder, so exported() and the refusal checks
    // look only there.
    QString exportRoot() const { return dir.file(QStringLiteral("Sped_Con")); }

    Outcome run(const Options& o, const QString& name = QStringLiteral("EMPRESA TESTE LTDA"))
    {
        // Every run names company EMP01, number 01, and every expected file lies in an EMP01
        // folder. Only the company name varies between calls.
        engine::Session s;
        s.root = dir.path();
        s.company = QStringLiteral("EMP01");
        s.number = QStringLiteral("01");
        s.name = name;
        engine::RecordingProgress progress;
        engine::RecordingNotices notices;
        const auto r = engine::ecd::exportEcd(s, o, exportRoot(), progress, notices);
        Outcome out;
        out.written = r.written;
        out.path = r.path;
        out.layout = r.layout;
        out.notices = int(notices.notices.size());
        // Only the last notice is kept, so tests also check notices to be sure there was just one.
        if (!notices.notices.empty()) {
            out.title = notices.notices.back().title;
            out.text = notices.notices.back().text;
            out.kind = notices.notices.back().kind;
        }
        return out;
    }

    static Options options(const std::string& yy)
    {
        Options o;
        o.yy = QString::fromStdString(yy);
        // The two-digit year yy becomes 20yy, running from 1 January to 31 December.
        const int y = 2000 + std::stoi(yy);
        o.start = base::Date(y, 1, 1);
        o.end = base::Date(y, 12, 31);
        return o;
    }

    // Every file under the export root.
    QStringList exported() const
    {
        QStringList out;
        // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
        // show.
        QDirIterator it(exportRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(exportRoot()).relativeFilePath(it.next());
        return out;
    }

    // The finished file's bytes, after the checker passed on it.
    QByteArray written(const Outcome& r)
    {
        // EXPECT rather than ASSERT, so the bytes are still returned and compared when the run
        // failed.
        EXPECT_TRUE(r.written) << r.text.toStdString();
        EXPECT_EQ(checkerSays(r.path), QString());
        return readAll(r.path);
    }
};

QByteArray expected(const QString& name)
{
    // Reference files kept with the test sources.
    return readAll(sourcePath(QStringLiteral("statutory/expected/")) + name);
}

TEST_F(Ecd, FilesOfTheThreeLayoutsAreExactToTheByte)
{
    struct Case {
        const char* file;
        const char* yy;
        bool closing;
        const char* name;
    };
    // Years 16, 15 and 14 give names built from CNPJ, company and year. Year 13, layout 1.00,
    // writes SPED_CON.TXT.
    const Case cases[] = {
        {"tiny-4.00.txt", "16", false, "12345678000195 EMPRESA TESTE LTDA ECD  Normal Ano 16.TXT"},
        {"closing-4.00.txt", "15", true, "12345678000195 EMPRESA TESTE LTDA ECD  Normal Ano 15.TXT"},
        {"closing-3.00.txt", "14", true, "12345678000195 EMPRESA TESTE LTDA ECD  Normal Ano 14.TXT"},
        {"closing-1.00.txt", "13", true, "SPED_CON.TXT"},
    };
    // Profit account 000060 and loss account 000078; closingLines transfers the year's result to
    // 000060.
    writeClosingSettings("000060", "000078");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.closing)
            writeYear(c.yy, closingChart(), closingLines());
        else
            writeYear(c.yy, tinyChart(), tinyLines());
        const Outcome r = run(options(c.yy));
        const QString path = exportRoot() + QStringLiteral("/EMP01/") + QString::fromUtf8(c.name);
        EXPECT_EQ(r.path, path);
        // A successful export ends with a single Alert notice that names the file.
        EXPECT_EQ(r.kind, engine::NoticeKind::Alert);
        EXPECT_EQ(r.notices, 1);
        EXPECT_EQ(r.text, QStringLiteral("Concluido Geração do Arquivo, Arquivo na pasta,") + path + QStringLiteral(" !!!"));
        EXPECT_EQ(written(r), expected(QString::fromUtf8(c.file)));
    }
    // The files of the earlier runs stay; nothing else is left in the folder.
    EXPECT_EQ(exported().size(), 4);
}

TEST_F(Ecd, TheStatementOfChangesInEquityLeavesOutTheRetainedEarnings)
{
    writeClosingSettings("000060", "000078");
    writeYear("15", closingChart(), closingLines());
    Options o = options("15");
    // With statement "1" the file has two J200 rows and no J210 or J215 rows. Its 9900 counts
    // still list both of those with zero.
    o.statement = QStringLiteral("1");
    const QByteArray file = written(run(o));
    EXPECT_EQ(file.count("\n|J200|"), 2);
    EXPECT_FALSE(file.contains("\n|J210|"));
    EXPECT_FALSE(file.contains("\n|J215|"));
    EXPECT_TRUE(file.contains("|9900|J210|0|\r\n|9900|J215|0|\r\n"));
}

TEST_F(Ecd, ALossYearFollowsTheLossAccountAndNoResultAccountsNoFacts)
{
    // Profit and loss swapped: the year's result now sits on the "loss" account.
    writeClosingSettings("000078", "000060");
    writeYear("15", closingChart(), closingLines());
    QByteArray file = written(run(options("15")));
    EXPECT_TRUE(file.contains("|J210|0|23010002|LUCROS ACUMULADOS|3450,00|C|0,00|C|\r\n"));
    // With no profit or loss account set, neither J200 nor J210 records are written.
    writeClosingSettings("", "");
    file = written(run(options("15")));
    EXPECT_FALSE(file.contains("\n|J200|"));
    EXPECT_FALSE(file.contains("\n|J210|"));
}

TEST_F(Ecd, TheLayoutFollowsTheYearAndThePeriodEnd)
{
    using engine::ecd::layoutFor;
    // Year 13 gives 1.00 even with a period ending in 2015. For 14, the period end decides: 3.00
    // for an end in 2014, 4.00 for an end in 2015.
    EXPECT_EQ(layoutFor("13", base::Date(2015, 12, 31)), "1.00");
    EXPECT_EQ(layoutFor("00", base::Date(2000, 12, 31)), "1.00");
    EXPECT_EQ(layoutFor("14", base::Date(2014, 12, 31)), "3.00");
    EXPECT_EQ(layoutFor("14", base::Date(2015, 1, 31)), "4.00");
    EXPECT_EQ(layoutFor("15", base::Date(2015, 12, 31)), "4.00");
}

TEST_F(Ecd, ASubstituteFileOfACompanyWithoutBoardNumber)
{
    {
        auto emp = core::USE(core::SEMPRE09(), true);
        emp->goTop();
        set(*emp, "NRJUCEP", "");
        set(*emp, "CODIATI", "");
        emp->commit();
    }
    core::CLOSEALL();
    writeYear("16", tinyChart(), tinyLines());
    Options o = options("16");
    // purpose "1" puts "Retificado" in the file name where a normal run puts "Normal".
    o.purpose = QStringLiteral("1");
    o.periodIndicator = QStringLiteral("2");
    o.ecdType = QStringLiteral("1");
    const Outcome r = run(o);
    EXPECT_TRUE(r.path.endsWith(QStringLiteral("/EMP01/12345678000195 EMPRESA TESTE LTDA ECD  Retificado Ano 16.TXT")));
    EXPECT_TRUE(written(r).startsWith(
        "|0000|LECD|01012016|31122016|EMPRESA TESTE LTDA|12345678000195|SP|111222333|3550308|4455||2|0|2||| |1||N|\r\n"));
}

TEST_F(Ecd, TextThatWouldSplitARecordIsWrittenAsBlanks)
{
    auto chart = tinyChart();
    // "|" and line breaks would end a field or a record, so they come out as blanks.
    // "CAIXA|GERAL\r" is written as "CAIXA GERAL", and "CAPITAL\r\nINICIAL|SOCIOS" as "CAPITAL
    // INICIAL SOCIOS", one blank per break character.
    chart[4].nome = "CAIXA|GERAL\r";
    auto lines = tinyLines();
    lines[0].comple = "CAPITAL\r\nINICIAL|SOCIOS";
    writeYear("16", chart, lines);
    const QByteArray file = written(run(options("16")));
    EXPECT_TRUE(file.contains("|I050|01012016|01|A|5|11010001|11010|CAIXA GERAL|\r\n"));
    EXPECT_TRUE(file.contains("|I250|11010001||1000,00|D||001|CAPITAL  INICIAL SOCIOS||\r\n"));
}

TEST_F(Ecd, MissingIndexFilesAreRebuiltFirst)
{
    writeYear("16", tinyChart(), tinyLines());
    const QString company = dir.file(QStringLiteral("EMP01/"));
    // Deletes the indexes of the year's chart and of January's batch. The export must still give
    // the reference bytes and leave those indexes rebuilt, with 3 and 4 tags.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::PLANOyy("16"))))));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::LOTE("01", "16"))))));
    EXPECT_EQ(written(run(options("16"))), expected(QStringLiteral("tiny-4.00.txt")));
    auto plano = xbase::Table::open(core::tablePath(core::PLANOyy("16"))).table;
    EXPECT_EQ(plano->tagCount(), 3);
    auto lote = xbase::Table::open(core::tablePath(core::LOTE("01", "16"))).table;
    EXPECT_EQ(lote->tagCount(), 4);
    // Closes the tables before their index files are overwritten.
    plano.reset();
    lote.reset();

    // An index without the tags the schema names (another table's) is damaged: made anew.
    const QString planoIndex = QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::PLANOyy("16"))));
    const QString loteIndex = QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::LOTE("02", "16"))));
    const QByteArray planoBytes = readAll(planoIndex);
    // Swaps contents: the chart's index gets a batch index's bytes, and February's batch index
    // gets the chart's. Each then holds tags of the wrong table.
    for (const auto& [index, bytes] : {std::pair{planoIndex, readAll(loteIndex)}, std::pair{loteIndex, planoBytes}}) {
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    EXPECT_EQ(written(run(options("16"))), expected(QStringLiteral("tiny-4.00.txt")));
    plano = xbase::Table::open(core::tablePath(core::PLANOyy("16"))).table;
    // setOrder succeeds on each table's own tag, showing that the damaged indexes were made anew.
    EXPECT_TRUE(plano->setOrder(std::string_view("plano3")));
    lote = xbase::Table::open(core::tablePath(core::LOTE("02", "16"))).table;
    EXPECT_TRUE(lote->setOrder(std::string_view("lote2")));
}

TEST_F(Ecd, TheCompanyNameIsMadeSafeForTheFileName)
{
    writeYear("16", tinyChart(), tinyLines());
    // The name carries "../", a colon, quotes, "*", "?" and 300 X's. The file must still land
    // directly in EMP01, keep the accented letters, have the rest replaced by "_", and stay under
    // 255 bytes.
    const Outcome r = run(options("16"), QStringLiteral("../../ÁGUA/LIMPA: \"S*A\"?") + QString(300, QLatin1Char('X')));
    ASSERT_TRUE(r.written) << r.text.toStdString();
    const QFileInfo info(r.path);
    EXPECT_EQ(info.absolutePath(), QDir(exportRoot()).filePath(QStringLiteral("EMP01")));
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("12345678000195 ___ÁGUA_LIMPA_ _S_A__XXX")));
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral("XXX ECD  Normal Ano 16.TXT")));
    EXPECT_LT(info.fileName().toUtf8().size(), 255);
    EXPECT_EQ(exported(), QStringList{QStringLiteral("EMP01/") + info.fileName()});
}

TEST_F(Ecd, TwoLayoutOneFilesOfOneCompanyLeaveOneFile)
{
    // Years 12 and 13 both write SPED_CON.TXT, so the second export replaces the first.
    writeYear("12", tinyChart(), tinyLines());
    writeYear("13", tinyChart(), tinyLines());
    ASSERT_TRUE(run(options("12")).written);
    const QByteArray second = written(run(options("13")));
    EXPECT_TRUE(second.startsWith("|0000|LECD|01012013|"));
    EXPECT_EQ(exported(), QStringList{QStringLiteral("EMP01/SPED_CON.TXT")});
}

TEST_F(Ecd, AFileThatCannotBeRenamedIntoPlaceIsReportedAndNothingIsLeft)
{
    writeYear("16", tinyChart(), tinyLines());
    const QString target = exportRoot() + QStringLiteral("/EMP01/12345678000195 EMPRESA TESTE LTDA ECD  Normal Ano 16.TXT");
    // A folder stands at the target name, so the rename fails with EISDIR, and the notice carries
    // the system's text for it.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/occupied")));
    const Outcome r = run(options("16"));
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.title, QStringLiteral("Atenção"));
    EXPECT_EQ(r.text, QStringLiteral("o Arquivo ") + target + QStringLiteral(" não foi gerado !!! (")
                          + QString::fromLocal8Bit(std::strerror(EISDIR)) + QStringLiteral(")"));
    // Only files are listed, so the blocking folder does not count; the empty list shows no
    // temporary was left.
    EXPECT_EQ(exported(), QStringList{});
}

// The file is on the disk before it takes its name, and its name before "Concluido". With
// each call of the file layer failing in turn (a write, the file's sync, the rename, the
// folder's sync), the export either says so with the system's reason, leaving the former
// file as it was and no temporary of its own, or says it is done and the file is whole.
TEST_F(Ecd, TheFileReachesTheDiskWholeOrNotAtAll)
{
    writeYear("16", tinyChart(), tinyLines());
    const QString folder = exportRoot() + QStringLiteral("/EMP01");
    const QString name = QStringLiteral("12345678000195 EMPRESA TESTE LTDA ECD  Normal Ano 16.TXT");
    {
        // A clean run under the watch comes first, and reachedDisk must report nothing for the
        // final file.
        CallWatch watch;
        ASSERT_TRUE(run(options("16")).written);
        EXPECT_EQ(watch.reachedDisk(folder + QLatin1Char('/') + name), "");
    }
    FaultRun sweep;
    sweep.name = "ECD";
    sweep.root = folder;
    // Before each faulted run a former file is laid at the target name; a failed run must leave it
    // as it was.
    sweep.lay = [&] { ASSERT_TRUE(layFiles(folder, Files{{name, "former file"}})); };
    sweep.run = [&](QString& said) {
        const Outcome r = run(options("16"));
        said = r.text;
        return r.written;
    };
    sweep.next = [] {};
    // Each failure notice must quote the system's reason.
    sweep.saysReason = true;
    sweepFaults(sweep);
}

// Every check before the file: its message, its title, and no file.
TEST_F(Ecd, RefusalsGiveTheirMessageAndWriteNoFile)
{
    struct Case {
        const char* what;
        std::function<void(Ecd&)> spoil;
        QString text, title;
        QString name = QStringLiteral("EMPRESA TESTE LTDA");
    };
    // Builds a spoiler that sets one company field, commits it and closes the tables.
    const auto company = [](const char* field, const char* value) {
        return [=](Ecd&) {
            auto emp = core::USE(core::SEMPRE09(), true);
            emp->goTop();
            set(*emp, field, value);
            emp->commit();
            core::CLOSEALL();
        };
    };
    // "no company name" spoils no table: the name comes from the session, given as blanks. "no
    // accountant" points the company at a CPF that no accountant has.
    const std::vector<Case> cases = {
        {"year not closed", [](Ecd&) { xbase::Table::erase(core::tablePath(core::PLANOyy("16"))); },
         QStringLiteral("Ano não foi finalizado, favor finalizar o ano"), QStringLiteral("Informação")},
        {"March missing", [](Ecd&) { xbase::Table::erase(core::tablePath(core::LOTE("03", "16"))); },
         QStringLiteral("Atenção não existe processamento realizado para o lote:03"), QStringLiteral("Informação")},
        {"no signatory", company("NOMESOC", ""),
         QStringLiteral("Atenção no cadastro da empresa acionar o botão sócio e preecher informações"), QString()},
        {"no accountant", company("CONTCPF", "99988877766"),
         QStringLiteral("Atenção contador não localizado no cadastro de contadores, CPF:99988877766"),
         QStringLiteral("Informação")},
        {"no CNPJ", company("CGC1EMP", ""),
         QStringLiteral("Atenção no cadastro da empresa o campo CNPJ está em branco, preenchimento obrigatorio !!"),
         QStringLiteral("Informação")},
        {"no company name", [](Ecd&) {},
         QStringLiteral("Atenção no cadastro da empresa o campo Razão Social está em branco, preenchimento "
                        "obrigatorio !!"),
         QStringLiteral("Informação"), QStringLiteral("   ")},
        {"entry account not in the chart",
         [](Ecd& t) {
             auto lines = tinyLines();
             // A March line crediting 000999, which is not in the chart. It is March's first line,
             // hence Lançamento 000001.
             lines.push_back({3, 10, "000019", "000999", 2500, 2500, "001", "CONTA APAGADA"});
             t.writeYear("16", tinyChart(), lines);
         },
         QStringLiteral("O codigo reduzido da conta não foi localizado 000999 Lançamento:000001 Mês:03"),
         QStringLiteral("Atenção")},
        {"duplicate code",
         [](Ecd& t) {
             auto chart = tinyChart();
             // A second account with the number 11010001, under a new code.
             chart.push_back({"11010001", "000035", "4", "01", "CAIXA DUPLICADA"});
             t.writeYear("16", chart, tinyLines());
         },
         QStringLiteral("Atenção duplicada , Conta:11010001        Codigo:000035 Nome:CAIXA DUPLICADA")
             + QString(25, QLatin1Char(' ')),
         QStringLiteral("Informação de Conta")},
        {"parent missing",
         [](Ecd& t) {
             auto chart = tinyChart();
             // Index 3 is 11010 CAIXA E BANCOS, the parent of the analytic 11010001 named in the
             // message.
             chart.erase(chart.begin() + 3);
             t.writeYear("16", chart, tinyLines());
         },
         QStringLiteral("Atenção Conta de Codigo Superior não existe:11010           - Conta:1.1.01.0.001   "),
         QStringLiteral("Informação de Conta")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a sound year and sound registers, then spoils one thing, so only
        // that check can fire.
        writeYear("16", tinyChart(), tinyLines());
        writeRegisters();
        c.spoil(*this);
        const Outcome r = run(options("16"), c.name);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.kind, engine::NoticeKind::Info);
        EXPECT_EQ(r.notices, 1);
        EXPECT_EQ(r.text.toStdString(), c.text.toStdString());
        EXPECT_EQ(r.title.toStdString(), c.title.toStdString());
        // The refusal comes before the export root is even created.
        EXPECT_FALSE(QDir(exportRoot()).exists());
    }
}

// An entry line with a negative amount refuses the file before anything is written, in
// every layout and on either side: the file of an earlier export of the year stays as it
// was and nothing is left beside it. Zero amounts (the empty side of a one-sided line) are
// no refusal: the files of the other tests hold them.
TEST_F(Ecd, ANegativeEntryAmountRefusesTheFile)
{
    struct Case {
        const char* what;
        std::string yy;
        std::vector<EcdLine> lines;
        QString text;
    };
    // Appends lines after the tiny January entry.
    const auto with = [](std::vector<EcdLine> more) {
        auto lines = tinyLines();
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    // Lançamento and Mês name the refused line. In July the negative credit is the month's second
    // line, hence 000002, and -123456789 cents shows as -1.234.567,89.
    const std::vector<Case> cases = {
        {"both sides of an entry",
         "15",
         {{1, 15, "000019", "000027", -100000, -100000, "001", "INTEGRALIZACAO DE CAPITAL"}},
         QStringLiteral("O valor do lançamento está negativo -1.000,00 Lançamento:000001 Mês:01")},
        {"a day's one-sided debit",
         "16",
         with({{3, 10, "000019", "", -5000, 0, "001", "VENDA NF 11"}, {3, 10, "", "000027", 0, -5000, "001", "X"}}),
         QStringLiteral("O valor do lançamento está negativo -50,00 Lançamento:000001 Mês:03")},
        {"a day's one-sided credit",
         "16",
         with({{7, 3, "000019", "", 10000, 0, "001", "VENDA"}, {7, 3, "", "000027", 0, -123456789, "001", "VENDA"}}),
         QStringLiteral("O valor do lançamento está negativo -1.234.567,89 Lançamento:000002 Mês:07")},
        {"a closing line",
         "16",
         with({{12, 31, "000027", "", -300, 0, "015", "", true}, {12, 31, "", "000019", 0, -300, "016", "", true}}),
         QStringLiteral("O valor do lançamento está negativo -3,00 Lançamento:000001 Mês:12")},
        {"layout 1.00",
         "13",
         with({{11, 30, "000027", "000019", -1, -1, "001", "ESTORNO"}}),
         QStringLiteral("O valor do lançamento está negativo -0,01 Lançamento:000001 Mês:11")},
    };
    // Every file under the export root with its bytes.
    const auto folder = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& f : exported())
            files[f] = readAll(QDir(exportRoot()).filePath(f));
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeYear(c.yy, tinyChart(), tinyLines());
        // A good file of the year is written first, so the refusal can be seen to leave it
        // untouched.
        ASSERT_TRUE(run(options(c.yy)).written);
        const auto before = folder();
        writeYear(c.yy, tinyChart(), c.lines);
        const Outcome r = run(options(c.yy));
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.kind, engine::NoticeKind::Info);
        EXPECT_EQ(r.notices, 1);
        EXPECT_EQ(r.text.toStdString(), c.text.toStdString());
        EXPECT_EQ(r.title.toStdString(), "Atenção");
        // Names and bytes must match exactly: nothing added and nothing changed.
        EXPECT_EQ(folder(), before);
    }
}

// A closing month's result accounts are written with their balances before the closing only
// when they are of group "04". A closing that zeroed an account outside group "04" (one
// whose code begins with the expense or revenue digit of the closing settings), or a
// month where no group-"04" account holds a balance before the closing, is refused before
// anything is written, naming the month (and the account). A year of layout 1.00 carries
// no such balances.
TEST_F(Ecd, AClosingWithoutResultAccountsOfGroup04RefusesTheFile)
{
    // Moves the given codes to another group, 03 by default.
    const auto regrouped = [](const std::set<std::string>& codes, const std::string& grupo = "03") {
        auto chart = closingChart();
        for (EcdAccount& a : chart)
            if (codes.count(a.codigo))
                a.grupo = grupo;
        return chart;
    };
    // Every account of the revenue (3) and expense (4) branches, synthetic and analytic.
    const std::set<std::string> results = {"000213", "000221", "000230", "000248", "000035",
                                           "000256", "000264", "000272", "000280", "000043"};
    const std::set<std::string> expenses = {"000256", "000264", "000272", "000280", "000043"};
    // A loss year: a rent of 400,00 closed in December, and a sale of 50,00 made and
    // returned in December, so that the revenue account moves that month but holds no
    // balance before the closing.
    auto returned = tinyLines();
    // Worked loss year. Rent of 400,00 in June. A 50,00 sale on 10 December, returned on the 11th,
    // moves the revenue account but leaves it at 0,00 before the closing. The 400,00 passes
    // through 000051 to 000078.
    for (const EcdLine& l : std::vector<EcdLine>{
             {6, 30, "000043", "000019", 40000, 40000, "001", "ALUGUEL JUNHO"},
             {12, 10, "000019", "000035", 5000, 5000, "001", "VENDA NF 20"},
             {12, 11, "000035", "000019", 5000, 5000, "001", "DEVOLUCAO NF 20"},
             {12, 31, "", "000043", 0, 40000, "015", "", true},
             {12, 31, "000051", "", 40000, 0, "016", "ALUGUEL", true},
             {12, 31, "000078", "", 40000, 0, "015", "TRANSFERIDO PARA CONTA PREJUIZO ", true},
             {12, 31, "", "000051", 0, 40000, "016", "RESULTADO DO EXERCICIO", true},
         })
        returned.push_back(l);
    const auto refusal = [](const char* month, const char* what) {
        return QStringLiteral("Atenção encerramento de ") + QString::fromUtf8(month) + QStringLiteral(": ")
               + QString::fromUtf8(what) + QStringLiteral("; verifique os grupos do plano de contas");
    };
    struct Case {
        const char* what;
        std::string yy;
        std::vector<EcdAccount> chart;
        std::vector<EcdLine> lines;
        // Given to writeClosingSettings as the expense digit; the revenue digit stays "3".
        std::string expenseDigit;
        QString text;  // empty: the file is written
    };
    // In the fifth case, with expense digit 5, 41010001 no longer begins with a closing digit, so
    // the group-05 expenses are not blamed. The only group-04 result account left, the revenue,
    // has no balance before the closing, which gives the second message.
    const std::vector<Case> cases = {
        {"every result account in group 03", "15", regrouped(results), closingLines(), "4",
         refusal("12/2015", "a conta 31010001 VENDAS A VISTA, encerrada como conta de resultado, não é do grupo 04")},
        {"the analytic ones in group 03, layout 3.00", "14", regrouped({"000035", "000043"}), closingLines(), "4",
         refusal("12/2014", "a conta 31010001 VENDAS A VISTA, encerrada como conta de resultado, não é do grupo 04")},
        {"only the expense in group 03", "15", regrouped({"000043"}), closingLines(), "4",
         refusal("12/2015", "a conta 41010001 ALUGUEL, encerrada como conta de resultado, não é do grupo 04")},
        {"the expenses in group 05 beside a revenue of group 04 that moved in the month", "15",
         regrouped(expenses, "05"), returned, "4",
         refusal("12/2015", "a conta 41010001 ALUGUEL, encerrada como conta de resultado, não é do grupo 04")},
        {"the expense digit of the settings changed since: no group-04 account holds a balance", "15",
         regrouped(expenses, "05"), returned, "5",
         refusal("12/2015", "nenhuma conta de resultado do grupo 04 tem saldo antes do encerramento")},
        {"layout 1.00", "13", regrouped(results), closingLines(), "4", {}},
    };
    // The first time a year comes up, a sound file is exported, so each refusal is checked against
    // an existing file.
    std::set<std::string> exportedYears;  // a file of the year is in the folder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // insert(...).second is true only for the first case of each year.
        if (exportedYears.insert(c.yy).second) {
            writeClosingSettings("000060", "000078");
            writeYear(c.yy, closingChart(), closingLines());
            ASSERT_TRUE(run(options(c.yy)).written);
        }
        const Files before = snapshot(exportRoot());
        writeClosingSettings("000060", "000078", c.expenseDigit);
        writeYear(c.yy, c.chart, c.lines);
        const Outcome r = run(options(c.yy));
        // An empty expected text marks the layout 1.00 case, which is written and must pass the
        // checker.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(r.written) << r.text.toStdString();
            EXPECT_EQ(checkerSays(r.path), QString());
            continue;
        }
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.notices, 1);
        EXPECT_EQ(r.text.toStdString(), c.text.toStdString());
        EXPECT_EQ(r.title.toStdString(), "Informação de Conta");
        // differing gives an empty string when the folder still matches the snapshot taken before
        // the run.
        EXPECT_EQ(differing(snapshot(exportRoot()), before), "");
    }

    // The same year with its result accounts in group 04: the rent's 400,00 is in the
    // balances before the closing and in the income statement; the revenue's are 0,00.
    writeClosingSettings("000060", "000078");
    writeYear("15", closingChart(), returned);
    const QByteArray file = written(run(options("15")));
    // I355 holds the balances before the closing: 0,00 for the returned sale and 400,00 for the
    // rent. J150 shows the same figures.
    for (const char* line : {"|I350|31122015|\r\n|I355|31010001||0,00|D|\r\n|I355|41010001||400,00|D|\r\n|I990|",
                             "|J150|31010001|5|VENDAS A VISTA|0,00|D|||\r\n|J150|41010001|5|ALUGUEL|400,00|D|||\r\n"})
        EXPECT_TRUE(file.contains(line)) << line << "\n" << file.toStdString();
}

// Another station holding a table: an entry file, or the year archive whose index is missing.
TEST_F(Ecd, TablesHeldElsewhereRefuse)
{
    writeYear("16", tinyChart(), tinyLines());
    {
        // May's batch is held. The message ends with the month ":05", and its title is lower case.
        HelperProcess h(QStringLiteral("xbase_locker"),
                        {QString::fromStdString(core::tablePath(core::LOTE("05", "16"))), QStringLiteral("shared")});
        ASSERT_EQ(h.line(), "ready");
        const Outcome r = run(options("16"));
        EXPECT_EQ(r.text, QStringLiteral("arquivo está em uso em modo exclusivo:05"));
        EXPECT_EQ(r.title, QStringLiteral("informação"));
        h.release();
    }
    // With the chart's index deleted, a chart held by another process gives its own message and
    // title.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::PLANOyy("16"))))));
    {
        HelperProcess h(QStringLiteral("xbase_locker"),
                        {QString::fromStdString(core::tablePath(core::PLANOyy("16"))), QStringLiteral("shared")});
        ASSERT_EQ(h.line(), "ready");
        const Outcome r = run(options("16"));
        EXPECT_EQ(r.text, QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo"));
        EXPECT_EQ(r.title, QStringLiteral("Informação"));
        h.release();
    }
    // Neither refusal created the export folder.
    EXPECT_FALSE(QDir(exportRoot()).exists());
}

// The checker is no rubber stamp: hand-broken copies of a sound file fail.
TEST_F(Ecd, TheCheckerFailsOnHandBrokenFiles)
{
    const QByteArray good = expected(QStringLiteral("closing-4.00.txt"));
    // Each pair replaces the first occurrence of a fragment of the sound file. The trailing
    // comments name the rule the checker must catch.
    const std::vector<std::pair<QByteArray, QByteArray>> breaks = {
        {"|9999|187|", "|9999|186|"},                                      // total lines
        {"|I990|129|", "|I990|128|"},                                      // block count
        {"|9900|I250|17|", "|9900|I250|16|"},                              // register count
        {"|I250|11010001||50,00|D||001|VENDA NF 12||\r\n", ""},           // entry out of balance
        {"|I155|11010001||1000,00|D|5150,00|0,00|6150,00|D|", "|I155|11010001||1000,00|D|5150,00|0,00|6150,01|D|"},
        {"|I050|01012015|01|S|4|11010|1101|", "|I050|01012015|01|S|4|11010|11|"},  // parent two levels up
        {"|J930|JOAO DA SILVA|", "|J930|JOAO|DA SILVA|"},                  // field count
        {"|I075|001|VENDA A VISTA|\r\n", ""},                              // I075 count
        {"|I355|41010001||1200,00|D|", "|I355|41010|1200,00|D|"},          // synthetic account, fields
    };
    const QString file = dir.file(QStringLiteral("broken.txt"));
    for (const auto& [from, to] : breaks) {
        SCOPED_TRACE(from.toStdString());
        // The fragment must be in the reference file, or the break would test nothing.
        ASSERT_TRUE(good.contains(from));
        QByteArray bad = good;
        bad.replace(bad.indexOf(from), from.size(), to);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        // The checker must report a failure for each broken copy.
        EXPECT_NE(checkerSays(file), QString());
    }
}

// A year of a few thousand entries: the checker passes on it (the time is only shown).
TEST_F(Ecd, AGeneratedYear)
{
    auto chart = closingChart();
    std::vector<EcdLine> lines = tinyLines();
    // 300 draws per month. Every third k gives a one-sided debit and credit pair; the others give
    // one two-sided line. That makes 400 lines a month, 4801 with the tiny entry. Amounts run 100
    // + 7k cents, from 1,00 to 21,93, on days 1 to 28.
    for (int mm = 1; mm <= 12; ++mm)
        for (int k = 0; k < 300; ++k) {
            const int day = 1 + k % 28;
            const long long v = 100 + k * 7;
            if (k % 3 == 0) {
                lines.push_back({mm, day, "000019", "", v, 0, "001", "VENDA " + std::to_string(k)});
                lines.push_back({mm, day, "", "000035", 0, v, "001", "VENDA " + std::to_string(k)});
            } else {
                lines.push_back({mm, day, "000043", "000019", v, v, "001", "DESPESA " + std::to_string(k)});
            }
        }
    writeYear("16", chart, lines);
    QElapsedTimer t;
    t.start();
    const Outcome r = run(options("16"));
    std::printf("export of %zu entry lines: %lld ms\n", lines.size(), static_cast<long long>(t.elapsed()));
    const QByteArray file = written(r);
    // At least 2401 I200 records must appear.
    EXPECT_GT(file.count("|I200|"), 2400);
}

} // namespace
} // namespace pemk::test
