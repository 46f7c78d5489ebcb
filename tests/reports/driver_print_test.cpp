// The reports run to their end through the test driver: a script step chooses a
// printer of the driver's fake list, and the text road's file or the graphic road's
// PDF is written where the script asks.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/posting.h"
#include "engine/session.h"
#include "support/companytables.h"
#include "support/tablefixture.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

// Path of the separately built driver program; each test skips when that file is absent, so these
// tests depend on the driver being built beside them.
QString driverProgram() { return pemk::test::helperProgram("pemk_driver"); }

// Opens the table named by the definition for exclusive use and keeps only the table out of the
// open result, so callers use the returned pointer directly.
std::unique_ptr<xbase::Table> openExclusive(const core::TableDef& def)
{
    return xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
}

// A company with a small chart and March 2024 keyed and posted (February and the
// closed 2023 in place), the company register, a standard text and the closing settings.
class DriverPrint : public test::TablesRoot {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        test::makeRootAndCompanyTables();
        {
            auto emp = openExclusive(core::SEMPRE09());
            // Appended after the records that makeRootAndCompanyTables wrote; the text-road check
            // below expects a different name on the pages, so this record's name is not what heads
            // them.
            emp->append();
            emp->setStr("NUMREMP", "01");
            emp->setStr("RASOEMP", "EMPRESA TESTE");
            emp->setStr("CGC1EMP", "11222333000181");
            emp->commit();
        }
        {
            auto his = openExclusive(core::HISTOR());
            his->append();
            his->setStr("H_CODIGO", "001");
            his->setStr("H_DESCRI", "VENDA A VISTA");
            his->commit();
        }
        {
            auto con = openExclusive(core::CONTROLE());
            // Fills the existing first record, or creates one when the table is empty, so that
            // goTop always lands on a record to edit.
            if (con->recCount() == 0)
                con->append();
            con->goTop();
            con->setNumber("C_NDI", 11);
            con->setStr("C_GRAUS", "020407");
            con->commit();
        }
        {
            auto enc = openExclusive(core::DADOSENC());
            if (enc->recCount() == 0)
                enc->append();
            enc->goTop();
            enc->setStr("CODIDES", "3");
            enc->setStr("CODIREC", "4");
            enc->commit();
        }
        {
            // Opening balances are in cents and go to the March opening field; CAIXA at 100000 and
            // VENDAS at -100000 cancel out, and only the level-4 accounts carry the reduced codes
            // that entries name.
            struct Account {
                const char *codcta, *grau, *code, *name;
                int64_t opening;
            };
            const Account accounts[] = {
                {"1", "1", "", "ATIVO", 0},
                {"11", "2", "", "CIRCULANTE", 0},
                {"1101", "3", "", "DISPONIVEL", 0},
                {"11010001", "4", "000019", "CAIXA", 100000},
                {"4", "1", "", "RECEITAS", 0},
                {"41", "2", "", "OPERACIONAIS", 0},
                {"4101", "3", "", "VENDAS", 0},
                {"41010001", "4", "000043", "VENDAS A VISTA", -100000},
            };
            auto pla = openExclusive(core::PLANO());
            for (const Account& a : accounts) {
                pla->append();
                pla->setStr("P_CODCTA", a.codcta);
                pla->setStr("P_GRAU", a.grau);
                pla->setStr("P_CODIGO", a.code);
                pla->setStr("P_NOME", a.name);
                pla->setScaled("P03SI", a.opening);
                pla->commit();
            }
        }
        // Empty February files, the December 2023 diary and the 2023 chart, so that posting March
        // finds the earlier periods in place.
        for (const core::TableDef& def : {core::LOTE("02", "24"), core::DIAR("02", "24"), core::DIAR("12", "23"),
                                          core::PLANOyy("23"), core::LOTE("03", "24")})
            make(def);
        {
            auto lote = openExclusive(core::LOTE("03", "24"));
            // Three entries, each debiting CAIXA and crediting VENDAS by 25000 × day cents:
            // 1000,00 on the 4th, 1250,00 on the 5th and 1500,00 on the 6th. COMPLE "NOTA 4" and
            // "NOTA 6" are the marks the diary and the ledger are checked for.
            for (int day = 4; day <= 6; ++day) {
                lote->append();
                lote->setStr("LANCAM", "000000");
                // Here day is never above 9, so the date is always zero-padded, for example
                // "20240304".
                lote->setDate("DATALA", "202403" + std::string(day < 10 ? "0" : "") + std::to_string(day));
                lote->setStr("CONTAD", "000019");
                lote->setStr("CONTAC", "000043");
                lote->setScaled("VALORD", 25000 * day);
                lote->setScaled("VALORC", 25000 * day);
                lote->setStr("HISTOR", "001");
                lote->setStr("COMPLE", "NOTA " + std::to_string(day));
                lote->commit();
            }
        }
        engine::Session session;
        session.root = dir.path();
        session.company = "EMP01";
        session.number = "01";
        engine::NoProgress progress;
        engine::RecordingNotices notices;
        // ASSERT in SetUp stops the test when posting fails, and the recorded notices are printed
        // to show why.
        ASSERT_EQ(engine::postMonth(session, engine::Period(3, 24), progress, notices),
                  engine::PostingOutcome::Posted)
            << notices.lines().join('\n').toStdString();
        // Both layers close their tables before the driver runs as a separate process on the same
        // files.
        core::CLOSEALL();
        xbase::Table::closeAll();
        // Set only after posting, so the configuration directory applies to the driver runs;
        // TearDown removes it again.
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("PEMK_CONFIG_DIR");
        TablesRoot::TearDown();
    }

    // Runs the operation with the script; the driver's output.
    QString run(const QString& op, const QString& script, const QStringList& options = {})
    {
        // Each call writes its own script file named after the operation and a running count, for
        // example "RBALCT11.txt" for the first run, so earlier scripts are not overwritten.
        const QString file = scripts.file(op + QString::number(++runs) + ".txt");
        QFile f(file);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        QByteArray out;
        // The operation name comes last, after the root, the script and any extra options such as
        // the printer list.
        test::runProgram(driverProgram(), QStringList{"--root", dir.path(), "--script", file} + options + QStringList{op},
                         &out);
        return QString::fromUtf8(out);
    }

    // config holds the configuration directory, scripts the script files and output the files the
    // reports print to.
    test::TempDir config, scripts, output;
    int runs = 0;
};

TEST_F(DriverPrint, EveryReportRunsToItsEndOnBothRoads)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    // Answers the period dialog; the year variant is for reports that ask only for the year.
    const QString month = "type \"Mês\" 03\ntype \"Ano\" 24\npress \"&Ok\"\n";
    const QString year = "type \"Ano\" 24\npress \"&Ok\"\n";
    struct Case {
        const char* op;
        QString options;   // the report's own dialogs before the print dialog
        bool textRoad;     // false: the report always takes the graphic road
        const char* mark;  // a text of its text road's pages
    };
    const Case cases[] = {
        {"RBALCT1", month + "press \"&Ok\"\n", true, "ATIVO"},
        {"RBALCT2", year + "press \"&Ok\"\n", true, "ATIVO"},
        {"RBALCT3", year + "choose \"TRIMESTRE\" 1\npress \"&Ok\"\n", true, "ATIVO"},
        {"RBALCT4", month + "type \"Conta Inicial\" 1\ntype \"Conta Final\" 9\npress \"&Ok\"\n", true, "ATIVO"},
        {"RDIARIO1", month + "press \"&Ok\"\n", true, "NOTA 4"},
        {"RRAZAO1", month + "press \"&Ok\"\n", true, "NOTA 6"},
        {"RDEMRESU1", month + "press \"&Ok\"\n", false, ""},
        {"RTERMOS1", year + "press \"&Ok\"\n", true, "TERMO DE ABERTURA"},
    };
    for (const Case& c : cases)
        for (const QString printer : {"Matricial", "Laser"}) {
            SCOPED_TRACE(QString("%1 on %2").arg(c.op, printer).toStdString());
            // Only a report with a text road on the "Matricial" printer writes text; for example,
            // RDEMRESU1 on "Matricial" still writes a PDF.
            const bool text = c.textRoad && printer == "Matricial";
            const QString file = output.file(QString(c.op) + printer);
            // the wait box's running text (the account being laid out) is not the point here
            QStringList lines = run(c.op, c.options + "printer " + printer + " \"" + file + "\"\n").split('\n');
            lines.removeIf([](const QString& l) { return l.startsWith("waittext "); });
            const QString out = lines.join('\n');
            // The transcript must end with the print dialog, the preview wait box, the PDF-written
            // message on the graphic road only, and exit 0.
            EXPECT_TRUE(out.endsWith("print \"\" \"\"\nwaitdialog \"Gerando Previsão...\" \"Gerando Previsão do "
                                     "Relatório...\"\n" +
                                     (text ? QString() : "info \"Informação\" \"Arquivo PDF gravado:\\n" + file + "\"\n") +
                                     "exit 0\n"))
                << out.toStdString();
            const QByteArray bytes = test::readAll(file);
            if (text) {
                EXPECT_TRUE(bytes.contains(c.mark)) << bytes.left(600).toStdString();
                // The company is selected as the opening selects it: the name of its first
                // record in the register heads the pages.
                EXPECT_TRUE(bytes.contains("EMPRESA DEMONSTRACAO")) << bytes.left(600).toStdString();
                // A text page ends with a form feed, so the file ends with 0x0C after the last
                // page.
                EXPECT_TRUE(bytes.endsWith("\x0C")) << bytes.right(20).toHex().toStdString();
            } else {
                // The graphic road's file is checked only by its PDF signature.
                EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).toStdString();
            }
        }

}

// The print dialog takes a printer of the list given on the command line, or a cancel;
// a name outside the list ends the script.
TEST_F(DriverPrint, PrinterStepsAndTheDriversList)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    // The period dialog and then the report's own dialog, both confirmed, before the print dialog.
    const QString options = "type \"Mês\" 03\ntype \"Ano\" 24\npress \"&Ok\"\npress \"&Ok\"\n";
    const QString file = output.file("own.prn");
    // Each --printer gives a name and a number after "="; together they replace the default list,
    // which is why "Laser" is refused below.
    const QStringList list{"--printer", "Epson LX=120", "--printer", "Jato=300"};
    // The lowercase "epson lx" still selects "Epson LX", and the file given in the step receives
    // the text.
    EXPECT_TRUE(run("RBALCT1", options + "printer \"epson lx\" \"" + file + "\"\n", list).endsWith("exit 0\n"));
    EXPECT_TRUE(test::readAll(file).contains("ATIVO"));
    // Without a file, choosing "Jato" ends in the preview, which reports one page.
    EXPECT_TRUE(run("RBALCT1", options + "printer Jato\n", list).contains("preview \"Balancete de Verificação\" \"1 páginas\"\n"));
    // section with -3 keeps the last three pieces: the error line, "exit 3" and the empty piece
    // after the final newline.
    EXPECT_EQ(run("RBALCT1", options + "printer Laser\n", list).section('\n', -3),
              "script-error print dialog \"\": no printer \"Laser\" in the list\nexit 3\n");
    // A cancelled print dialog ends the run with exit 0 and writes nothing after the dialog line.
    EXPECT_TRUE(run("RBALCT1", options + "answer cancel\n").endsWith("print \"\" \"\"\nexit 0\n"));
    EXPECT_TRUE(run("RBALCT1", options).contains("script-error print dialog \"\" has no scripted printer\n"));
}

} // namespace
