// The trial balances run headless: the period dialog, the checks, the options,
// the text road checked byte for byte and the graphic road as its drawing operations.
#include "reports/trialbalance.h"

#include "base/codepage.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/reportfixture.h"
#include "support/textpage.h"
#include "xbase/table.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

struct Account {
    const char* codcta;
    // The level values used in these charts are "0" for top groups, "1" for CIRCULANTE, and "4"
    // for the postable accounts.
    const char* grau;
    const char* code;
    const char* name;
    int64_t si, de, cr, sf;  // month 03, cents
};

using test::TextPage;

// One text-road line from texts at their columns.
std::string cols(std::initializer_list<std::pair<int, std::string>> texts)
{
    // Texts are placed on row 0 of a scratch page, and that row alone is returned, padded out to
    // the given columns.
    TextPage p;
    for (const auto& [c, t] : texts)
        p.at(0, c, t);
    return p.rows[0];
}

// The amount columns of a text-road row.
std::string amountCols(const char* si, const char* de, const char* cr, const char* sf)
{
    // Everything before column 62 is cut off, so the amounts can be matched on any row, whatever
    // its code and name.
    return cols({{62, si}, {78, de}, {97, cr}, {117, sf}}).substr(62);
}

// The graphic road's fonts: the company's name, the title lines, the account rows.
kit::PrinterFont headerFont() { return kit::PrinterFont::make("Britannic Bold", 38, 12); }
kit::PrinterFont titleFont() { return kit::PrinterFont::make("Times New Roman", 36, 12); }
kit::PrinterFont rowsFont() { return kit::PrinterFont::make("Courier New", 35, 12); }

// A text wanted on a graphic page at (row, col) of its font's grid.
struct Placed {
    int row, col;
    QString text;
    kit::PrinterFont font;
};

// The text op stands where `w` wants it, in its font.
void expectPlaced(const kit::TextOp& t, const kit::Printer& ref, const Placed& w)
{
    EXPECT_EQ(t.font, w.font);
    EXPECT_EQ(t.row, ref.rowPos(w.row, w.font));
    EXPECT_EQ(t.col, ref.colPos(w.col, w.font));
}

// Each test starts with these tables: an empty SEMPRE09 and HISTOR; a control record with 12 in
// C_NDI and mask 02040709; the expense and revenue group codes; an empty PLANO; and LOTE and DIAR
// for 03/24, so month 03/24 counts as keyed and posted.
class TrialBalance : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        make(core::SEMPRE09());
        make(core::HISTOR());
        auto con = open(make(core::CONTROLE()));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
        con->close();
        auto enc = open(make(core::DADOSENC()));
        enc->append();
        // The analysis reads group 3 as expenses and group 4 as revenues. In smallChart this makes
        // VENDAS' 300,00 credit the "Receita" line, and Despesa 0,00.
        enc->setStr("CODIDES", "3");
        enc->setStr("CODIREC", "4");
        enc->commit();
        enc->close();
        make(core::PLANO());
        make(core::LOTE("03", "24"));
        make(core::DIAR("03", "24"));
    }
    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }

    // Writes the accounts into def, PLANO by default, filling only month mm's four amount columns.
    void chart(const std::vector<Account>& accounts, const core::TableDef& def = core::PLANO(),
               const char* mm = "03")
    {
        auto t = open(core::tablePath(def));
        // For example, mm "03" writes P03SI, P03DE, P03CR and P03SF.
        const std::string p = std::string("P") + mm;
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_GRAU", a.grau);
            t->setStr("P_CODIGO", a.code);
            t->setStr("P_NOME", a.name);
            t->setScaled(p + "SI", a.si);
            t->setScaled(p + "DE", a.de);
            t->setScaled(p + "CR", a.cr);
            t->setScaled(p + "SF", a.sf);
            t->commit();
        }
    }

    // The small chart: two groups with movement, an analytic account with only a
    // closing balance, and a group without any figure.
    void smallChart()
    {
        chart({
            {"1", "0", "", "ATIVO", 0, 0, 0, 0},
            {"11", "1", "", "CIRCULANTE", 0, 0, 0, 0},
            {"11010001", "4", "000019", "CAIXA", 100000, 50000, 20000, 130000},
            {"11010002", "4", "000027", "BANCO", 0, 0, 0, 5000},
            {"2", "0", "", "PASSIVO", 0, 0, 0, 0},
            {"21010001", "4", "000035", "FORNECEDORES", -100000, 20000, 50000, -130000},
            {"3", "0", "", "DESPESAS", 0, 0, 0, 0},
            {"4", "0", "", "RECEITAS", 0, 0, 0, 0},
            {"41010001", "4", "000043", "VENDAS", 0, 0, 30000, -30000},
        });
    }


    // Runs a report; `options` fills its dialog; the text road's bytes land in `bytes`.
    void run(bool (*report)(), kit::ScriptBackend& sb)
    {
        // Both scopes last only for this call: the report's dialogs are answered from sb and its
        // printer prompt from printers.
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        report();
    }
    // Runs a text-road report whose options `sb` already fills: the preview's text file
    // is kept before the preview is closed; its bytes.
    QByteArray textRun(bool (*report)(), kit::ScriptBackend& sb)
    {
        QByteArray bytes;
        // The callback is queued after the option steps already in sb, so it fires on the preview
        // dialog. It copies the text file there, before esc closes the preview.
        sb.call([&](kit::Dialog&) { bytes = spooled(); }).esc();
        run(report, sb);
        return bytes;
    }
    kit::ScriptBackend& monthDialog(kit::ScriptBackend& sb)
    {
        // Month 03/24 matches the LOTE and DIAR tables made in SetUp. The builder is returned so
        // that callers can chain their own options.
        return sb.type("Mês", "03").type("Ano", "24").press("&Ok");
    }
    // The months of 2024 from..to posted (their journals made); the others not.
    void posted(int from, int to)
    {
        for (int m = 1; m <= 12; ++m) {
            // The month is padded to two digits, so month 1 names DIAR("01", "24").
            const core::TableDef diar = core::DIAR(QString::number(m).rightJustified(2, '0').toStdString(), "24");
            if (m >= from && m <= to) {
                // A journal that already exists is kept, with its contents.
                if (!exists(diar))
                    make(diar);
            } else {
                // Journals of months outside the range are deleted, including SetUp's month 03, so
                // those months read as not posted.
                QFile::remove(QString::fromStdString(core::tablePath(diar)));
            }
        }
    }

};

TEST_F(TrialBalance, MonthlyTextRoadRollsUpParentsAndAddsTheAnalysis)
{
    smallChart();
    printers.answer("Matricial");
    QByteArray bytes;
    kit::ScriptBackend sb;
    monthDialog(sb)
        .check("Análise de Balanço", true)
        .press("&Ok")
        .call([&](kit::Dialog& d) {
            // The callback runs on the preview, so the title checked is the preview dialog's.
            EXPECT_EQ(d.title(), "Balancete de Verificacao");
            bytes = spooled();
        })
        .esc();
    run(&reports::RBALCT1, sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);

    const std::string dashes(130, '-');
    TextPage p;
    p.at(2, 1, "PEMK");
    p.at(2, 105, "Pagina:   1");
    p.at(3, 1, "Balancete de Verificacao\x0F");
    p.at(5, 1, "MES - 03/24");
    p.at(6, 1, dashes);
    p.at(7, 1, "CONTA                                                        SALDO ANTERIOR     DEBITO DO MES    "
               "CREDITO DO MES        SALDO ATUAL");
    p.at(8, 1, dashes);
    // An empty debit or credit text leaves that column blank, as on the rows for RECEITAS and
    // VENDAS, which have no debit.
    auto row = [&](int r, const std::string& code, const std::string& name, const char* si, const char* de,
                   const char* cr, const char* sf) {
        p.at(r, 1, code);
        p.at(r, 16, name);
        p.at(r, 62, si);
        if (*de)
            p.at(r, 78, de);
        if (*cr)
            p.at(r, 97, cr);
        p.at(r, 117, sf);
    };
    // 9 blank, 10 ATIVO, 11 blank, 12 blank, 13 CIRCULANTE, 14 blank, 15 CAIXA
    // the parents' closing balance takes in BANCO, which itself is passed over
    row(10, "1", "ATIVO", "      1.000,00 ", "         500,00 ", "         200,00 ", "      1.350,00 ");
    row(13, "1.1", "CIRCULANTE", "      1.000,00 ", "         500,00 ", "         200,00 ", "      1.350,00 ");
    row(15, "1.1.01.0.001", "00001-9 CAIXA", "      1.000,00 ", "         500,00 ", "         200,00 ",
        "      1.300,00 ");
    // 16 blank, 17 PASSIVO, 18 blank, 19 FORNECEDORES; 20 blank before the empty DESPESAS
    row(17, "2", "PASSIVO", "     -1.000,00-", "         200,00 ", "         500,00 ", "     -1.300,00-");
    row(19, "2.1.01.0.001", "00003-5 FORNECEDORES", "     -1.000,00-", "         200,00 ", "         500,00 ",
        "     -1.300,00-");
    // no line after DESPESAS; RECEITAS gets none before it
    row(21, "4", "RECEITAS", "          0,00 ", "", "         300,00 ", "       -300,00-");
    p.at(22, 0, "");
    row(23, "4.1.01.0.001", "00004-3 VENDAS", "          0,00 ", "", "         300,00 ", "       -300,00-");
    p.at(25, 1, "*** Total Geral " + std::string(114, '='));
    // The totals equal the sum of the three analytic rows printed, without BANCO. For example, the
    // closing total is 1.300,00 − 1.300,00 − 300,00 = −300,00, and the credit total is 200,00 +
    // 500,00 + 300,00 = 1.000,00.
    row(26, "", "", "          0,00 ", "         700,00 ", "       1.000,00 ", "       -300,00-");
    p.at(27, 2, "*** Analise do Balancete ");
    p.at(28, 2, "*** Ativo....:      1.350,00 ");
    p.at(28, 31, "*** Passivo..:      1.300,00 ");
    p.at(29, 2, "*** Despesa..:          0,00 ");
    p.at(29, 31, "*** Receita..:        300,00 ");
    // Each side's sum: 1.350,00 is Ativo plus Despesa, and 1.600,00 is Passivo plus Receita.
    p.at(30, 2, "                    1.350,00 ");
    p.at(30, 31, "                    1.600,00 ");
    // The profit shown, 300,00, equals Receita minus Despesa: 300,00 − 0,00.
    p.at(31, 2, "*** Lucro....:        300,00 ");
    // The company line is written here with its leading bytes. Page rows 0 and 1 are left unused,
    // and each later row is preceded by CRLF. The last row is followed by a form feed.
    std::string want = "\x12\x12\r\n EMPRESA TESTE\x0F";
    for (size_t r = 2; r < p.rows.size(); ++r)
        want += "\r\n" + p.rows[r];
    want += "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
}


// A chart for the yearly and quarterly reports: fields by name, in cents.
struct YearAccount {
    const char* codcta;
    const char* grau;
    const char* code;
    const char* name;
    std::vector<std::pair<std::string, int64_t>> fields;
};

// Like chart, but any named field can be set, so any month of the year can be filled.
void yearChart(const std::vector<YearAccount>& accounts, const core::TableDef& def)
{
    auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
    for (const YearAccount& a : accounts) {
        t->append();
        t->setStr("P_CODCTA", a.codcta);
        t->setStr("P_GRAU", a.grau);
        t->setStr("P_CODIGO", a.code);
        t->setStr("P_NOME", a.name);
        for (const auto& [f, v] : a.fields)
            t->setScaled(f, v);
        t->commit();
    }
}

// CAIXA's year: opening 1.000,00 in January, 100,00 of debit in February, 50,00 of credit in May,
// a closing of 70,00 in June, and 1.050,00 in December. No other figures are set.
const std::vector<YearAccount> kYear = {
    {"1", "0", "", "ATIVO", {}},
    {"11010001", "4", "000019", "CAIXA",
     {{"P01SI", 100000}, {"P02DE", 10000}, {"P05CR", 5000}, {"P06SF", 7000}, {"P12SF", 105000}}},
};

TEST(TrialBalanceFigures, YearAndQuarterOfAChartRecord)
{
    test::TempDir dir;
    const std::string path = (dir.path() + "/PLANO.DBF").toStdString();
    // The table is created in a temporary directory, away from the fixture's tables. The figure
    // functions read the record they are given.
    xbase::Table::create(path, core::PLANO().fields);
    auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    t->append();
    for (int m = 1; m <= 12; ++m) {
        const std::string p = "P" + QString::number(m).rightJustified(2, '0').toStdString();
        t->setScaled(p + "SI", m * 100);
        t->setScaled(p + "DE", m * 10);
        t->setScaled(p + "CR", m);
        t->setScaled(p + "SF", m * 1000);
    }
    t->commit();
    using M = base::Money;
    // Month m holds SI m×100, DE m×10, CR m and SF m×1000. The year's opening is January's SI
    // (100). Its debit is the sum 10+20+…+120 = 780, its credit 78, and its closing December's SF
    // (12000).
    const auto year = reports::SOMACAMPOSBALANCETE(*t);
    EXPECT_EQ(year.si, M::fromCents(100));
    EXPECT_EQ(year.de, M::fromCents(780));
    EXPECT_EQ(year.cr, M::fromCents(78));
    EXPECT_EQ(year.sf, M::fromCents(12000));
    struct Case {
        const char* q;
        int64_t si, de, cr, sf;
    } const cases[] = {{"1", 100, 60, 6, 3000}, {"2", 400, 150, 15, 6000}, {"4", 1000, 330, 33, 12000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        const auto f = reports::SOMACAMPOSBALANCETETRIMESTRE(*t, c.q);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->si, M::fromCents(c.si));
        EXPECT_EQ(f->de, M::fromCents(c.de));
        EXPECT_EQ(f->cr, M::fromCents(c.cr));
        EXPECT_EQ(f->sf, M::fromCents(c.sf));
    }
    // A quarter other than "1" to "4", including an empty one or "12", yields no figures.
    for (const char* bad : {"0", "5", "", "12", "A"})
        EXPECT_FALSE(reports::SOMACAMPOSBALANCETETRIMESTRE(*t, bad)) << bad;
}

// The wait dialog's text names each account read, on the roads each variant shows it.
TEST_F(TrialBalance, ProgressTextNamesEachAccountWhereTheVariantShowsIt)
{
    smallChart();
    const QStringList codes{"1", "11", "11010001", "11010002", "2", "21010001", "3", "4", "41010001"};
    auto progress = [](const kit::ScriptBackend& sb) {
        QStringList out;
        for (const QString& t : sb.waitTexts())
            if (t.startsWith("Gerando Visualização:"))
                out << t.mid(21);
        return out;
    };
    struct Case {
        const char* what;
        bool (*report)();
        const char* printer;
        std::function<void(kit::ScriptBackend&)> options;
        bool shown;
    };
    auto month = [this](kit::ScriptBackend& sb) { monthDialog(sb).press("&Ok"); };
    auto year = [](kit::ScriptBackend& sb) { sb.type("Ano", "24").press("&Ok").press("&Ok"); };
    auto quarter = [](kit::ScriptBackend& sb) { sb.type("Ano", "24").press("&Ok").choose("TRIMESTRE", "1").press("&Ok"); };
    auto alpha = [this](kit::ScriptBackend& sb) {
        monthDialog(sb).type("Conta Inicial", "1").type("Conta Final", "9").press("&Ok");
    };
    const Case cases[] = {
        {"monthly, text", &reports::RBALCT1, "Matricial", month, true},
        {"monthly, graphic", &reports::RBALCT1, "Laser", month, true},
        {"yearly, text", &reports::RBALCT2, "Matricial", year, false},
        {"yearly, graphic", &reports::RBALCT2, "Laser", year, true},
        {"quarter, text", &reports::RBALCT3, "Matricial", quarter, false},
        {"quarter, graphic", &reports::RBALCT3, "Laser", quarter, false},
        {"alphabetical, text", &reports::RBALCT4, "Matricial", alpha, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printers.answer(c.printer);
        kit::ScriptBackend sb;
        c.options(sb);
        // Text-road runs go through textRun, so their preview is escaped. Graphic runs record
        // their preview instead.
        if (QString(c.printer) == "Matricial")
            textRun(c.report, sb);
        else
            run(c.report, sb);
        if (!c.shown) {
            EXPECT_TRUE(progress(sb).isEmpty());
        } else if (c.report == &reports::RBALCT4) {
            // Here accounts are read in name order, not code order, so only the count is compared.
            EXPECT_EQ(progress(sb).size(), codes.size());  // in name order
        } else {
            EXPECT_EQ(progress(sb), codes);
        }
    }
}

TEST_F(TrialBalance, YearlyGraphicRoadDrawsItsHeaderRowsAndTotals)
{
    yearChart(kYear, core::PLANO());
    // With every month posted, the year closes on December's balance of 1.050,00.
    posted(1, 12);
    printers.answer("Laser");
    kit::ScriptBackend sb;
    sb.type("Ano", "24").press("&Ok").press("&Ok");
    run(&reports::RBALCT2, sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Balancete de Verificação Anual");
    ASSERT_EQ(rec.pages, 1);

    kit::Printer ref;
    const kit::PrinterFont header = headerFont(), text = titleFont(), rows = rowsFont();
    // The rule fills the page's width, measured in columns of the rows font.
    const QString rule(ref.horzRes() / ref.colWidth(rows), '_');
    // ATIVO repeats CAIXA's year figures: January's opening of 1.000,00, February's debit of
    // 100,00, May's credit of 50,00, and December's closing of 1.050,00.
    const Placed want[] = {
        {1, 2, "EMPRESA TESTE", header},
        {1, 55, "Página:   1", text},
        {2, 2, "PEMK", text},
        {3, 2, "Balancete de Verificação Anual", text},
        {4, 2, "ANO - 24", text},
        {4, 2, rule, rows},
        {5, 2, "CONTA                                                        SALDO INICIAL    DEBITO ACULULADO   "
               "CREDITO ACUMULADO     SALDO FINAL", rows},
        {5, 2, rule, rows},
        {7, 2, "1", rows},
        {7, 19, "ATIVO", rows},
        {7, 62, "      1.000,00 ", rows},
        {7, 78, "         100,00 ", rows},
        {7, 97, "          50,00 ", rows},
        {7, 117, "      1.050,00 ", rows},
        {9, 2, "1.1.01.0.001", rows},
        {9, 19, "00001-9 CAIXA", rows},
        {9, 62, "      1.000,00 ", rows},
        {9, 78, "         100,00 ", rows},
        {9, 97, "          50,00 ", rows},
        {9, 117, "      1.050,00 ", rows},
        // The rule over the totals on a row of its own: at the foot of the last account's
        // row it would touch that line.
        {10, 2, rule, rows},
        {11, 2, "*** Total Geral ", rows},
        {11, 62, "      1.000,00 ", rows},
        {11, 78, "         100,00 ", rows},
        {11, 97, "          50,00 ", rows},
        {11, 117, "      1.050,00 ", rows},
    };
    const auto& ops = rec.content.at(0).ops;
    // The exact count means nothing else is drawn on the page, and the ASSERT below requires every
    // op to be text.
    ASSERT_EQ(ops.size(), std::size(want));
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* t = std::get_if<kit::TextOp>(&ops[i]);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, want[i].text);
        expectPlaced(*t, ref, want[i]);
    }
}

TEST_F(TrialBalance, QuarterTextRoadPrintsTheGeneralTitleAndTheQuarterFigures)
{
    yearChart(kYear, core::PLANO());
    // Months 1 to 6 are posted, so quarter 2's last month, June, is posted.
    posted(1, 6);
    printers.answer("Matricial");
    kit::ScriptBackend sb;
    sb.type("Ano", "24").press("&Ok").choose("TRIMESTRE", "2").press("&Ok");
    const std::string all = textRun(&reports::RBALCT3, sb).toStdString();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // The quarter report prints the general title, followed by a blank line and the year line.
    EXPECT_NE(all.find("\r\n Balancete de Verificacao\x0F\r\n\r\n ANO - 24\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("SALDO INICIAL    DEBITO ACUMULADO   CREDITO ACUMULADO"), std::string::npos);
    // April to June: no opening, no debit, 50,00 of credit, June's closing balance
    const std::string caixa =
        cols({{1, "1.1.01.0.001"}, {19, "00001-9 CAIXA"}, {62, "          0,00 "}, {97, "          50,00 "},
              {117, "         70,00 "}});
    EXPECT_NE(all.find(caixa), std::string::npos) << all;
}

// A year or quarter posted part of the way closes on the balance of its last posted
// month, and on the period's last month once that is posted.
TEST_F(TrialBalance, YearAndQuarterCloseOnTheirLastPostedMonth)
{
    yearChart({{"1", "0", "", "ATIVO", {}},
               {"11010001", "4", "000019", "CAIXA",
                {{"P01SI", 100000}, {"P01DE", 1550000}, {"P01CR", 455075}, {"P01SF", 1194925},
                 {"P02SI", 1194925}, {"P03SF", 3000000}, {"P12SF", 2000000}}}},
         core::PLANO());
    // The amount is right-justified to the column's width and followed by a blank. For example,
    // "1.000,00" at width 14 becomes "      1.000,00 ".
    auto amount = [](const char* text, int width) { return QString(text).rightJustified(width).toStdString() + " "; };
    struct Case {
        bool (*report)();
        const char* quarter;  // nullptr: the yearly report
        int postedTo;         // months 01 to this one posted
        const char* closing;
    } const cases[] = {
        {&reports::RBALCT2, nullptr, 1, "11.949,25"},
        {&reports::RBALCT3, "1", 1, "11.949,25"},
        {&reports::RBALCT3, "1", 3, "30.000,00"},
        {&reports::RBALCT2, nullptr, 12, "20.000,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quarter ? "quarter " : "year ") + std::to_string(c.postedTo));
        // Each case changes which journals exist, so later months are removed again where the case
        // posts fewer months.
        posted(1, c.postedTo);
        printers.answer("Matricial");
        kit::ScriptBackend sb;
        sb.type("Ano", "24").press("&Ok");
        if (c.quarter)
            sb.choose("TRIMESTRE", c.quarter);
        sb.press("&Ok");
        const std::string all = textRun(c.report, sb).toStdString();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        const std::string caixa = cols({{1, "1.1.01.0.001"}, {19, "00001-9 CAIXA"}, {62, amount("1.000,00", 14)},
                                        {78, amount("15.500,00", 15)}, {97, amount("4.550,75", 15)},
                                        {117, amount(c.closing, 14)}});
        // Matching CRLF right after the closing column proves it is the last thing on the line.
        EXPECT_NE(all.find(caixa + "\r\n"), std::string::npos) << all;
    }
}

TEST_F(TrialBalance, LevelOneListsTheTopAccountsAndTotalsEveryAccount)
{
    smallChart();
    printers.answer("Matricial");
    kit::ScriptBackend sb;
    // Level one lists only the top accounts, ATIVO to RECEITAS, without their subaccounts.
    monthDialog(sb).choose("Grau", " 1º Grau").press("&Ok");
    const std::string all = textRun(&reports::RBALCT1, sb).toStdString();
    EXPECT_NE(all.find("\r\n 1              ATIVO"), std::string::npos);
    EXPECT_NE(all.find("\r\n 4              RECEITAS"), std::string::npos);
    EXPECT_EQ(all.find("CIRCULANTE"), std::string::npos);
    EXPECT_EQ(all.find("CAIXA"), std::string::npos);
    // The totals are the same as on the full monthly report, so the accounts that are not listed
    // still count.
    EXPECT_NE(all.find(amountCols("          0,00 ", "         700,00 ", "       1.000,00 ", "       -300,00-")),
              std::string::npos);
    // The analysis block is absent because its option was left unchecked.
    EXPECT_EQ(all.find("Analise"), std::string::npos);
}

TEST_F(TrialBalance, AlphabeticalKeepsTheRangeAndAnEmptyRangeTotalsZero)
{
    smallChart();
    printers.answer("Matricial");
    struct Case {
        const char *from, *to;
        std::vector<std::string> listed, absent;
        std::string totals;
    } const cases[] = {
        {"2", "41010001", {"FORNECEDORES", "VENDAS", "PASSIVO"}, {"CAIXA", "ATIVO"},
         amountCols("     -1.000,00-", "         200,00 ", "         800,00 ", "     -1.600,00-")},
        {"5", "9", {}, {"CAIXA", "VENDAS"}, amountCols("          0,00 ", "           0,00 ", "           0,00 ", "          0,00 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        kit::ScriptBackend sb;
        monthDialog(sb)
            .call([&](kit::Dialog& d) { EXPECT_EQ(d.title(), "Listagem do Balancete Alfabetica + Filtro"); })
            .type("Conta Inicial", c.from)
            .type("Conta Final", c.to)
            .press("&Ok");
        const std::string all = textRun(&reports::RBALCT4, sb).toStdString();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        for (const auto& name : c.listed)
            EXPECT_NE(all.find(name), std::string::npos) << name;
        for (const auto& name : c.absent)
            EXPECT_EQ(all.find(name), std::string::npos) << name;
        EXPECT_NE(all.find(c.totals), std::string::npos) << all;
    }
}

TEST_F(TrialBalance, RefusalsCloseEverythingWithTheirMessage)
{
    smallChart();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString title, text;
    } const cases[] = {
        {"not keyed", [] { QFile::remove(QString::fromStdString(core::tablePath(core::LOTE("03", "24")))); },
         "Informação", "O mês não foi digitado."},
        {"not posted", [] { QFile::remove(QString::fromStdString(core::tablePath(core::DIAR("03", "24")))); },
         "Informação", "O mês não foi gerado."},
        {"mask",
         [] {
             auto con = xbase::Table::open(core::tablePath(core::CONTROLE()), xbase::OpenMode::Exclusive).table;
             con->goTop();
             con->setStr("C_GRAUS", "0204");
             con->commit();
         },
         "informação",
         "Atenção Acessar o menu manutenção depois o item controle e verificar a colocação do ponto na conta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        kit::ScriptBackend sb;
        monthDialog(sb);
        run(&reports::RBALCT1, sb);
        // Every message of the run is searched, not only the last one.
        bool told = false;
        for (const auto& r : sb.records())
            told = told || (r.title == c.title && r.text == c.text);
        EXPECT_TRUE(told);
        EXPECT_TRUE(kit::recordedPreviews().empty());
        // Deleted month tables are made again, so each case fails only for its own reason. The
        // shortened mask is last, so it spoils no other case.
        for (const auto& def : {core::LOTE("03", "24"), core::DIAR("03", "24")})
            if (!xbase::Table::exists(core::tablePath(def)))
                make(def);
    }
}


// The first recorded text op of a page with this text.
const kit::TextOp* findText(const kit::Page& page, const QString& text)
{
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op); t && t->text == text)
            return t;
    return nullptr;
}

TEST_F(TrialBalance, MonthlyGraphicRoadWithTheBookHeaderBreaksAtRow50WithTheAnalysis)
{
    // ATIVO comes first, then 45 analytic accounts with 1,00 each, enough to fill the first page
    // and spill onto a second.
    std::vector<Account> accounts{{"1", "0", "", "ATIVO", 0, 0, 0, 0}};
    std::vector<std::string> codes;
    for (int i = 1; i <= 45; ++i)
        codes.push_back("11010" + QString::number(i).rightJustified(3, '0').toStdString());
    for (const auto& c : codes)
        accounts.push_back({c.c_str(), "4", "000019", "CONTA", 100, 0, 0, 100});
    chart(accounts);
    auto emp = open(core::tablePath(core::SEMPRE09()));
    emp->append();
    emp->setStr("NUMREMP", "01");
    emp->setStr("INE1EMP", "123456789");
    emp->setStr("CGC1EMP", "11222333000181");
    // This district is longer than its field on the header, which prints only its first 20
    // characters, "CENTRO DA CIDADE GRA".
    emp->setStr("BAI1EMP", "CENTRO DA CIDADE GRANDE");
    emp->setStr("SIU1EMP", "SP");
    emp->commit();
    emp->close();
    printers.answer("Laser");
    kit::ScriptBackend sb;
    // The full header adds the "FIRMA:" block with the company's numbers, its district, its state,
    // the page number and the month.
    monthDialog(sb).check("Análise de Balanço", true).choose("Cabeçalho Completo", "Sim").press("&Ok");
    run(&reports::RBALCT1, sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Balancete de Verificação");
    ASSERT_EQ(rec.pages, 2);

    kit::Printer ref;
    const kit::PrinterFont header = headerFont(), rows = rowsFont();
    const int width = ref.horzRes() / ref.colWidth(rows);
    struct Want {
        int page, row, col;
        QString text;
    } const want[] = {
        {0, 3, 3, "FIRMA:"},
        {0, 3, 10, "EMPRESA TESTE"},
        {0, 4, 24, "123456789"},
        {0, 4, 46, "11222333000181"},
        {0, 5, 59, "CENTRO DA CIDADE GRA"},
        {0, 5, 109, "UF:SP"},
        {0, 6, 9, "000001"},
        {0, 6, 59, "03/24"},
        {0, 6, 1, QString(width, '_')},
        {0, 7, 3, "CONTA                                                        SALDO ANTERIOR     DEBITO DO MES    "
                  "CREDITO DO MES        SALDO ATUAL"},
        {0, 9, 3, "1"},
        {0, 11, 3, "1.1.01.0.001"},
        {0, 50, 3, "1.1.01.0.040"},
        {0, 51, 1, QString(width, '=')},
        {1, 6, 9, "000002"},
        {1, 8, 3, "1.1.01.0.041"},
        {1, 12, 3, "1.1.01.0.045"},
        {1, 14, 2, "*** Total Geral "},
        {1, 14, 63, "         45,00 "},
        {1, 15, 2, "*** Analise do Balancete "},
        {1, 16, 2, "*** Ativo....:         45,00 "},
        {1, 16, 32, "*** Passivo..:          0,00 "},
        {1, 19, 2, "*** Prejuizo.:          0,00 "},
        {1, 20, 1, QString(width, '=')},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.text.toStdString());
        const kit::TextOp* t = findText(rec.content.at(size_t(w.page)), w.text);
        ASSERT_TRUE(t);
        expectPlaced(*t, ref, {w.row, w.col, w.text, rows});
    }
    // The second page repeats the title in the header font at column 3.
    const kit::TextOp* title = findText(rec.content.at(1), "Balancete de Verificação");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, header);
    EXPECT_EQ(title->col, ref.colPos(3, header));
    EXPECT_FALSE(findText(rec.content.at(0), "1.1.01.0.041"));
}

TEST_F(TrialBalance, ClosedYearReadsItsArchivesAfterRebuildingTheChartIndex)
{
    smallChart();
    const core::TableDef archive = core::PLANOyy("24");
    // PLANOyy("24") gets three accounts, while PLANO keeps smallChart. A year-24 control table is
    // made next.
    make(archive);
    chart({{"5", "0", "", "ARQUIVADA", 0, 0, 0, 0}, {"51010001", "4", "000051", "CONTA ARQUIVADA", 700, 0, 0, 700},
           {"51010002", "4", "000060", "APAGADA", 900, 0, 0, 900}},
          archive);
    {
        auto t = open(core::tablePath(archive));
        // The third record, APAGADA, is marked deleted before the run.
        t->goTo(3);
        t->deleteRecord();
    }
    auto con = open(make(core::CONTROyy("24")));
    con->append();
    con->setNumber("C_NDI", 12);
    con->setStr("C_GRAUS", "02040709");
    con->commit();
    con->close();
    const QString cdx = QString::fromStdString(core::indexPath(archive));
    // Removing the archive's index makes the run rebuild it.
    QFile::remove(cdx);

    printers.answer("Matricial");
    kit::ScriptBackend sb;
    monthDialog(sb).press("&Ok");
    const std::string all = textRun(&reports::RBALCT1, sb).toStdString();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // The account code "000051" prints as "00005-1": its first five digits, a dash, and the last
    // digit.
    EXPECT_NE(all.find("00005-1 CONTA ARQUIVADA"), std::string::npos) << all;
    // None of PLANO's accounts appear, so only the archive was read.
    EXPECT_EQ(all.find("CAIXA"), std::string::npos);
    EXPECT_TRUE(QFile::exists(cdx));
    auto t = xbase::Table::open(core::tablePath(archive), xbase::OpenMode::Shared).table;
    // Only two records remain, because the run packed the archive and dropped the deleted one.
    EXPECT_EQ(t->recCount(), 2u) << "the archive was packed";
    EXPECT_EQ(t->tagCount(), 3);
}

TEST_F(TrialBalance, ArchiveHeldElsewhereIsShownWithoutItsRebuildAndAHeldChartIsRefused)
{
    smallChart();
    const core::TableDef archive = core::PLANOyy("24");
    make(archive);
    // The archived account is written under month 01, where the yearly report finds its opening
    // balance.
    chart({{"51010001", "4", "000051", "CONTA ARQUIVADA", 700, 0, 0, 700}}, archive, "01");
    auto con = open(make(core::CONTROyy("24")));
    con->append();
    // A short mask in the year's control record makes the monthly report refuse with the
    // closed-year message.
    con->setStr("C_GRAUS", "0204");
    con->commit();
    con->close();
    printers.answer("Matricial");
    {
        // Another process holds the archive in shared mode for both runs inside this block.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(archive)), "shared"});
        ASSERT_EQ(other.line(), "ready");
        // the year's control record has a short mask: the closed year's message
        kit::ScriptBackend sb;
        monthDialog(sb);
        run(&reports::RBALCT1, sb);
        bool told = false;
        for (const auto& r : sb.records())
            told = told || r.text == "Atenção Acessar o Apoio em Depois , Conserto Controle do GRAU";
        EXPECT_TRUE(told);

        // the yearly report does not check the mask and reads the archive held elsewhere
        kit::ScriptBackend year;
        year.type("Ano", "24").press("&Ok").press("&Ok");
        const QByteArray bytes = textRun(&reports::RBALCT2, year);
        EXPECT_EQ(year.pendingSteps(), 0u);
        EXPECT_NE(bytes.toStdString().find("CONTA ARQUIVADA"), std::string::npos);
        other.release();
    }
    {
        // Now another process holds the archive exclusively, so the yearly report is refused with
        // the message below.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(archive)), "exclusive"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        sb.type("Ano", "24").press("&Ok");
        run(&reports::RBALCT2, sb);
        bool told = false;
        for (const auto& r : sb.records())
            told = told || (r.title == "informação" && r.text == "arquivo está em uso em modo exclusivo");
        EXPECT_TRUE(told);
        other.release();
    }
}

TEST_F(TrialBalance, CancelledOptionsOrPrinterPrintNothing)
{
    smallChart();
    {
        kit::ScriptBackend sb;
        monthDialog(sb).press("&Cancela");
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        // RBALCT1 returns false when its options dialog is cancelled.
        EXPECT_FALSE(reports::RBALCT1());
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    {
        printers.answerCancel();
        kit::ScriptBackend sb;
        sb.type("Ano", "24").press("&Ok").press("&Ok");
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        // RBALCT2 returns true even though the printer choice was cancelled. In both cases no
        // preview or text file is left behind.
        EXPECT_TRUE(reports::RBALCT2());
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_EQ(spooled(), "no single file");
}


TEST_F(TrialBalance, TextRoadBreaksThePageAfterRow60)
{
    std::vector<YearAccount> accounts{{"1", "0", "", "ATIVO", {}}};
    std::vector<std::string> codes;
    for (int i = 1; i <= 50; ++i)
        codes.push_back("11010" + QString::number(i).rightJustified(3, '0').toStdString());
    for (const auto& c : codes)
        accounts.push_back({c.c_str(), "4", "000019", "CONTA", {{"P01SI", 100}}});
    yearChart(accounts, core::PLANO());
    printers.answer("Matricial");
    kit::ScriptBackend sb;
    sb.type("Ano", "24").press("&Ok").press("&Ok");
    const std::string all = textRun(&reports::RBALCT2, sb).toStdString();
    // Each page ends with a form feed, so two pages give two form feeds.
    ASSERT_EQ(std::count(all.begin(), all.end(), '\x0C'), 2) << all;
    const std::string first = all.substr(0, all.find('\x0C') + 1);
    const std::string second = all.substr(first.size());
    // rows 12 to 60 hold accounts 1 to 49 below ATIVO's row and its empty lines
    EXPECT_NE(first.find(" 1.1.01.0.049"), std::string::npos);
    EXPECT_EQ(first.find(" 1.1.01.0.050"), std::string::npos);
    // The first page ends with two control bytes before its form feed.
    EXPECT_EQ(first.substr(first.size() - 3), "\x12\x12\x0C");
    EXPECT_NE(first.find("SALDO INICIAL    DEBITO ACUMULADO"), std::string::npos);
    // The second page begins directly with the company line and the report's name, with no leading
    // bytes.
    EXPECT_EQ(second.rfind("\r\n EMPRESA TESTE\x0F\r\n PEMK", 0), 0u) << second.substr(0, 40);
    EXPECT_NE(second.find("Pagina:   2"), std::string::npos);
    EXPECT_NE(second.find("SALDO INICIAL    DEBITO ACULULADO"), std::string::npos);
    // The second page's header ends with a 130-dash rule, followed directly by account 50.
    EXPECT_NE(second.find(std::string(130, '-') + "\r\n 1.1.01.0.050"), std::string::npos);
}


TEST_F(TrialBalance, MonthlyGraphicRoadWithTheShortHeader)
{
    smallChart();
    printers.answer("Laser");
    kit::ScriptBackend sb;
    monthDialog(sb).press("&Ok");
    run(&reports::RBALCT1, sb);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::Page& page = kit::recordedPreviews()[0].content.at(0);
    kit::Printer ref;
    const kit::PrinterFont header = headerFont(), text = titleFont(), rows = rowsFont();
    const Placed want[] = {
        {1, 2, "EMPRESA TESTE", header},
        {1, 55, "Página:   1", text},
        {2, 2, "PEMK", text},
        {3, 2, "Balancete de Verificação", text},
        {3, 1, QString(ref.horzRes() / ref.colWidth(text), '_'), text},
        {4, 3, "CONTA                                                        SALDO ANTERIOR     DEBITO DO MES    "
               "CREDITO DO MES        SALDO ATUAL", rows},
        {6, 3, "1", rows},
        {6, 16, "ATIVO", rows},
        {6, 118, "      1.350,00 ", rows},
        {11, 16, "00001-9 CAIXA", rows},
    };
    for (const Placed& w : want) {
        SCOPED_TRACE(w.text.toStdString());
        const kit::TextOp* t = findText(page, w.text);
        ASSERT_TRUE(t);
        expectPlaced(*t, ref, w);
    }
    // The "FIRMA:" block belongs to the full header only, and the analysis appears only when its
    // option is checked.
    EXPECT_FALSE(findText(page, "FIRMA:"));
    EXPECT_FALSE(findText(page, "*** Analise do Balancete "));
}

} // namespace
