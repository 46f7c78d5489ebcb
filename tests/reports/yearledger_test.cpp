// The yearly analytic ledger: the posted months of a year in one graphic job with page
// numbers running across the months from the typed page, months not posted or empty
// passed over, one account only, and a year with nothing to print.
#include "reports/yearledger.h"

#include "base/money.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/schema.h"
#include "kit/pagepreview.h"
#include "kit/scripted.h"
#include "support/pagecells.h"
#include "support/reportfixture.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

namespace pemk {
namespace {

// Formats an amount given in cents through the picture used for the amount columns. For example,
// amt(56000) is how 560,00 appears on the page.
std::string amt(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 99,999,999.99").toStdString();
}
// Same as amt, but with the wider picture the expectations use for the "Saldo Anterior" balance.
std::string bal(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 9999,999,999.99").toStdString();
}

// True when some cell equals the string exactly. Cells are "row,column text", so each check pins
// both the position and the content.
bool has(const std::vector<std::string>& cells, const std::string& cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// SetUp writes the tables every test needs. month() adds a month's batch and journal. pages()
// scripts the report's dialog and returns the cells of each previewed page.
class YearLedger : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        // Every journal line refers to history "001". The pages show its text upper-cased and
        // padded to twenty characters.
        auto his = open(make(core::HISTOR()));
        his->append();
        his->setStr("H_CODIGO", "001");
        his->setStr("H_DESCRI", "Pagamento");
        his->commit();
        his->close();
        auto con = open(make(core::CONTROLE()));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
        con->close();
        // Both accounts get 1000,00 in P01SI and 2000,00 in P03SI. The March page shows 2000,00 as
        // each account's "Saldo Anterior", so March starts from P03SI.
        auto pla = open(make(core::PLANO()));
        for (const auto& [codcta, codigo, nome] : {std::tuple{"11010010", "100013", "Caixa geral"},
                                                   {"21010010", "200021", "Fornecedores"}}) {
            pla->append();
            pla->setStr("P_CODCTA", codcta);
            pla->setStr("P_CODIGO", codigo);
            pla->setStr("P_NOME", nome);
            pla->setScaled("P01SI", 100000);
            pla->setScaled("P03SI", 200000);
            pla->commit();
        }
    }
    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        // Exclusive open. SetUp and month() finish writing their tables before the report runs.
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }
    // A posted month: `cash` lines of 10,00 debiting the cash, then `supplier` lines of
    // 5,00 crediting the supplier.
    void month(const std::string& mm, int cash, int supplier)
    {
        // The batch table is made before the journal. February in the first test has only the
        // batch, and the report passes it over.
        make(core::LOTE(mm, "24"));
        auto t = open(make(core::DIAR(mm, "24")));
        for (int i = 1; i <= cash + supplier; ++i) {
            const bool isCash = i <= cash;
            t->append();
            // Every line falls on the 10th, which is the "10/03" the March page shows.
            t->setDate("DATADI", "2024" + mm + "10");
            // Entry numbers are the 1-based loop counter padded to six digits.
            t->setStr("LANCAM", QString::number(i).rightJustified(6, '0').toStdString());
            t->setStr("CONTAS", isCash ? "100013" : "200021");
            t->setStr("CODCTA", isCash ? "11010010" : "21010010");
            t->setStr("CONTRA", isCash ? "200021" : "100013");
            t->setScaled(isCash ? "VALORD" : "VALORC", isCash ? 1000 : 500);
            t->setStr("HISTOR", "001");
            t->setStr("COMPLE", "X");
            t->commit();
        }
    }
    kit::ScriptBackend& dialog(kit::ScriptBackend& sb, const QString& year, const QString& account,
                               const QString& page)
    {
        // An empty account or page is not typed, so the dialog keeps its own value. With no page
        // typed, numbering starts at 000.
        sb.type("Ano:", year);
        if (!account.isEmpty())
            sb.type("Conta:", account);
        if (!page.isEmpty())
            sb.type("Pagina:", page);
        return sb.press("&Ok");
    }
    std::vector<std::vector<std::string>> pages(const QString& printer, const QString& year, const QString& account,
                                                const QString& page)
    {
        // Runs the report once inside the scripted backend and printer system; the inner block
        // tears both down before anything is checked.
        kit::ScriptBackend sb;
        dialog(sb, year, account, page);
        printers.answer(printer);
        {
            kit::ScopedPrinterSystem ps(printers);
            kit::ScopedBackend scope(sb);
            reports::RRAZAOANUAL();
        }
        // The report's dialog must have consumed every scripted step, both the typed fields and
        // the Ok press.
        EXPECT_EQ(sb.pendingSteps(), 0u);
        messages = sb.messages().size();
        std::vector<std::vector<std::string>> out;
        // Pages are returned only when exactly one preview was recorded. Otherwise the result is
        // empty, and the callers' size assertion fails instead of indexing.
        if (kit::recordedPreviews().size() == 1)
            for (const kit::Page& p : kit::recordedPreviews()[0].content)
                out.push_back(test::pageCells(p));
        return out;
    }
    size_t messages = 0;
};

TEST_F(YearLedger, PageNumbersRunAcrossTheMonthsFromTheTypedPage)
{
    // 56 cash lines push January onto a second page. Its first page ends with the carried
    // "Somatorio de D/C" row at row 61.
    month("01", 56, 0);  // January's cash crosses a page
    make(core::LOTE("02", "24"));  // February keyed, not posted
    month("03", 1, 1);
    month("04", 0, 0);  // April posted with an empty journal
    // Laser printer, year 24, all accounts, numbering from 7. January takes 007 and 008, and March
    // takes 009.
    const auto p = pages("Laser", "24", {}, "7");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(kit::recordedPreviews()[0].title, "Razão Analitico Anual");
    // January: two pages
    EXPECT_TRUE(has(p[0], "1,19 01/24"));
    EXPECT_TRUE(has(p[0], "1,126 007"));
    EXPECT_TRUE(has(p[0], "4,1 >> Conta 1.1.01.0.010/10001-3 Caixa geral"));
    EXPECT_TRUE(has(p[0], "61,1 " + std::string(63, '-') + " Somatorio de D/C"));
    EXPECT_TRUE(has(p[1], "1,19 01/24"));
    EXPECT_TRUE(has(p[1], "1,126 008"));
    EXPECT_TRUE(has(p[1], "6,3 10/01"));
    EXPECT_TRUE(has(p[1], "7,1 " + std::string(63, '-') + " Total para Conta"));
    EXPECT_TRUE(has(p[1], "8,1 *** Total Geral " + std::string(111, '=')));
    EXPECT_TRUE(has(p[1], "9,1 *** Quantidade Total:     56"));
    EXPECT_TRUE(has(p[1], "9,86 " + amt(56000)));
    // February and April are passed over; March goes on with the next page number
    EXPECT_TRUE(has(p[2], "1,19 03/24"));
    EXPECT_TRUE(has(p[2], "1,126 009"));
    // Skips the header cells that come before row 4, so the comparison starts at the first account
    // row.
    const std::vector<std::string> march(p[2].begin() + 8, p[2].end());
    // Both balances run as opening + debit - credit. Cash goes 2000,00 + 10,00 = 2010,00, and the
    // supplier goes 2000,00 - 5,00 = 1995,00.
    const std::vector<std::string> expected{
        "4,1 >> Conta 1.1.01.0.010/10001-3 Caixa geral",
        "4,98 Saldo Anterior:" + bal(200000),
        "6,3 10/03", "6,9 20002-1", "6,17 000001", "6,24 001", "6,28 PAGAMENTO" + std::string(11, ' '), "6,49 X",
        "6,86 " + amt(1000), "6,118 " + amt(201000),
        "7,1 " + std::string(63, '-') + " Total para Conta",
        "7,86 " + amt(1000), "7,102 " + amt(0), "7,118 " + amt(201000),
        "9,1 >> Conta 2.1.01.0.010/20002-1 Fornecedores",
        "9,98 Saldo Anterior:" + bal(200000),
        "11,3 10/03", "11,9 10001-3", "11,17 000002", "11,24 001", "11,28 PAGAMENTO" + std::string(11, ' '), "11,49 X",
        "11,102 " + amt(500), "11,118 " + amt(199500),
        "12,1 " + std::string(63, '-') + " Total para Conta",
        "12,86 " + amt(0), "12,102 " + amt(500), "12,118 " + amt(199500),
        // the quantity counts every line since January; the amounts are March's
        "13,1 *** Total Geral " + std::string(111, '='),
        "14,1 *** Quantidade Total:     58",
        "14,86 " + amt(1000), "14,102 " + amt(500),
    };
    EXPECT_EQ(march, expected);
    // The run leaves the app's current month and year at December of the typed year.
    EXPECT_EQ(core::App::get().TMES, "12");
    EXPECT_EQ(core::App::get().TANO, "24");
}

TEST_F(YearLedger, OneAccountGivesEveryPostedMonthItsPageFromPageZero)
{
    month("01", 2, 0);  // no line of the supplier in January
    month("03", 1, 1);
    // the matrix printer: the yearly ledger takes the graphic road all the same
    const auto p = pages("Matricial", "24", "21010010", {});
    ASSERT_EQ(p.size(), 2u);
    // January has no supplier line but still gets page 000 with a zero quantity. March continues
    // on 001 with its single supplier credit.
    EXPECT_TRUE(has(p[0], "1,126 000"));
    EXPECT_TRUE(has(p[0], "4,1 *** Total Geral " + std::string(111, '=')));
    EXPECT_TRUE(has(p[0], "5,1 *** Quantidade Total:      0"));
    EXPECT_TRUE(has(p[1], "1,126 001"));
    EXPECT_TRUE(has(p[1], "4,1 >> Conta 2.1.01.0.010/20002-1 Fornecedores"));
    EXPECT_TRUE(has(p[1], "9,1 *** Quantidade Total:      1"));
}

TEST_F(YearLedger, NothingToPrintSaysSoWithoutAPreview)
{
    month("01", 2, 0);
    // Year 23 has no journals at all. Year 24 has only January's cash lines, so the supplier
    // account has nothing to print.
    for (const auto& [year, account] : {std::pair{"23", ""}, {"24", "21010010"}}) {
        SCOPED_TRACE(year);
        // Previews are cleared on each pass, so the empty check sees only this run.
        kit::clearRecordedPreviews();
        kit::ScriptBackend sb;
        dialog(sb, year, account, {});
        printers.answer("Laser");
        {
            kit::ScopedPrinterSystem ps(printers);
            kit::ScopedBackend scope(sb);
            reports::RRAZAOANUAL();
        }
        ASSERT_EQ(sb.messages().size(), 1u);
        EXPECT_EQ(sb.messages()[0].toLine(), R"(info "Atenção" "Não Existem informações para imprimir...")");
        EXPECT_TRUE(kit::recordedPreviews().empty());
    }
}

TEST_F(YearLedger, AJournalHeldElsewhereEndsTheRunWithoutAPreview)
{
    month("01", 2, 0);
    month("03", 1, 1);
    // A helper process holds March's journal open in shared mode. January could still print, yet
    // the run stops with one notice and no preview.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::DIAR("03", "24"))), "shared"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    dialog(sb, "24", {}, {});
    printers.answer("Laser");
    {
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        reports::RRAZAOANUAL();
    }
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].toLine(), R"(info "informação" "arquivo está em uso em modo exclusivo")");
    EXPECT_TRUE(kit::recordedPreviews().empty());
    // Lets the helper give up the journal once the checks are done.
    other.release();
}

} // namespace
} // namespace pemk
