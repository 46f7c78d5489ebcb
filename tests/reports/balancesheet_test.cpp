// The balance sheet of a posted month on both roads: the balance groups down to the
// fourth level with the empty lines around them, the detail rows, the monthly mode,
// the legal book's first page from the control record and the full book header.
#include "reports/balancesheet.h"

#include "base/money.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/schema.h"
#include "kit/pagepreview.h"
#include "kit/scripted.h"
#include "support/pagecells.h"
#include "support/reportfixture.h"
#include "support/textpage.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

namespace pemk {
namespace {

// One chart row of the fixture. si, de and cr are the opening balance, debits and credits of month
// 03 in cents; the closing balance is derived from them when the row is written.
struct Account {
    const char* codcta;
    const char* grau;
    const char* grupo;
    const char* name;
    int64_t si, de, cr;  // month 03, cents
};

// Formats cents for the text road and adds a trailing sign column: "-" for a negative amount, a
// blank otherwise. For example, -30000 gives the 300,00 amount followed by "-".
std::string amt(int64_t cents)
{
    const base::Money m = base::Money::fromCents(cents);
    return base::transform(m, u"@E 999,999,999.99").toStdString() + (cents < 0 ? "-" : " ");
}
// The graphic-road form of an amount, with the same picture and no sign column.
std::string gamt(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 999,999,999.99").toStdString();
}

// Builds a company with one company record, a control record, the empty entry and journal tables
// of 03/24, and a chart whose month-03 balances feed the sheet. DIAPAGFN 37 is the first page that
// the tests expect when no page is typed.
class BalanceSheet : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        auto emp = open(make(core::SEMPRE09()));
        emp->append();
        emp->setStr("NUMREMP", "01");
        emp->setStr("INE1EMP", "123456789");
        emp->setStr("CGC1EMP", "11222333000181");
        emp->commit();
        emp->close();
        auto con = open(make(core::CONTROLE()));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->setNumber("DIAPAGFN", 37);
        con->commit();
        con->close();
        make(core::LOTE("03", "24"));
        make(core::DIAR("03", "24"));
        auto t = open(make(core::PLANO()));
        const Account accounts[] = {
            {"1", "0", "01", "ATIVO", 0, 0, 0},
            {"11", "1", "01", "ATIVO CIRCULANTE", 0, 0, 0},
            {"1101", "2", "01", "DISPONIVEL", 0, 0, 0},
            {"11010", "3", "01", "CAIXA E BANCOS", 0, 0, 0},
            {"11010010", "4", "01", "Caixa geral", 100000, 50000, 20000},
            {"11010020", "4", "01", "Banco parado", 0, 0, 0},
            {"11010030", "4", "01", "Aplicacao sem movimento", 20000, 0, 0},
            {"2", "0", "02", "PASSIVO", 0, 0, 0},
            {"21", "1", "02", "PASSIVO CIRCULANTE", 0, 0, 0},
            {"2101", "2", "02", "OBRIGACOES", 0, 0, 0},
            {"21010", "3", "02", "FORNECEDORES", 0, 0, 0},
            {"21010010", "4", "FO", "Fornecedor A", -50000, 20000, 0},
            {"3", "0", "04", "RECEITAS", 0, 0, 0},
            {"31010010", "4", "04", "Vendas", 0, 0, 30000},
        };
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_GRAU", a.grau);
            t->setStr("P_GRUPO", a.grupo);
            t->setStr("P_NOME", a.name);
            t->setScaled("P03SI", a.si);
            t->setScaled("P03DE", a.de);
            t->setScaled("P03CR", a.cr);
            // P03SF = si + de - cr. For "Caixa geral" that is 100000 + 50000 - 20000 = 130000, and
            // for "Fornecedor A" it is -50000 + 20000 - 0 = -30000.
            t->setScaled("P03SF", a.si + a.de - a.cr);
            t->commit();
        }
    }
    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        // Opens the table exclusively and keeps only the table from the open result.
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }

    // Period 03/24, then the options.
    QByteArray run(bool accumulated, const QString& printer, bool detail = false, bool full = false,
                   const QString& page = {})
    {
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        // The starting page is typed only when one is given; otherwise the report takes it from
        // the control record.
        if (!page.isEmpty())
            sb.type("Pagina Inicial do Balanço", page);
        if (detail)
            sb.check("Detalhe contas analíticas", true);
        if (full)
            sb.choose("Cabeçalho Completo", "Sim");
        sb.press("&Ok");
        // Remembers the mode, then prints through printRun, which calls one of the two static
        // wrappers below and collects the TELA*.PRN output.
        accumulated_ = accumulated;
        return printRun(accumulated ? &runAccumulated : &runMonthly, sb, printer, QStringLiteral("TELA*.PRN"));
    }
    // Plain functions with no arguments, so that printRun can receive them as function pointers.
    static void runAccumulated() { reports::RBALANCO1(true); }
    static void runMonthly() { reports::RBALANCO1(false); }
    bool accumulated_ = true;
};

using test::TextPage;

// Builds the expected text-road header. The monthly title carries the period inside it, while the
// accumulated title puts 03/24 at column 59. Dashed rules of 74 characters are on rows 5 and 7.
void textHeader(TextPage& p, const std::string& page, bool accumulated)
{
    p.at(1, 1, "EMPRESA TESTE");
    p.at(1, 63, "Pag.:");
    p.at(1, 69, page);
    if (accumulated) {
        p.at(4, 19, "B A L A N C O  P A T R I M O N I A L");
        p.at(4, 59, "03/24");
    } else {
        p.at(4, 19, "B A L A N C O  P A T R I M O N I A L  - S A L D O  M E N S A L  -  03/24");
    }
    p.at(5, 1, std::string(74, '-'));
    p.at(6, 1, "CONTA" + std::string(64, ' ') + "SALDO");
    p.at(7, 1, std::string(74, '-'));
}

// Builds an expected group row: the code at column 1, the name padded to 40 characters at column
// 16, and the signed amount at column 59.
void row(TextPage& p, int r, const std::string& code, const std::string& name, int64_t cents)
{
    p.at(r, 1, code);
    p.at(r, 16, name + std::string(40 - name.size(), ' '));
    p.at(r, 59, amt(cents));
}

TEST_F(BalanceSheet, TextRoadListsTheBalanceGroupsToTheFourthLevel)
{
    // No page is typed, so the header shows "037", which comes from DIAPAGFN 37 in the control
    // record.
    const QByteArray bytes = run(true, "Matricial");
    TextPage p;
    textHeader(p, "037", true);
    // assets: 1.000,00 + 500,00 - 200,00 of the cash, 200,00 of the idle investment
    row(p, 9, "1", "ATIVO", 150000);
    row(p, 12, "1.1", "ATIVO CIRCULANTE", 150000);
    row(p, 14, "1.1.01", "DISPONIVEL", 150000);
    row(p, 15, "1.1.01.0", "CAIXA E BANCOS", 150000);
    // liabilities: an analytic account of group "FO" counts as group 0
    row(p, 17, "2", "PASSIVO", -30000);
    row(p, 20, "2.1", "PASSIVO CIRCULANTE", -30000);
    row(p, 22, "2.1.01", "OBRIGACOES", -30000);
    row(p, 23, "2.1.01.0", "FORNECEDORES", -30000);
    // the revenues (group 04) are left out, with no empty lines
    p.at(24, 1, std::string(74, '=') + "\x12");
    // The whole printout is compared byte for byte, so any stray or missing blank line fails the
    // test.
    EXPECT_EQ(bytes.toStdString(), p.bytes("\x12"));
    EXPECT_EQ(previewTitle, "BALANCO PATRIMONIAL");
}

TEST_F(BalanceSheet, TextRoadDetailAndMonthlyMode)
{
    // monthly: the idle investment has a balance but no movement and is passed over
    const QByteArray bytes = run(false, "Matricial", true, false, "1000");
    TextPage p;
    textHeader(p, "***", false);  // a first page that does not fit three digits
    row(p, 9, "1", "ATIVO", 30000);
    row(p, 12, "1.1", "ATIVO CIRCULANTE", 30000);
    row(p, 14, "1.1.01", "DISPONIVEL", 30000);
    row(p, 15, "1.1.01.0", "CAIXA E BANCOS", 30000);
    // Detail rows differ from group rows: the name starts at column 21, padded to 38 characters.
    p.at(16, 1, "1.1.01.0.010");
    p.at(16, 21, "Caixa geral" + std::string(27, ' '));
    p.at(16, 59, amt(30000));
    row(p, 18, "2", "PASSIVO", 20000);
    row(p, 21, "2.1", "PASSIVO CIRCULANTE", 20000);
    row(p, 23, "2.1.01", "OBRIGACOES", 20000);
    row(p, 24, "2.1.01.0", "FORNECEDORES", 20000);
    p.at(25, 1, "2.1.01.0.010");
    p.at(25, 21, "Fornecedor A" + std::string(26, ' '));
    p.at(25, 59, amt(20000));
    p.at(26, 1, std::string(74, '=') + "\x12");
    EXPECT_EQ(bytes.toStdString(), p.bytes("\x12"));
}

// Returns the cells of the first page of the single recorded preview. When there is not exactly
// one preview, or it has no pages, it returns a line that can never match, so the comparison fails
// and shows why.
std::vector<std::string> firstPage()
{
    const auto& previews = kit::recordedPreviews();
    if (previews.size() != 1 || previews[0].content.empty())
        return {"no single preview"};
    return test::pageCells(previews[0].content.at(0));
}

// The column header of the graphic road: "CONTA" and "SALDO" set 114 blanks apart.
const std::string kColumns = "    CONTA" + std::string(114, ' ') + "SALDO";

TEST_F(BalanceSheet, GraphicRoadShortHeaderWithoutDetail)
{
    run(true, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    // The graphic preview's title uses "Ç", unlike the text road's "BALANCO PATRIMONIAL".
    EXPECT_EQ(kit::recordedPreviews()[0].title, "BALANÇO PATRIMONIAL");
    // "Não": the title and the column header only, no page number
    const std::vector<std::string> expected{
        "1,10 B A L A N Ç O  P A T R I M O N I A L",
        "3,1 " + kColumns,
        "3,1 " + std::string(140, '_'),
        "5,5 1",
        "5,17 ATIVO",
        "5,115 " + gamt(150000),
        "8,5 1.1",
        "8,17 ATIVO CIRCULANTE",
        "8,115 " + gamt(150000),
        "10,5 1.1.01",
        "10,17 DISPONIVEL",
        "10,115 " + gamt(150000),
        "11,5 1.1.01.0",
        "11,17 CAIXA E BANCOS",
        "11,115 " + gamt(150000),
        "13,5 2",
        "13,17 PASSIVO",
        "13,115 " + gamt(-30000),
        "16,5 2.1",
        "16,17 PASSIVO CIRCULANTE",
        "16,115 " + gamt(-30000),
        "18,5 2.1.01",
        "18,17 OBRIGACOES",
        "18,115 " + gamt(-30000),
        "19,5 2.1.01.0",
        "19,17 FORNECEDORES",
        "19,115 " + gamt(-30000),
        "20,1 " + std::string(140, '='),
    };
    EXPECT_EQ(firstPage(), expected);
}

TEST_F(BalanceSheet, GraphicRoadBookHeaderWithDetail)
{
    // The book header is chosen, and detail rows are shown for the accounts below the fourth
    // level.
    run(true, "Laser", true, true);
    const std::vector<std::string> cells = firstPage();
    ASSERT_GE(cells.size(), 20u);
    // the book header with the page taken from the control record
    EXPECT_EQ(cells[0], "1,10 B A L A N Ç O  P A T R I M O N I A L");
    EXPECT_NE(std::find(cells.begin(), cells.end(), "6,3 FOLHA:"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "6,9 000037"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "4,46 11222333000181"), cells.end());
    const auto at = std::find(cells.begin(), cells.end(), "7,1 " + kColumns);
    ASSERT_NE(at, cells.end());
    // detail rows after the fourth level: the cash and the idle investment (accumulated)
    const std::vector<std::string> rows(at + 2, cells.end());
    const std::vector<std::string> expected{
        "9,5 1",          "9,17 ATIVO",          "9,115 " + gamt(150000),
        "12,5 1.1",       "12,17 ATIVO CIRCULANTE", "12,115 " + gamt(150000),
        "14,5 1.1.01",    "14,17 DISPONIVEL",    "14,115 " + gamt(150000),
        "15,5 1.1.01.0",  "15,17 CAIXA E BANCOS", "15,115 " + gamt(150000),
        "16,5 1.1.01.0.010", "16,22 Caixa geral", "16,115 " + gamt(130000),
        "17,5 1.1.01.0.030", "17,22 Aplicacao sem movimento", "17,115 " + gamt(20000),
        "19,5 2",         "19,17 PASSIVO",       "19,115 " + gamt(-30000),
        "22,5 2.1",       "22,17 PASSIVO CIRCULANTE", "22,115 " + gamt(-30000),
        "24,5 2.1.01",    "24,17 OBRIGACOES",    "24,115 " + gamt(-30000),
        "25,5 2.1.01.0",  "25,17 FORNECEDORES",  "25,115 " + gamt(-30000),
        "26,5 2.1.01.0.010", "26,22 Fornecedor A", "26,115 " + gamt(-30000),
        "27,1 " + std::string(140, '='),
    };
    EXPECT_EQ(rows, expected);
    // the rows of the first four levels in the bold italic face
    const kit::Page& page = kit::recordedPreviews()[0].content.at(0);
    int boldItalic = 0;
    // Counts the bold italic text cells. The eight group rows give three cells each (code, name
    // and amount); the detail rows are not set in that face.
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op); t && t->font.bold && t->font.italic)
            ++boldItalic;
    EXPECT_EQ(boldItalic, 8 * 3);
}

} // namespace
} // namespace pemk
