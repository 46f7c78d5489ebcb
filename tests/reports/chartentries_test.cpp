// The chart screen's entry view of an account and its analytic ledger, printed on the
// graphic road whatever the printer; the entry listing of the entry screens on both roads.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/pagepreview.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "registers/chart.h"
#include "registers/chartcopy.h"
#include "registers/chartrules.h"
#include "reports/accountledger.h"
#include "reports/entrylisting.h"
#include "kit/qtbackend.h"
#include "support/browselook.h"
#include "support/companytables.h"
#include "support/reportfixture.h"
#include "support/textpage.h"
#include "xbase/table.h"

#include "support/pagecells.h"

#include <QDir>
#include <QTableView>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

// One entry row. The amount is written to both VALORD and VALORC by lote().
struct Entry {
    const char *lancam, *date, *debit, *credit;
    int64_t cents;
    const char *histor, *comple;
};

// Company 01 gets a control record with mask "020407", the standard text 001, and the account
// 000019 with an opening balance of 1.000,00 for January. The 2023 chart is created so that 2024
// is the working year. January has two entries on 000019 and one on other accounts, February is
// empty, and March has one debit with no credit account.
class ChartEntries : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        test::makeRootAndCompanyTables();
        core::App::get().VNUMREMP = "01";
        {
            auto con = openX(core::CONTROLE());
            // Reuses the first control record if there is one and appends a record only when the
            // table is empty.
            if (con->recCount() == 0)
                con->append();
            con->goTop();
            con->setNumber("C_NDI", 11);
            con->setStr("C_GRAUS", "020407");
            con->commit();
        }
        {
            auto his = openX(core::HISTOR());
            his->append();
            his->setStr("H_CODIGO", "001");
            his->setStr("H_DESCRI", "VENDA A VISTA DE MERCADORIAS");
            his->commit();
        }
        {
            auto pla = openX(core::PLANO());
            pla->append();
            pla->setStr("P_CODCTA", "11010001");
            pla->setStr("P_CODIGO", "000019");
            pla->setStr("P_GRAU", "4");
            pla->setStr("P_NOME", "CAIXA");
            pla->setScaled("P01SI", 100000);
            pla->setScaled("P01DE", 1);
            pla->commit();
        }
        make(core::PLANOyy("23"));  // 2023 closed: the working year is 2024
        lote("01", {{"000001", "20240105", "000019", "000043", 50000, "001", "NOTA 1"},
                    {"000002", "20240110", "000043", "000019", 20000, "001",
                     "PAGAMENTO DE FORNECEDOR REFERENTE A NOTA FISCAL 123 DE JANEIRO E DEMAIS DESPESAS DO MES ANTERIOR"},
                    {"000003", "20240120", "000050", "000043", 99999, "001", "OUTRA CONTA"}});
        lote("02", {});
        lote("03", {{"000001", "20240301", "000019", "", 7000, "002", "MARCO"}});
        // Closes every table, so the exclusive handles are released before the screens open the
        // files themselves.
        core::CLOSEALL();
    }
    static std::unique_ptr<xbase::Table> openX(const core::TableDef& def)
    {
        return xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
    }
    // Creates the month's entry table for 24 and appends each entry in order. The record number
    // follows that order, which is what LISTLOTE selects by.
    void lote(const char* mm, const std::vector<Entry>& entries)
    {
        make(core::LOTE(mm, "24"));
        auto t = openX(core::LOTE(mm, "24"));
        for (const Entry& e : entries) {
            t->append();
            t->setStr("LANCAM", e.lancam);
            t->setDate("DATALA", e.date);
            t->setStr("CONTAD", e.debit);
            t->setStr("CONTAC", e.credit);
            t->setScaled("VALORD", e.cents);
            t->setScaled("VALORC", e.cents);
            t->setStr("HISTOR", e.histor);
            t->setStr("COMPLE", e.comple);
            t->commit();
        }
    }
};

TEST_F(ChartEntries, TheViewListsTheYearAndPrintsTheLedgerOnTheGraphicRoadWhateverThePrinter)
{
    // Installs the ledger print used by the chart view's "Imprimir Razão" button.
    reports::installAccountLedgerPrint();
    // The same script runs with each printer. The expectations do not change between the two,
    // because the ledger always goes to the graphic preview.
    for (const char* printer : {"Laser", "Matricial"}) {
        SCOPED_TRACE(printer);
        kit::clearRecordedPreviews();
        printers.answer(printer);
        kit::ScopedPrinterSystem ps(printers);
        std::vector<QString> shown;
        kit::ScriptBackend sb;
        sb.pick("Código", "000019")
            .press("&Lançamentos")
            .call([&](kit::Dialog& d) {
                EXPECT_EQ(d.title(), "Lançamentos da Contabilidade");
                const kit::Browse* grid = nullptr;
                for (const auto& c : d.controls())
                    if (auto* b = dynamic_cast<const kit::Browse*>(c.get()))
                        grid = b;
                ASSERT_TRUE(grid);
                {
                    // The complement's caption, in a column that runs past the list's edge, is in sight.
                    kit::DialogLayout laid(d);
                    auto* tv = qobject_cast<QTableView*>(grid->widget);
                    ASSERT_TRUE(tv);
                    // The complement column (index 8) runs past the grid's right edge, yet its
                    // caption must still be scrolled into view once the dialog is laid out.
                    EXPECT_TRUE(test::captionInSight(*tv, 8));
                }
                const kit::RowSource& rows = grid->source();
                // Reads the first nine columns of every grid row into one "|"-joined string, so
                // the rows can be compared as text below.
                for (int r = 0; r < rows.rowCount(); ++r) {
                    QStringList cols;
                    for (int c = 0; c < 9; ++c)
                        cols << rows.cell(r, c);
                    shown.push_back(cols.join('|'));
                }
            })
            .expectValue("Débito", "Débito.:        570,00")
            .expectValue("Crédito", "Crédito:        200,00")
            .press("&Imprimir Razão")
            .expectValue("Data Inicial", "05/01/2024")
            .expectValue("Data Final", "01/03/2024")
            .type("Data Inicial", "06/01/2024")
            .press("&Imprimir")
            .press("&Retornar")
            .press("&Sair");
        {
            kit::ScopedBackend scope(sb);
            registers::CONSUPLA1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        // The running balance starts at 1.000,00: +500,00 gives 1.500,00, -200,00 gives 1.300,00,
        // and March's +70,00 gives 1.370,00. Entry 000003 does not touch 000019 and is left out.
        // The empty February shows as a placeholder row. The debit total is 500 + 70 = 570,00 and
        // the credit total is 200,00.
        EXPECT_EQ(shown, (std::vector<QString>{
                             "000001|05/01/2024|000019|000043|        500,00|        500,00|      1.500,00|001|NOTA 1",
                             "000002|10/01/2024|000043|000019|        200,00|        200,00|      1.300,00|001|"
                             "PAGAMENTO DE FORNECEDOR REFERENTE A NOTA FISCAL 123 DE JANEIRO E DEMAIS DESPESAS DO MES ANTERIOR",
                             "0|  /  /    |0|0|0|0|0|0|Em Branco Mes:02/24",
                             "000001|01/03/2024|000019||         70,00|         70,00|      1.370,00|002|MARCO"}));
        ASSERT_EQ(kit::recordedPreviews().size(), 1u);
        const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
        EXPECT_EQ(rec.title, "Razão Analitico Lançamento");
        ASSERT_EQ(rec.pages, 1);
        const std::string rule(140, '_');
        // The start date is typed as 06/01, so the ledger opens with a previous balance of
        // 1.500,00 and lists only the two later entries. The long complement continues on rows 8
        // and 9 at column 51. The account total counts only those rows: a debit of 70,00 and a
        // credit of 200,00.
        EXPECT_EQ(test::pageCells(rec.content[0]), (std::vector<std::string>{
            "1,1 EMPRESA TESTE", "1,122 Pag:", "1,126 001",
            "2,1 RAZAO ANALITICO - Periodo de:06/01/2024 a 01/03/2024", "2,1 " + rule,
            "3,1 DATA  DEBITO  CREDITO  COD HISTORICO              COMPLEMENTO                       VALOR DEBITO   "
            "VALOR CREDITO         SALDO LANCTO",
            "3,1 " + rule,
            "4,1 >> Conta:1.1.01.0001/00001-9 CAIXA",
            "6,90 Saldo Anterior:", "6,113       1.500,00",
            "7,1 10/01", "7,7 00004-3", "7,18 00001-9", "7,26 001", "7,30 VENDA A VISTA DE MER",
            "7,51 PAGAMENTO DE FORNECEDOR REFERE", "7,84        200,00", "7,100        200,00", "7,113       1.300,00",
            "7,128 000002", "8,51 NTE A NOTA FISCAL 123 DE JANEIRO E DEM", "9,51 AIS DESPESAS DO MES ANTERIOR    ",
            "10,1 01/03", "10,7 00001-9", "10,18      - ", "10,26 002", "10,30 ", "10,51 MARCO                         ",
            "10,84         70,00", "10,100         70,00", "10,113       1.370,00", "10,128 000001",
            "11,1 --------------------------------------------------------------- Total para Conta",
            "11,84         70,00", "11,100        200,00",
            "12,1  * Atenção os Valores Lançados em partida dobrado seu valores não fazem parte das somas obtidas",
        }));
    }
}

} // namespace

namespace {

// Runs LISTLOTE over the given record numbers of March's table. For "Matricial" the scripted
// dialog captures its title and the spooled bytes, then presses Exit; for "Laser" no step is
// scripted and the page is recorded as a preview. The table is released and everything is closed,
// so the next case can recreate the file.
class EntryListing : public ChartEntries {
protected:
    // Lists March's entries of `lote` on `printer`; the text road's bytes.
    QByteArray list(const char* printer, std::vector<uint32_t> records)
    {
        kit::clearRecordedPreviews();
        printers.answer(printer);
        kit::ScopedPrinterSystem ps(printers);
        core::TablePtr t = core::USE(core::LOTE("03", "24"), false);
        QByteArray bytes;
        kit::ScriptBackend sb;
        if (QString(printer) == "Matricial")
            sb.call([&](kit::Dialog& d) {
                  previewTitle = d.title();
                  bytes = spooled();
              })
                .press("Exit");
        {
            kit::ScopedBackend scope(sb);
            reports::LISTLOTE(*t, records);
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        t.reset();
        core::CLOSEALL();
        return bytes;
    }
};

TEST_F(EntryListing, TextRoadBytes)
{
    lote("03", {{"000001", "20240301", "000019", "000043", 123456, "001", "NOTA 1"},
                {"000002", "20240302", "", "000019", 5000, "002",
                 "COMPLEMENTO LONGO QUE PASSA DA COLUNA SESSENTA E CINCO E CONTINUA NA SEGUNDA LINHA DA LISTAGEM"}});
    // Records 2 and 1 are listed in the order given, so 000002 comes first. The totals are
    // 1.234,56 + 50,00 = 1.284,56. The long complement continues on a second line, after 61 blanks
    // and one more.
    const QByteArray bytes = list("Matricial", {2, 1});
    EXPECT_EQ(previewTitle, "Listagem dos Lançamentos Contabeis");
    const std::string dashes(130, '-');
    const std::string body =
        "\r\n " + dashes + "\r\n LANCAMENTO DIA   DEBITO CREDITO VLR DEBITO VLR CREDITO  HIS HISTORICO COMPLEMENTAR\r\n " +
        dashes +
        "\r\n 000002     02           000019        50,00       50,00 002 COMPLEMENTO LONGO QUE PASSA DA COLUNA SESSENTA "
        "E CINCO E CONTINUA\r\n" + std::string(61, ' ') + " NA SEGUNDA LINHA DA LISTAGEM"
        "\r\n 000001     01    000019 000043     1.234,56    1.234,56 001 NOTA 1\r\n " + dashes +
        "\r\n *** Total Geral                    1.284,56    1.284,56\x0C";
    // Only the end of the output is compared, because the page header precedes it; the page number
    // is checked on its own.
    EXPECT_TRUE(bytes.toStdString().ends_with(body)) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Pagina:   1"));
}

TEST_F(EntryListing, GraphicRoadPage)
{
    lote("03", {{"000001", "20240301", "000019", "000043", 123456, "001", "NOTA 1"}});
    list("Laser", {1});
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    std::vector<std::string> got = test::pageCells(kit::recordedPreviews()[0].content[0]);
    // Drops the date cell, whose text depends on the day the test runs.
    std::erase_if(got, [](const std::string& c) { return c.starts_with("2,55 Data:"); });
    const std::string rule(130, '_');
    EXPECT_EQ(got, (std::vector<std::string>{
                       "1,2 EMPRESA TESTE", "1,55 Página:   1", "3,2 PEMK", "4,2 Listagem dos Lançamentos Contabeis",
                       "5,1 " + rule,
                       "6,1 LANÇAMENTO DIA   DEBITO CREDITO VLR DEBITO VLR CREDITO  HIS HISTORICO COMPLEMENTAR",
                       "6,1 " + rule, "7,1 000001", "7,12 01", "7,18 000019", "7,25 000043", "7,32     1.234,56",
                       "7,44     1.234,56", "7,57 001", "7,61 NOTA 1", "7,1 " + rule, "8,1 *** Total Geral ",
                       "8,32     1.234,56", "8,44     1.234,56"}));
}

// The line of totals from a million on keeps a blank between the two totals (the debit
// total moves left; one too large for its field grows to the left); below a million it
// stays where it was, the totals in the columns of the amounts above them.
TEST_F(EntryListing, TotalsKeepABlankBetweenThemAtAnySize)
{
    // Builds the expected totals line by padding with blanks up to each column. For example,
    // "999.999,99" at 34 ends where a 12-character amount at 32 would end; with both at a million,
    // the debit goes to 31 so that a blank stays at 43 before the credit at 44.
    const auto line = [](int debitAt, const std::string& debit, int creditAt, const std::string& credit) {
        std::string l = " *** Total Geral ";
        l.resize(size_t(debitAt), ' ');
        l += debit;
        l.resize(size_t(creditAt), ' ');
        return l + credit;
    };
    const struct {
        int64_t debit, credit;
        std::string totals;
        std::vector<std::string> cells;  // the totals' cells on the graphic road
    } cases[] = {
        {99999999, 99999999, line(34, "999.999,99", 46, "999.999,99"), {"8,32   999.999,99", "8,44   999.999,99"}},
        {100000000, 99999999, line(32, "1.000.000,00", 46, "999.999,99"), {}},
        {99999999, 100000000, line(33, "999.999,99", 44, "1.000.000,00"), {}},
        {100000000, 100000000, line(31, "1.000.000,00", 44, "1.000.000,00"),
         {"8,31 1.000.000,00", "8,44 1.000.000,00"}},
        {213094100, 213094100, line(31, "2.130.941,00", 44, "2.130.941,00"), {}},
        {12345678901, 12345678901, line(27, "123.456.789,01", 42, "123.456.789,01"),
         {"8,27 123.456.789,01", "8,42 123.456.789,01"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.totals);
        make(core::LOTE("03", "24"));
        {
            auto t = openX(core::LOTE("03", "24"));
            t->append();
            t->setStr("LANCAM", "000001");
            t->setDate("DATALA", "20240301");
            t->setStr("CONTAD", "000019");
            t->setStr("CONTAC", "000043");
            t->setScaled("VALORD", k.debit);
            t->setScaled("VALORC", k.credit);
            t->setStr("HISTOR", "001");
            t->commit();
        }
        const std::string bytes = list("Matricial", {1}).toStdString();
        // The totals are the last line, after the final CR LF, and are followed by the \x0C byte.
        const size_t from = bytes.rfind("\r\n") + 2;
        EXPECT_EQ(bytes.substr(from), k.totals + "\x0C");
        if (k.cells.empty())
            continue;
        list("Laser", {1});
        ASSERT_EQ(kit::recordedPreviews().size(), 1u);
        std::vector<std::string> got = test::pageCells(kit::recordedPreviews()[0].content[0]);
        // Keeps only the row-8 cells other than the "Total Geral" label, which leaves the two
        // totals.
        std::erase_if(got, [](const std::string& c) { return !c.starts_with("8,") || c == "8,1 *** Total Geral "; });
        EXPECT_EQ(got, k.cells);
    }
}

// An entry's line from a million on keeps a blank between its two amounts and after the
// credit account; an amount too large for its field grows to the left, and what does not fit
// in the amounts' columns moves the standard text's code and the complement right, the
// complement's first part still ending where it ends. Below a million the line is as it was.
TEST_F(EntryListing, LinesKeepABlankBetweenTheAmountsAtAnySize)
{
    const std::string longText =
        "COMPLEMENTO LONGO QUE PASSA DA COLUNA SESSENTA E CINCO E CONTINUA NA SEGUNDA LINHA DA LISTAGEM";
    // The text road's line: the cells at their columns, from column 1 (the line starts with a blank).
    const auto line = [](std::vector<std::pair<int, std::string>> cells) {
        std::string l(1, ' ');
        for (const auto& [col, text] : cells) {
            l.resize(size_t(col), ' ');
            l += text;
        }
        return l;
    };
    const struct {
        int64_t debit, credit;
        std::string comple;
        std::vector<std::pair<int, std::string>> cells;  // from the debit amount on
        std::string next;                                 // the complement's second row
    } cases[] = {
        // Below a million: as it always was.
        {99999999, 99999999, "NOTA 1", {{32, "  999.999,99"}, {44, "  999.999,99"}, {57, "001"}, {61, "NOTA 1"}}, ""},
        {0, 5000, "NOTA 1", {{32, "        0,00"}, {44, "       50,00"}, {57, "001"}, {61, "NOTA 1"}}, ""},
        {99999999, 99999999, longText,
         {{32, "  999.999,99"}, {44, "  999.999,99"}, {57, "001"}, {61, longText.substr(0, 65)}}, longText.substr(65)},
        // From a million.
        {100000000, 99999999, "NOTA 1", {{32, "1.000.000,00"}, {44, "  999.999,99"}, {57, "001"}, {61, "NOTA 1"}}, ""},
        {99999999, 100000000, "NOTA 1", {{32, " 999.999,99"}, {44, "1.000.000,00"}, {57, "001"}, {61, "NOTA 1"}}, ""},
        {100000000, 100000000, "NOTA 1", {{32, "1.000.000,00"}, {45, "1.000.000,00"}, {58, "001"}, {62, "NOTA 1"}}, ""},
        {999999999, 999999999, longText,
         {{32, "9.999.999,99"}, {45, "9.999.999,99"}, {58, "001"}, {62, longText.substr(0, 64)}}, longText.substr(64)},
        // Ten million and more: no stars.
        {1000000000, 1000000000, longText,
         {{32, "10.000.000,00"}, {46, "10.000.000,00"}, {60, "001"}, {64, longText.substr(0, 62)}}, longText.substr(62)},
        {12345678901, 5000, "NOTA 1", {{32, "123.456.789,01"}, {46, "     50,00"}, {57, "001"}, {61, "NOTA 1"}}, ""},
    };
    for (const auto& k : cases) {
        std::vector<std::pair<int, std::string>> cells = {{1, "000001"}, {12, "01"}, {18, "000019"}, {25, "000043"}};
        cells.insert(cells.end(), k.cells.begin(), k.cells.end());
        // When the complement wraps, its second part is expected on the next line at column 61.
        const std::string want = line(cells) + (k.next.empty() ? "" : "\r\n" + line({{61, k.next}}));
        SCOPED_TRACE(want);
        make(core::LOTE("03", "24"));
        {
            auto t = openX(core::LOTE("03", "24"));
            t->append();
            t->setStr("LANCAM", "000001");
            t->setDate("DATALA", "20240301");
            t->setStr("CONTAD", "000019");
            t->setStr("CONTAC", "000043");
            t->setScaled("VALORD", k.debit);
            t->setScaled("VALORC", k.credit);
            t->setStr("HISTOR", "001");
            t->setStr("COMPLE", k.comple);
            t->commit();
        }
        const std::string bytes = list("Matricial", {1}).toStdString();
        const size_t header = bytes.find("HISTORICO COMPLEMENTAR\r\n");
        ASSERT_NE(header, std::string::npos);
        // Skips the header line and the dashed line below it, then takes every line up to the
        // dashed rule above the totals.
        const size_t from = bytes.find("\r\n", header + 24) + 2;
        EXPECT_EQ(bytes.substr(from, bytes.find("\r\n -----", from) - from), want);

        list("Laser", {1});
        ASSERT_EQ(kit::recordedPreviews().size(), 1u);
        std::vector<std::string> got = test::pageCells(kit::recordedPreviews()[0].content[0]);
        // Keeps the row-7 cells and the complement's second part on row 8 at column 61.
        std::erase_if(got, [](const std::string& c) { return !c.starts_with("7,") && !c.starts_with("8,6"); });
        std::vector<std::string> wantCells;
        for (const auto& [col, text] : cells)
            wantCells.push_back("7," + std::to_string(col) + ' ' + text);
        // With no second part, the rule sits on row 7. When the complement continues, the rule
        // moves down to row 8 and the filter drops it, so its cell is swapped for the
        // continuation.
        wantCells.push_back("7,1 " + std::string(130, '_'));  // the rule above the totals, on the last row's top
        if (!k.next.empty()) {
            wantCells.pop_back();
            wantCells.push_back("8,61 " + k.next);
        }
        EXPECT_EQ(got, wantCells);
    }
}

} // namespace

namespace {

// Adds two companies to the company table and builds company 02's tables under EMP02. That company
// has mask "020407", the same as company 01, and two accounts whose May closing balance is 123,45.
// TEMP then points back to EMP01.
class ChartCapture : public ChartEntries {
protected:
    void SetUp() override
    {
        ChartEntries::SetUp();
        auto& app = core::App::get();
        {
            auto emp = openX(core::SEMPRE09());
            for (const char* n : {"01", "02"}) {
                emp->append();
                emp->setStr("NUMREMP", n);
                emp->setStr("RASOEMP", std::string("EMPRESA ") + n);
                emp->commit();
            }
        }
        app.TEMP = "EMP02";
        QDir(dir.path()).mkdir("EMP02");
        test::makeRootAndCompanyTables();
        mask("020407");
        {
            auto pla = openX(core::PLANO());
            for (const char* code : {"000027", "000035"}) {
                pla->append();
                // The account code is "1101000" followed by the last digit of the reduced code.
                pla->setStr("P_CODCTA", std::string("1101000") + code[5]);
                pla->setStr("P_CODIGO", code);
                pla->setStr("P_GRAU", "4");
                pla->setStr("P_NOME", std::string("CONTA ") + code);
                pla->setScaled("P05SF", 12345);
                pla->commit();
            }
        }
        app.TEMP = "EMP01";
        core::CLOSEALL();
    }
    // The mask of company 02.
    void mask(const char* graus)
    {
        // Saves TEMP and switches it to EMP02 so that the control table resolves to company 02,
        // then puts TEMP back.
        const QString keep = core::App::get().TEMP;
        core::App::get().TEMP = "EMP02";
        auto con = openX(core::CONTROLE());
        if (con->recCount() == 0)
            con->append();
        con->goTop();
        con->setNumber("C_NDI", 11);
        con->setStr("C_GRAUS", graus);
        con->commit();
        core::App::get().TEMP = keep;
    }
    // The open company's accounts: reduced code, name and closing balance of May.
    static std::vector<std::string> accounts()
    {
        // Reads the open company's chart in shared mode, returning each account's reduced code,
        // name and P05SF value.
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->str("P_CODIGO") + " " + t->str("P_NOME") + " " + std::to_string(t->scaled("P05SF")));
        return out;
    }
    // Enters company 02 as the source, runs the capture screen with the given extra steps, and
    // returns each message shown as a line.
    std::vector<QString> capture(const std::function<void(kit::ScriptBackend&)>& steps)
    {
        kit::ScriptBackend sb;
        sb.type("Empresa Nº", "02").press("&Ok");
        steps(sb);
        {
            kit::ScopedBackend scope(sb);
            registers::CAPIPLA1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        std::vector<QString> out;
        for (const auto& r : sb.messages())
            out.push_back(r.toLine());
        return out;
    }
};

TEST_F(ChartCapture, CopiesTheOtherCompanysChartWithoutBalancesOrRefusesAnotherMask)
{
    // All three questions are answered Yes: capture again, erase the existing plan, and capture
    // suppliers and customers. The accounts arrive with a May closing balance of 0.
    EXPECT_EQ(capture([](kit::ScriptBackend& sb) { sb.answerYes().answerYes().answerYes(); }),
              (std::vector<QString>{"yesno \"Pergunta\" \"Já existem contas no plano de contas , capturar novamente ?\"",
                                    "yesno \"Pergunta\" \"ATENÇÃO, Deseja apagar o Plano existente\"",
                                    "yesno \"Pergunta\" \"Capturar Fornecedores e Clientes ?\""}));
    EXPECT_EQ(accounts(), (std::vector<std::string>{"000027 CONTA 000027 0", "000035 CONTA 000035 0"}));

    // Company 02's mask no longer matches company 01's "020407", so the capture is refused with a
    // notice and the chart stays as it was.
    mask("02040709");
    EXPECT_EQ(capture([](kit::ScriptBackend&) {}),
              std::vector<QString>{"info \"Informação\" \"A máscara das contas da empresa nº02 é diferente da máscara "
                                   "desta empresa, o plano não pode ser capturado.\""});
    EXPECT_EQ(accounts(), (std::vector<std::string>{"000027 CONTA 000027 0", "000035 CONTA 000035 0"}));
}

} // namespace
