// The register listings of the reports menu and the duplicate reduced-code check: the
// standard texts and the chart on both roads with the typed first page, the chart's
// filters and orders, the blank lines around synthetic accounts, and the removal of
// idle duplicate accounts.
#include "reports/duplicatecodes.h"
#include "reports/menulistings.h"

#include "base/date.h"
#include "core/app.h"
#include "core/schema.h"
#include "kit/pagepreview.h"
#include "kit/scripted.h"
#include "support/pagecells.h"
#include "support/pdfwords.h"
#include "support/reportfixture.h"
#include "support/textpage.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

namespace pemk {
namespace {

struct Account {
    const char* codcta;
    const char* codigo;
    const char* nome;
    const char* grau;
    const char* grupo;
    int64_t p05sf = 0;  // one balance field, for the duplicate check
};

class Listings : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        auto his = open(make(core::HISTOR()));
        for (const auto& [code, text] : {std::pair{"001", "PAGAMENTO"}, {"002", "ALUGUEL"}, {"003", "COMPRA"}}) {
            his->append();
            his->setStr("H_CODIGO", code);
            his->setStr("H_DESCRI", text);
            his->commit();
        }
        his->close();
        auto con = open(make(core::CONTROLE()));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
        con->close();
        make(core::PLANO());
    }
    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }
    void chart(const std::vector<Account>& accounts)
    {
        auto t = open(core::tablePath(core::PLANO()));
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_CODIGO", a.codigo);
            t->setStr("P_NOME", a.nome);
            t->setStr("P_GRAU", a.grau);
            t->setStr("P_GRUPO", a.grupo);
            t->setScaled("P05SF", a.p05sf);
            t->commit();
        }
    }
    void standardChart()
    {
        chart({
            {"1", "000019", "ATIVO", "0", "01"},
            {"11010010", "000100", "CAIXA", "4", "01"},
            {"11010020", "000200", "BANCO", "4", ""},
            {"21010010", "000300", "ACME FORNECEDORA", "4", "FO"},
        });
    }
};

using test::TextPage;

std::string today() { return base::Date::today().dtoc().toStdString(); }

// The standard page header of the text road, then normal pitch.
void textHeader(TextPage& p, int page, const std::string& title)
{
    p.at(1, 1, "EMPRESA TESTE\x0F");
    p.at(2, 1, "PEMK");
    p.at(2, 105, "Pagina:" + QString::number(page).rightJustified(4).toStdString());
    p.at(3, 1, title);
    p.at(3, 105, "Data:" + today() + "\x12");
}

TEST_F(Listings, StandardTextsOnTheTextRoadInAlphabeticalOrderFromTheTypedPage)
{
    kit::ScriptBackend sb;
    sb.type("Nº de Páginas", "5").press("&Ok").answerYes();
    const QByteArray bytes = printRun(&reports::RHISTOR1, sb, "Matricial", QStringLiteral("TELA*.PRN"));
    TextPage p;
    textHeader(p, 5, "Listagem do Historico Padrao");
    p.at(5, 1, std::string(78, '-'));
    p.at(6, 1, "CODIGO   DESCRICAO" + std::string(41, ' '));
    p.at(7, 1, std::string(78, '-'));
    p.at(8, 1, "002      ALUGUEL");
    p.at(9, 1, "003      COMPRA");
    p.at(10, 1, "001      PAGAMENTO");
    p.at(11, 1, std::string(78, '-'));
    EXPECT_EQ(bytes.toStdString(), p.bytes("\x12"));
    EXPECT_EQ(previewTitle, "Listagem do Historico Padrao");
}

TEST_F(Listings, StandardTextsOnTheGraphicRoadInCodeOrder)
{
    kit::ScriptBackend sb;
    sb.type("Nº de Páginas", "5").press("&Ok").answerNo();
    printRun(&reports::RHISTOR1, sb, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const auto cells = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    const std::vector<std::string> expected{
        "1,2 EMPRESA TESTE",
        "1,55 Página:   5",
        "2,55 Data:" + today(),
        "3,2 PEMK",
        "4,2 Listagem do Historico Padrao",
        // the listing's column 1 one column in, the first of the printable area
        "5,2 " + std::string(78, '_'),
        "6,2 CÓDIGO   DESCRIÇÃO",
        "6,2 " + std::string(78, '_'),
        "7,2 001", "7,11 PAGAMENTO",
        "8,2 002", "8,11 ALUGUEL",
        "9,2 003", "9,11 COMPRA",
    };
    EXPECT_EQ(cells, expected);
}

TEST_F(Listings, ChartInCodeOrderWithoutGroupedAccountsOnTheTextRoad)
{
    standardChart();
    kit::ScriptBackend sb;
    sb.type("Nº de Páginas", "5").press("&Ok").answerNo();
    const QByteArray bytes = printRun(&reports::RPLACON1, sb, "Matricial", QStringLiteral("TELA*.PRN"));
    TextPage p;
    textHeader(p, 5, "LISTAGEM DO PLANO DE CONTAS");
    p.at(5, 1, std::string(74, '-'));
    p.at(6, 1, "CONTA          COD.RED    NOME DA CONTA                         GRAU GRUPO");
    p.at(7, 1, std::string(74, '-'));
    // only the account with a blank group
    p.at(8, 1, "1.1.01.0.020   00020-0    BANCO");
    p.at(8, 68, "4    ");
    p.at(9, 1, std::string(74, '-'));
    EXPECT_EQ(bytes.toStdString(), p.bytes("\x12"));
}

TEST_F(Listings, ChartInCodeOrderOnBothRoadsWithBlankLinesAroundSyntheticAccounts)
{
    standardChart();
    {
        kit::ScriptBackend sb;
        sb.press("&Ok").answerYes();
        const QByteArray bytes = printRun(&reports::RPLACON1, sb, "Matricial", QStringLiteral("TELA*.PRN"));
        TextPage p;
        textHeader(p, 1, "LISTAGEM DO PLANO DE CONTAS");
        p.at(5, 1, std::string(74, '-'));
        p.at(6, 1, "CONTA          COD.RED    NOME DA CONTA                         GRAU GRUPO");
        p.at(7, 1, std::string(74, '-'));
        // a synthetic account at the top of the page: one blank line under the heading
        p.at(9, 1, "1              00001-9    ATIVO");
        p.at(9, 68, "0    01");
        p.at(11, 1, "1.1.01.0.010   00010-0    CAIXA");
        p.at(11, 68, "4    01");
        p.at(12, 1, "1.1.01.0.020   00020-0    BANCO");
        p.at(12, 68, "4    ");
        p.at(13, 1, "2.1.01.0.010   00030-0    ACME FORNECEDORA");
        p.at(13, 68, "4    FO");
        p.at(14, 1, std::string(74, '-'));
        EXPECT_EQ(bytes.toStdString(), p.bytes("\x12"));
    }
    kit::clearRecordedPreviews();
    {
        kit::ScriptBackend sb;
        sb.type("Nº de Páginas", "5").press("&Ok").answerYes();
        printRun(&reports::RPLACON1, sb, "Laser");
        ASSERT_EQ(kit::recordedPreviews().size(), 1u);
        auto cells = test::pageCells(kit::recordedPreviews()[0].content.at(0));
        ASSERT_EQ(cells.size(), 29u);
        EXPECT_EQ(cells[1], "1,55 Página:   5");
        EXPECT_EQ(cells[5].substr(0, 10), "5,3 ______");
        EXPECT_EQ(cells[6], "6,3 CONTA          COD.RED    NOME DA CONTA                              GRAU  GRUPO");
        const std::vector<std::string> rows(cells.begin() + 8, cells.end() - 1);
        const std::vector<std::string> expected{
            "8,3 1",             "8,17 00001-9",  "8,28 ATIVO",            "8,73 0", "8,79 01",
            "10,3 1.1.01.0.010", "10,17 00010-0", "10,28 CAIXA",           "10,73 4", "10,79 01",
            "11,3 1.1.01.0.020", "11,17 00020-0", "11,28 BANCO",           "11,73 4", "11,79 ",
            "12,3 2.1.01.0.010", "12,17 00030-0", "12,28 ACME FORNECEDORA", "12,73 4", "12,79 FO",
        };
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(cells.back().substr(0, 10), "12,2 _____");  // on the row before the next free line
    }
}

TEST_F(Listings, ChartInNameOrderOfOneGroupOrOfAll)
{
    standardChart();
    kit::ScriptBackend sb;
    sb.type("Digite o Grupo", "01").press("&Ok");
    printRun(&reports::RPLACLI1, sb, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    auto cells = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    EXPECT_EQ(cells[1], "1,55 Página:   1");
    EXPECT_EQ(cells[4], "4,2 LISTAGEM DO PLANO DE CONTAS - ALFABETICA");
    EXPECT_EQ(cells[5], "5,3 " + std::string(80, '_'));
    const std::vector<std::string> rows(cells.begin() + 8, cells.end());
    const std::vector<std::string> expected{
        "8,2 1",             "8,17 00001-9",  "8,28 ATIVO", "8,73 0",  "8,79 01",
        "10,2 1.1.01.0.010", "10,17 00010-0", "10,28 CAIXA", "10,73 4", "10,79 01",
        "11,2 " + std::string(80, '_'),
    };
    EXPECT_EQ(rows, expected);

    kit::clearRecordedPreviews();
    kit::ScriptBackend all;
    all.press("&Ok");
    const auto pages = printRun(&reports::RPLACLI1, all, "Matricial", QStringLiteral("TELA*.PRN"));
    // every group, in name order
    const std::string text = pages.toStdString();
    const auto acme = text.find("ACME"), ativo = text.find("ATIVO"), banco = text.find("BANCO"),
               caixa = text.find("CAIXA");
    ASSERT_NE(caixa, std::string::npos);
    EXPECT_LT(acme, ativo);
    EXPECT_LT(ativo, banco);
    EXPECT_LT(banco, caixa);
    EXPECT_EQ(previewTitle, "LISTAGEM DO PLANO DE CONTAS - ALFABETICA");
}

// Printed to a PDF file, the standard texts and the chart in name order read back line by
// line, nothing left of the printable area.
TEST_F(Listings, PdfsReadBackWithNothingLeftOfThePrintableArea)
{
    if (!test::havePdfText())
        GTEST_SKIP() << "pdftotext not installed";
    standardChart();
    struct Case {
        void (*report)();
        const char* options;  // "texts" or "chart"
        QStringList lines;
    } const cases[] = {
        {&reports::RHISTOR1, "texts", {"001 PAGAMENTO", "002 ALUGUEL", "003 COMPRA"}},
        {&reports::RPLACLI1, "chart", {"1 00001-9 ATIVO 0 01", "1.1.01.0.010 00010-0 CAIXA 4 01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const QString pdf = spool.file(QString(c.options) + ".pdf");
        kit::ScriptBackend sb;
        if (QString(c.options) == "texts")
            sb.press("&Ok").answerNo();
        else
            sb.type("Digite o Grupo", "01").press("&Ok");
        printers.answerPdf(pdf);
        {
            kit::ScopedPrinterSystem ps(printers);
            kit::ScopedBackend scope(sb);
            c.report();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        const std::vector<test::PdfWord> words = test::pdfWords(pdf);
        ASSERT_FALSE(words.empty());
        const QStringList lines = test::pdfLines(words);
        int at = 0;
        for (const QString& want : c.lines) {
            const int found = lines.indexOf(want, at);
            EXPECT_GE(found, at) << want.toStdString() << " in\n" << lines.join('\n').toStdString();
            at = std::max(at, found + 1);
        }
        EXPECT_GT(test::pdfLeftmost(words), 3.0);
        EXPECT_EQ(test::pdfPastRightEdge(words, test::pdfPageWidth(pdf)).join("; ").toStdString(), "");
    }
}

TEST_F(Listings, DuplicateReducedCodesAreListedAndIdleLaterAccountsDeleted)
{
    chart({
        {"11010010", "000100", "CAIXA", "4", "01", 5000},
        {"11010020", "000200", "BANCO", "4", ""},
        {"11010030", "000100", "CAIXA COPIA", "4", ""},
        {"11010040", "000100", "CAIXA COPIA 2", "4", ""},
        {"11010050", "000200", "BANCO COM SALDO", "4", "", 100},
        {"11010060", "000300", "UNICA", "4", ""},
    });
    // always the graphic road, also on the matrix printer
    printers.answer("Matricial");
    {
        kit::ScopedPrinterSystem ps(printers);
        kit::ScriptBackend sb;
        kit::ScopedBackend scope(sb);
        reports::RPLADUP1();
    }
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    EXPECT_EQ(kit::recordedPreviews()[0].title, "LISTAGEM DO PLANO DE CONTAS CONTAS DUPLICADAS");
    auto cells = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    EXPECT_EQ(cells[1], "1,55 Página:   1");
    EXPECT_EQ(cells[6], "6,2 CONTA          COD.RED    NOME DA CONTA                              GRAU  GRUPO");
    const std::vector<std::string> rows(cells.begin() + 8, cells.end() - 1);
    const std::vector<std::string> expected{
        "7,2 11010030",  "7,16 00010-0",  "7,27 CAIXA COPIA",   // first with second
        "8,2 11010010",  "8,16 00010-0",  "8,27 CAIXA",
        "9,2 11010040",  "9,16 00010-0",  "9,27 CAIXA COPIA 2", // second with third
        "10,2 11010030", "10,16 00010-0", "10,27 CAIXA COPIA",
        "11,2 11010050", "11,16 00020-0", "11,27 BANCO COM SALDO",
        "12,2 11010020", "12,16 00020-0", "12,27 BANCO",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(cells.back().substr(0, 10), "12,1 _____");

    auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
    std::vector<std::string> deleted;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        if (t->isDeleted())
            deleted.push_back(t->str("P_CODCTA"));
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"11010030", "11010040"}));
}

TEST_F(Listings, ChartWithoutDuplicatesGivesTheHeadingAndTheRuleOnly)
{
    standardChart();
    kit::ScriptBackend sb;
    printRun(&reports::RPLADUP1, sb, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    ASSERT_EQ(kit::recordedPreviews()[0].pages, 1);
    auto cells = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells.back().substr(0, 9), "6,1 _____");
}

} // namespace
} // namespace pemk
