// The FCONT file: an annual file after a December closing and a quarterly one, byte for
// byte and through the FCONT structure checker; the refusals of the checks.
#include "base/settings.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/fcont.h"
#include "engine/monthrun.h"
#include "kit/scripted.h"
#include "statutory/fcont.h"
#include "support/callwatch.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/indexdamage.h"
#include "support/companytables.h"
#include "support/scriptlog.h"
#include "support/sharerules.h"
#include "support/tablefixture.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;

namespace {

using Fields = std::vector<std::pair<const char*, int64_t>>;

// The FCONT structure checker of tests/statutory on a file: its output, empty when it passed.
QString checkerSays(const QString& file)
{
    QByteArray out;
    const int rc = test::runProgram(QStringLiteral("python3"),
                                    {test::sourcePath(QStringLiteral("statutory/fcont_check.py")), file}, &out);
    return rc == 0 ? QString() : QString::fromUtf8(out) + QStringLiteral("(exit %1)").arg(rc);
}

class Fcont : public test::TablesRoot {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        qputenv("PEMK_CONFIG_DIR", QFile::encodeName(config.path()));
        base::Settings(base::Settings::defaultPath()).setValue(QStringLiteral("drives/C"), drive.path());
        target = drive.path() + QStringLiteral("/Fcont/EMP01");
        test::makeRootAndCompanyTables();
        core::App& app = core::App::get();
        app.VNUMREMP = QStringLiteral("01");
        app.VRASOEMP = QStringLiteral("EMPRESA TESTE");

        auto emp = open(core::SEMPRE09());
        emp->goTop();
        for (const auto& [f, v] : std::vector<std::pair<const char*, const char*>>{
                 {"RASOEMP", "EMPRESA TESTE"}, {"CGC1EMP", "11222333000181"}, {"SIU1EMP", "SP"},
                 {"INE1EMP", "123456789"}, {"CODIBGE", "3550308"}, {"INSCMUN", "9988"}, {"NOMESOC", "JOAO SOCIO"},
                 {"CPFSOCI", "12345678901"}, {"QUALISC", "SOCIO ADMINISTRADOR"}, {"CODISOC", "205"},
                 {"CONTCPF", "98765432100"}})
            emp->setStr(f, v);
        emp->commit();
        auto cont = open(core::CONTADOR());
        cont->append();
        cont->setStr("CONTNOM", "MARIA CONTADORA");
        cont->setStr("CONTCPF", "98765432100");
        cont->setStr("CONTCRC", "SP123456");
        cont->commit();
        auto his = open(core::HISTOR());
        for (const auto& [c, d] : std::vector<std::pair<const char*, const char*>>{{"002", "PAGAMENTO"}, {"001", "VENDA"}}) {
            his->append();
            his->setStr("H_CODIGO", c);
            his->setStr("H_DESCRI", d);
        }
        his->commit();
        auto enc = open(core::DADOSENC());
        enc->append();
        enc->setStr("CODILUC", "000078");
        enc->setStr("CODIPRE", "000086");
        enc->commit();
        for (const core::TableDef& def : {core::CONTROLE(), core::CONTROyy("25")}) {
            if (def.file != "CONTROLE")
                make(def);
            auto con = open(def);
            con->goTop();
            if (con->eof())
                con->append();
            con->setScaled("C_NDI", 9);
            con->setStr("C_GRAUS", "02040608");
            con->commit();
        }

        make(core::PLANOyy("25"));
        auto pla = open(core::PLANOyy("25"));
        const Fields cash = {{"P11DE", 20000}, {"P11CR", 50000}, {"P11SF", 70000},
                             {"P12SI", 70000}, {"P12CR", 10000}, {"P12SF", 60000}};
        const Fields profit = {{"P12DE", 60000}, {"P12CR", 20000}, {"P12SF", -60000}};
        account(*pla, "000019", "1", "0", "ATIVO", "1", {});
        account(*pla, "000027", "11", "1", "CIRCULANTE", "1.01", {});
        account(*pla, "000035", "111", "2", "DISPONIVEL", "1.01.01", {});
        account(*pla, "000043", "1111", "3", "CAIXA GERAL", "1.01.01.01", {});
        account(*pla, "000051", "11111", "4", "CAIXA", "1.01.01.01.01", cash, 100000, 11);
        account(*pla, "000060", "2", "0", "PASSIVO", "2", {});
        account(*pla, "000116", "23", "1", "PATRIMONIO LIQUIDO", "2.03", {});
        account(*pla, "000124", "231", "2", "RESERVAS", "2.03.01", {});
        account(*pla, "000132", "2311", "3", "RESULTADOS", "2.03.01.01", {});
        account(*pla, "000078", "23111", "4", "LUCROS ACUMULADOS", "2.03.01.01.01", profit, -100000, 12);
        account(*pla, "000086", "23112", "4", "PREJUIZOS ACUMULADOS", "2.03.01.01.02", {});
        account(*pla, "000140", "4", "0", "RESULTADO", "3", {});
        account(*pla, "000159", "41", "1", "OPERACIONAL", "3.01", {});
        account(*pla, "000167", "411", "2", "RECEITAS E DESPESAS", "3.01.01", {});
        account(*pla, "000175", "4111", "3", "OPERACOES", "3.01.01.01", {});
        account(*pla, "000094", "41111", "4", "RECEITA VENDAS", "3.01.01.01.01",
                {{"P11CR", 20000}, {"P11SF", -20000}, {"P12SI", -20000}, {"P12DE", 20000}});
        account(*pla, "000108", "41112", "4", "DESPESAS GERAIS", "3.01.01.01.02",
                {{"P11DE", 50000}, {"P11SF", 50000}, {"P12SI", 50000}, {"P12DE", 10000}, {"P12CR", 60000}});
        pla.reset();
        // The working chart, where the dialog finds the profit and loss accounts.
        auto work = open(core::PLANO());
        account(*work, "000078", "23111", "4", "LUCROS ACUMULADOS", "2.03.01.01.01", {});
        account(*work, "000086", "23112", "4", "PREJUIZOS ACUMULADOS", "2.03.01.01.02", {});
        work.reset();

        for (int m = 1; m <= 12; ++m)
            make(core::LOTE(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')).toStdString(), "25"));
        auto dec = open(core::LOTE("12", "25"));
        entry(*dec, "000001", "000108", "000051", 10000, "002", "DESPESA DEZEMBRO");
        entry(*dec, "000002", "000094", "000078", 20000, "001", std::string(97, ' ') + "#E#");
        entry(*dec, "000003", "000078", "000108", 60000, "002", std::string(97, ' ') + "#E#");
        core::CLOSEALL();
    }
    void TearDown() override
    {
        TablesRoot::TearDown();
        qunsetenv("PEMK_CONFIG_DIR");
    }

    static core::TablePtr open(const core::TableDef& def)
    {
        return xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
    }

    // An account; `carried` is its balance from January to the month before `firstMoved`.
    static void account(xbase::Table& t, const char* codigo, const char* codcta, const char* grau, const char* nome,
                        const char* codref, const Fields& figures, int64_t carried = 0, int firstMoved = 13)
    {
        t.append();
        t.setStr("P_CODIGO", codigo);
        t.setStr("P_CODCTA", codcta);
        t.setStr("P_GRAU", grau);
        t.setStr("P_NOME", nome);
        t.setStr("P_CODREF", codref);
        for (int m = 1; m <= 12; ++m) {
            char si[8], sf[8];
            std::snprintf(si, sizeof si, "P%02dSI", m);
            std::snprintf(sf, sizeof sf, "P%02dSF", m);
            if (m <= firstMoved)
                t.setScaled(si, carried);
            if (m < firstMoved)
                t.setScaled(sf, carried);
        }
        for (const auto& [name, cents] : figures)
            t.setScaled(name, cents);
        t.commit();
    }

    static void entry(xbase::Table& t, const char* lancam, const char* debit, const char* credit, int64_t value,
                      const char* histor, const std::string& comple)
    {
        t.append();
        t.setStr("LANCAM", lancam);
        t.setDate("DATALA", "20251231");
        t.setStr("CONTAD", debit);
        t.setStr("CONTAC", credit);
        t.setScaled("VALORD", value);
        t.setScaled("VALORC", value);
        t.setStr("HISTOR", histor);
        t.setStr("COMPLE", comple);
        t.commit();
    }

    // The screen with the year typed and the choices made; what it showed.
    std::vector<QString> run(const std::function<void(kit::ScriptBackend&)>& choices = {})
    {
        kit::ScriptBackend sb;
        sb.type("Ano:", "25");
        if (choices)
            choices(sb);
        sb.press("&Ok");
        kit::ScopedBackend use(sb);
        statutory::FCONT1();
        return test::shownMessages(sb);
    }

    QString file() const { return target + QStringLiteral("/Fcont 25 EMPRESA TESTE 11222333000181.TXT"); }

    test::TempDir config, drive;
    QString target;
};

const std::string kHead =
    "|0000|LALU|01012025|31122025|EMPRESA TESTE|11222333000181|SP|123456789|3550308|9988||0|\r\n"
    "|I001|0|\r\n"
    "|I050|01012025|01|S|1|1||ATIVO|\r\n"
    "|I050|01012025|01|S|2|11|1|CIRCULANTE|\r\n"
    "|I050|01012025|01|S|3|111|11|DISPONIVEL|\r\n"
    "|I050|01012025|01|S|4|1111|111|CAIXA GERAL|\r\n"
    "|I050|01012025|01|A|5|11111|1111|CAIXA|\r\n"
    "|I051|10||1.01.01.01.01|\r\n"
    "|I050|01012025|02|S|1|2||PASSIVO|\r\n"
    "|I050|01012025|02|S|2|23|2|PATRIMONIO LIQUIDO|\r\n"
    "|I050|01012025|02|S|3|231|23|RESERVAS|\r\n"
    "|I050|01012025|02|S|4|2311|231|RESULTADOS|\r\n"
    "|I050|01012025|02|A|5|23111|2311|LUCROS ACUMULADOS|\r\n"
    "|I051|10||2.03.01.01.01|\r\n"
    "|I050|01012025|02|A|5|23112|2311|PREJUIZOS ACUMULADOS|\r\n"
    "|I051|10||2.03.01.01.02|\r\n"
    "|I050|01012025|04|S|1|4||RESULTADO|\r\n"
    "|I050|01012025|04|S|2|41|4|OPERACIONAL|\r\n"
    "|I050|01012025|04|S|3|411|41|RECEITAS E DESPESAS|\r\n"
    "|I050|01012025|04|S|4|4111|411|OPERACOES|\r\n"
    "|I050|01012025|04|A|5|41111|4111|RECEITA VENDAS|\r\n"
    "|I051|10||3.01.01.01.01|\r\n"
    "|I050|01012025|04|A|5|41112|4111|DESPESAS GERAIS|\r\n"
    "|I051|10||3.01.01.01.02|\r\n"
    "|I075|001|VENDA|\r\n"
    "|I075|002|PAGAMENTO|\r\n";

const std::string kSignatures =
    "|J001|0|\r\n"
    "|J930|MARIA CONTADORA|98765432100|CONTADOR|900|SP123456|\r\n"
    "|J930|JOAO SOCIO|12345678901|SOCIO ADMINISTRADOR|205||\r\n"
    "|J990|4|\r\n";

// Written over an earlier file in a folder where a file held open can be neither renamed
// nor erased, nor renamed onto (a Windows server's share): the file takes its place and
// nothing else is left in the folder.
TEST_F(Fcont, AFileOverAnEarlierOneOnAShareThatRefusesOpenFiles)
{
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(test::putFile(file(), "earlier"));
    test::ShareRules share;
    const auto shown = run([](kit::ScriptBackend& sb) { sb.choose("Forma de Tributação", "Real"); });
    EXPECT_EQ(shown, std::vector<QString>{"Atenção no local de Gravação: Concluido Geração do Arquivo, Arquivo na pasta,"
                                          + file() + " !!!"});
    EXPECT_TRUE(test::readAll(file()).startsWith("|0000|"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file()).fileName()});
}

TEST_F(Fcont, AnnualFileAfterADecemberClosing)
{
    const auto shown = run([](kit::ScriptBackend& sb) { sb.choose("Forma de Tributação", "Real"); });
    EXPECT_EQ(shown, std::vector<QString>{"Atenção no local de Gravação: Concluido Geração do Arquivo, Arquivo na pasta,"
                                          + file() + " !!!"});
    const std::string expected = kHead
        + "|I150|01012025|31122025|\r\n"
          "|I155|11111||1000,00|D|200,00|600,00|600,00|D|\r\n"
          "|I155|23111||1000,00|C|600,00|200,00|600,00|C|\r\n"
          "|I350|31122025|\r\n"
          // Balances before the closing entries: the revenue's credit and the expense's
          // opening balance with the month's debits.
          "|I355|41111||200,00|C|\r\n"
          "|I355|41112||600,00|D|\r\n"
          "|I990|32|\r\n"
        + kSignatures
        + "|M001|0|\r\n"
          "|M020|10|0|||||A|1|||\r\n"
          "|M025|11111||1.01.01.01.01|1000,00|D|1000,00|D|\r\n"
          "|M025|23111||2.03.01.01.01|1000,00|C|1000,00|C|\r\n"
          "|M030|A00|600,00|C|\r\n"
          "|M990|6|\r\n";
    const std::string got = test::readAll(file()).toStdString();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(checkerSays(file()), QString());
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(Fcont, QuarterlyFileWithArbitratedProfitInOneQuarter)
{
    run([](kit::ScriptBackend& sb) {
        sb.choose("Periodo de Apuração:", "Trimestral")
            .choose("Finalidade do Arquivo :", "Remessa Arquivo Substituto")
            .type("Nr.Recibo Arquivo Substituto:", "ab12")
            .choose("Bloco Com Dados:", "Sem Dados Informados")
            .choose("Situação Especial:", "Cisão")
            .choose("Indicador de periodo", "Abertura")
            .choose("2º TRIMESTRE Lucro Arbitrado", "com Lucro Arbitrado");
    });
    std::string head = kHead;
    head.replace(head.find("9988||0|"), 8, "9988|1|1|");
    head.replace(head.find("|I001|0|"), 8, "|I001|1|");
    std::string signatures = kSignatures;
    signatures.replace(0, 8, "|J001|1|");
    const std::string expected = head
        + "|I150|01012025|31032025|\r\n"
          "|I155|11111||1000,00|D|0,00|0,00|1000,00|D|\r\n"
          "|I155|23111||1000,00|C|0,00|0,00|1000,00|C|\r\n"
          "|I150|01042025|30062025|\r\n"
          "|I155|11111||1000,00|D|0,00|0,00|1000,00|D|\r\n"
          "|I155|23111||1000,00|C|0,00|0,00|1000,00|C|\r\n"
          "|I150|01072025|30092025|\r\n"
          "|I155|11111||1000,00|D|0,00|0,00|1000,00|D|\r\n"
          "|I155|23111||1000,00|C|0,00|0,00|1000,00|C|\r\n"
          "|I150|01102025|31122025|\r\n"
          "|I155|11111||1000,00|D|200,00|600,00|600,00|D|\r\n"
          "|I155|23111||1000,00|C|600,00|200,00|600,00|C|\r\n"
          "|I350|31032025|\r\n"
          "|I350|30062025|\r\n"
          "|I350|30092025|\r\n"
          "|I350|31122025|\r\n"
          "|I355|41111||200,00|C|\r\n"
          "|I355|41112||600,00|D|\r\n"
          "|I990|44|\r\n"
        + signatures
        + "|M001|1|\r\n"
          "|M020|10|1|AB12||||T||0100|1111|\r\n"
          "|M025|11111||1.01.01.01.01|1000,00|D|1000,00|D|\r\n"
          "|M025|23111||2.03.01.01.01|1000,00|C|1000,00|C|\r\n"
          "|M030|T01|1000,00|C|\r\n"
          "|M030|T02|1000,00|C|\r\n"
          "|M030|T03|1000,00|C|\r\n"
          "|M030|T04|600,00|C|\r\n"
          "|M990|9|\r\n";
    const std::string got = test::readAll(file()).toStdString();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(checkerSays(file()), QString());
}

TEST(FcontStructure, TheCheckerFindsABrokenFile)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("broken.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("|0000|LALU|01012025|31122025|X|1|SP|1|1|1||0|\r\n|I001|0|\r\n"
            "|I050|01012025|01|A|5|11111|1111|CAIXA|\r\n"
            "|I155|11111||1,00|D|1,00|0,00|1,00|D|\r\n|I990|5|\r\n|J001|0|\r\n|J990|2|\r\n"
            "|M001|0|\r\n|M020|10|0|||||A|1|||\r\n|M030|T01|1,00|C|\r\n|M990|3|\r\n|9999|12|\r\n");
    f.close();
    const QString says = checkerSays(path);
    // The parent, the balance, the I990 and M990 counts, the signatories, the quarter code
    // of an annual file, a block 9 register and the last line.
    for (const char* fault : {"parent '1111' of 11111", "I155 final balance", "I990 says 5", "M990 says 3",
                              "0 J930 registers", "M030 period 'T01'", "register 9999 does not exist",
                              "does not end with M990"})
        EXPECT_TRUE(says.contains(QString::fromUtf8(fault))) << fault << "\n" << says.toStdString();
}

// The file is on the disk before it takes its name. With each call of the file layer
// failing in turn, the export either says so with the system's reason, leaving the former
// file as it was and no temporary of its own, or says it is done and the file is whole.
TEST_F(Fcont, TheFileReachesTheDiskWholeOrNotAtAll)
{
    const auto done = [&](const std::vector<QString>& shown) {
        return shown.size() == 1 && shown.front().contains(QStringLiteral("Concluido Geração do Arquivo"));
    };
    {
        test::CallWatch watch;
        ASSERT_TRUE(done(run()));
        EXPECT_EQ(watch.reachedDisk(file()), "");
    }
    test::FaultRun sweep;
    sweep.name = "FCONT";
    sweep.root = target;
    sweep.lay = [&] { ASSERT_TRUE(test::layFiles(target, test::Files{{QFileInfo(file()).fileName(), "former file"}})); };
    sweep.run = [&](QString& said) {
        const std::vector<QString> shown = run();
        for (const QString& s : shown)
            said += s + QLatin1Char('\n');
        return done(shown);
    };
    sweep.next = [] {};
    sweep.saysReason = true;
    test::sweepFaults(sweep);
}

// The company register and the accountants are sought by their index, the standard texts
// walked in its order: one missing, another table's or cut short is made anew and the file
// is the same; while another station holds the table so that it cannot be, the export
// refuses as for the table in use.
TEST_F(Fcont, ADamagedRegisterIndexIsMadeAnewOrTheExportRefused)
{
    ASSERT_EQ(run().size(), 1u);
    const QByteArray sound = test::readAll(file());
    ASSERT_TRUE(sound.contains("|I075|001|VENDA|\r\n|I075|002|PAGAMENTO|"));
    const auto indexOf = [](const core::TableDef& def) { return QString::fromStdString(core::indexPath(def)); };
    const std::pair<core::TableDef, core::TableDef> tables[] = {
        {core::SEMPRE09(), core::CONTADOR()}, {core::CONTADOR(), core::SEMPRE09()}, {core::HISTOR(), core::SEMPRE09()}};
    for (const auto& [def, other] : tables) {
        const QString index = indexOf(def);
        const QByteArray soundIndex = test::readAll(index);
        for (const auto& [what, damage] : test::indexDamages(index, soundIndex, test::readAll(indexOf(other)))) {
            SCOPED_TRACE(def.file + " index " + what);
            QFile::remove(file());
            ASSERT_TRUE(test::putFile(index, soundIndex));
            ASSERT_TRUE(damage());
            std::vector<QString> shown;
            EXPECT_NO_THROW(shown = run());
            EXPECT_EQ(shown, std::vector<QString>{"Atenção no local de Gravação: Concluido Geração do Arquivo, Arquivo na "
                                                  "pasta," + file() + " !!!"});
            EXPECT_EQ(test::readAll(file()).toStdString(), sound.toStdString());
            auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
            EXPECT_TRUE(engine::indexUsable(*t, def, true));
        }
        ASSERT_TRUE(test::putFile(index, soundIndex));
    }
    const std::pair<core::TableDef, QString> held[] = {
        {core::SEMPRE09(), "Informação: Arquivo está em uso em modo exclusivo"},
        {core::CONTADOR(), "Informação: Arquivo Contador está em uso em modo exclusivo"},
        {core::HISTOR(), "Informação: Arquivo Histórico está em uso em modo exclusivo"},
    };
    for (const auto& [def, message] : held) {
        SCOPED_TRACE(def.file);
        QFile::remove(file());
        ASSERT_TRUE(QFile::remove(indexOf(def)));
        test::HelperProcess h(QStringLiteral("xbase_locker"),
                              {QString::fromStdString(core::tablePath(def)), QStringLiteral("shared")});
        ASSERT_EQ(h.line(), "ready");
        EXPECT_EQ(run(), std::vector<QString>{message});
        EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());
        h.release();
    }
}

// Only another station holding a table is "in use". With each open of the run failing in
// turn, none is told so; an index file that cannot be opened (of a register the export
// seeks in, or of the year's chart) is told with the system's reason, and no file is left.
TEST_F(Fcont, AnIndexThatCannotBeOpenedIsToldWithItsReason)
{
    ASSERT_EQ(run().size(), 1u);
    QFile::remove(file());
    const test::Files books = test::snapshot(dir.path());
    xbase::os::failCall(xbase::os::FaultOpen, 0, 0);
    ASSERT_EQ(run().size(), 1u);
    const long opens = xbase::os::faultCalls();
    xbase::os::stopFailing();
    std::set<QString> told;
    for (long n = 1; n <= opens; ++n) {
        SCOPED_TRACE("open " + std::to_string(n));
        QFile::remove(file());
        ASSERT_TRUE(test::layFiles(dir.path(), books));
        xbase::os::failCall(xbase::os::FaultOpen, n, EIO);
        QString last = "(thrown)";
        try {
            const std::vector<QString> shown = run();
            last = shown.empty() ? QString() : shown.back();
        } catch (const xbase::IoError&) {
        }
        xbase::os::stopFailing();
        core::CLOSEALL();
        EXPECT_FALSE(last.contains("em uso em modo exclusivo")) << last.toStdString();
        if (!last.contains("Concluido Geração do Arquivo")) {
            EXPECT_FALSE(QFileInfo::exists(file()));
        }
        told.insert(last);
    }
    const QString unopened = "Atenção: Não foi possível abrir o arquivo %1 (" + QString::fromLocal8Bit(std::strerror(EIO))
                             + "); nenhum arquivo foi gerado.";
    for (const char* index : {"HISTOR.CDX", "CONTADOR.CDX", "SEMPRE09.CDX", "PLANO25.CDX"})
        EXPECT_TRUE(told.count(unopened.arg(index))) << index;
}

TEST_F(Fcont, RefusalsWriteNothing)
{
    auto setRef = [](const char* codigo, const char* ref) {
        auto pla = xbase::Table::open(core::tablePath(core::PLANOyy("25")), xbase::OpenMode::Exclusive).table;
        pla->setOrder("plano2");
        ASSERT_TRUE(pla->seek(codigo));
        pla->setStr("P_CODREF", ref);
        pla->commit();
    };
    struct Case {
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {[&] { setRef("000051", "1.01.01.01.1"); },
         "Informação de Conta: Atenção Plano Referencial usado conta sintetica 1.01.01.01.1        Conta:11111      "
         "     Codigo:000051 Nome:CAIXA" + QString(35, ' ')},
        {[&] { setRef("000051", "1.01.01.01.01"), setRef("000027", ""); },
         "Informação de Conta: Atenção na Conta de Codigo Reduzido:000027 , o campo do plano de contas referêncial "
         "está em branco , preenchimento obrigatorio !!"},
        {[] {
             auto emp = xbase::Table::open(core::tablePath(core::SEMPRE09()), xbase::OpenMode::Exclusive).table;
             emp->goTop();
             emp->setStr("NOMESOC", "");
             emp->commit();
         },
         "Informação: Atenção no cadastro da empresa acionar o botão sócio e preecher informações"},
        {[] {
             auto emp = xbase::Table::open(core::tablePath(core::SEMPRE09()), xbase::OpenMode::Exclusive).table;
             emp->goTop();
             emp->setStr("NOMESOC", "JOAO SOCIO");
             emp->setStr("CONTCPF", "11111111111");
             emp->commit();
         },
         "Informação: Atenção contador não localizado no cadastro de contadores, CPF:11111111111"},
        {[] {
             auto emp = xbase::Table::open(core::tablePath(core::SEMPRE09()), xbase::OpenMode::Exclusive).table;
             emp->goTop();
             emp->setStr("CONTCPF", "98765432100");
             emp->setStr("CGC1EMP", "");
             emp->commit();
         },
         "Informação: Atenção no cadastro da empresa o campo CNPJ está em branco, preenchimento obrigatorio !!"},
        {[] {
             auto emp = xbase::Table::open(core::tablePath(core::SEMPRE09()), xbase::OpenMode::Exclusive).table;
             emp->goTop();
             emp->setStr("CGC1EMP", "11222333000181");
             emp->commit();
             core::App::get().VRASOEMP = QStringLiteral("  ");
         },
         "Informação: Atenção no cadastro da empresa o campo Razão Social está em branco, preenchimento "
         "obrigatorio !!"},
        {[&] {
             core::App::get().VRASOEMP = QStringLiteral("EMPRESA TESTE");
             setRef("000027", "1.01");
             auto jul = xbase::Table::open(core::tablePath(core::LOTE("07", "25")), xbase::OpenMode::Exclusive).table;
             entry(*jul, "000001", "000051", "000094", 100, "001", "");
             entry(*jul, "000002", "000051", "000999", 100, "001", "CONTA APAGADA");
         },
         "Atenção: O codigo reduzido da conta não foi localizado 000999 Lançamento:000002 Mês:07"},
        {[] { xbase::Table::erase(core::tablePath(core::LOTE("03", "25"))); },
         "Informação: Atenção não existe processamento realizado para o lote:03"},
        {[] { xbase::Table::erase(core::tablePath(core::PLANOyy("25"))); },
         "Informação: Ano não foi finalizado, favor finalizar o ano"},
    };
    for (auto& c : cases) {
        c.arrange();
        EXPECT_EQ(run(), std::vector<QString>{c.message});
        EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// An entry line with a negative amount, on either side, refuses the file before it is
// written: the file of an earlier export stays as it was, and nothing is left beside it.
TEST_F(Fcont, ANegativeEntryAmountRefusesTheFile)
{
    const auto line = [](const char* mm, const char* lancam, const char* debit, const char* credit, int64_t vd,
                         int64_t vc) {
        auto t = xbase::Table::open(core::tablePath(core::LOTE(mm, "25")), xbase::OpenMode::Exclusive).table;
        t->append();
        t->setStr("LANCAM", lancam);
        t->setDate("DATALA", std::string("2025") + mm + "15");
        t->setStr("CONTAD", debit);
        t->setStr("CONTAC", credit);
        t->setScaled("VALORD", vd);
        t->setScaled("VALORC", vc);
        t->setStr("HISTOR", "001");
        t->commit();
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"both sides of a December entry",
         [&] { line("12", "000004", "000108", "000051", -100000, -100000); },
         "Atenção: O valor do lançamento está negativo -1.000,00 Lançamento:000004 Mês:12"},
        {"the credit of a day's one-sided lines",
         [&] {
             line("07", "000001", "000051", "", 25000, 0);
             line("07", "000002", "", "000094", 0, -123456789);
         },
         "Atenção: O valor do lançamento está negativo -1.234.567,89 Lançamento:000002 Mês:07"},
    };
    const auto run0 = [&] { return run([](kit::ScriptBackend& sb) { sb.choose("Forma de Tributação", "Real"); }); };
    ASSERT_EQ(run0().size(), 1u);
    const QByteArray before = test::readAll(file());
    ASSERT_FALSE(before.isEmpty());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(run0(), std::vector<QString>{c.message});
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(file()).fileName()});
        EXPECT_EQ(test::readAll(file()), before);
        for (const char* mm : {"07", "12"}) {
            auto t = xbase::Table::open(core::tablePath(core::LOTE(mm, "25")), xbase::OpenMode::Exclusive).table;
            for (t->goTop(); !t->eof(); t->skip())
                if (t->scaled("VALORD") < 0 || t->scaled("VALORC") < 0)
                    t->deleteRecord();
            t->pack();
        }
    }
}

} // namespace
