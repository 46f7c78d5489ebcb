// The monthly analytic ledger: a small posted month on both roads, the day
// filter, an account crossing a page, a closed year and the refusals.
#include "reports/ledger.h"

#include "base/money.h"
#include "base/picture.h"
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
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace pemk {
namespace {

struct Side {
    const char* date;  // yyyymmdd
    const char* lancam;
    const char* contas;
    const char* codcta;
    const char* contra;
    int64_t debit, credit;
    const char* histor;
    const char* comple;
};

std::string amt(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 99,999,999.99").toStdString();
}
std::string bal(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 9999,999,999.99").toStdString();
}

const std::string kLong = "REFERENTE A COMPRA DE MATERIAL DE ESCRITORIO CONFORME NOTA FISCAL NUMERO 4567 DE MARCO";

class Ledger : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        {
            auto his = xbase::Table::open(make(core::HISTOR()), xbase::OpenMode::Exclusive).table;
            his->append();
            his->setStr("H_CODIGO", "001");
            his->setStr("H_DESCRI", "Pagamento de fornecedores diversos");
            his->commit();
        }
        control(core::CONTROLE());
        chart(core::PLANO(), 100000, "Caixa geral");
    }

    void control(const core::TableDef& def)
    {
        auto con = xbase::Table::open(make(def), xbase::OpenMode::Exclusive).table;
        con->append();
        con->setScaled("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
    }
    // A chart with the cash account (opening balance of March given) and the supplier account.
    void chart(const core::TableDef& def, int64_t cashOpening, const char* cashName)
    {
        auto t = xbase::Table::open(make(def), xbase::OpenMode::Exclusive).table;
        t->append();
        t->setStr("P_NOME", cashName);
        t->setStr("P_CODIGO", "100013");
        t->setStr("P_CODCTA", "11010010");
        t->setScaled("P03SI", cashOpening);
        t->commit();
        t->append();
        t->setStr("P_NOME", "Fornecedores");
        t->setStr("P_CODIGO", "200021");
        t->setStr("P_CODCTA", "21010010");
        t->setScaled("P03SI", -50000);
        t->commit();
    }

    void month(const std::vector<Side>& sides)
    {
        make(core::LOTE("03", "24"));
        auto t = xbase::Table::open(make(core::DIAR("03", "24")), xbase::OpenMode::Exclusive).table;
        for (const Side& s : sides) {
            t->append();
            t->setDate("DATADI", s.date);
            t->setStr("LANCAM", s.lancam);
            t->setStr("CONTAS", s.contas);
            t->setStr("CODCTA", s.codcta);
            t->setStr("CONTRA", s.contra);
            t->setScaled("VALORD", s.debit);
            t->setScaled("VALORC", s.credit);
            t->setStr("HISTOR", s.histor);
            t->setStr("COMPLE", s.comple);
            t->commit();
        }
    }

    // Two entries on the 5th and the 15th; the supplier's first line has no
    // standard text and a long complement; a third account is not in the chart.
    void small()
    {
        month({
            {"20240315", "000002", "100013", "11010010", "200021", 0, 20000, "001", "pagto parcial"},
            {"20240305", "000001", "100013", "11010010", "200021", 150000, 0, "001", "NF 123"},
            {"20240305", "000001", "200021", "21010010", "100013", 0, 150000, "000", kLong.c_str()},
            {"20240315", "000002", "200021", "21010010", "100013", 20000, 0, "001", kLong.c_str()},
            {"20240320", "000003", "300030", "31010010", "100013", 5000, 0, "   ", "AVULSO"},
        });
    }

    // A month of `count` cash entries of 10,00 on the 10th, numbered from 000001.
    void cashEntries(int count)
    {
        std::vector<std::string> numbers;
        for (int e = 1; e <= count; ++e)
            numbers.push_back(QString::number(e).rightJustified(6, '0').toStdString());
        std::vector<Side> sides;
        for (const std::string& n : numbers)
            sides.push_back({"20240310", n.c_str(), "100013", "11010010", "200021", 1000, 0, "001", "X"});
        month(sides);
    }

    QByteArray spooled() const { return ListingEnv::spooled("TELA*.PRN"); }

    QByteArray run(kit::ScriptBackend& sb, const QString& first, const QString& last, const QString& day,
                   const QString& printer)
    {
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        if (!first.isEmpty())
            sb.type("Conta Inicial", first);
        if (!last.isEmpty())
            sb.type("Conta Final", last);
        if (!day.isEmpty())
            sb.type("Filtrar o Dia", day);
        sb.press("&Ok");
        return printRun(&reports::RRAZAO1, sb, printer, QStringLiteral("TELA*.PRN"));
    }
};

using test::TextPage;

const std::string kHeading =
    "DATA  C.PART  CSTO  ARQ. HISTORICO               COMPLEMENTO                        VALOR DEBITO   "
    "VALOR CREDITO   MOVIMENTO MES";

void header(TextPage& p, int page)
{
    p.at(1, 1, "RAZAO ANALITICO - 03/24 EMPRESA TESTE");
    p.at(1, 122, "Pag:" + QString::number(page).rightJustified(3, '0').toStdString());
    p.at(2, 1, std::string(128, '-'));
    p.at(3, 1, kHeading);
    p.at(4, 1, std::string(128, '-'));
}

// Debit, credit and balance at their columns.
void sums(TextPage& p, int row, int64_t d, int64_t c, int64_t b)
{
    p.at(row, 84, amt(d));
    p.at(row, 100, amt(c));
    p.at(row, 116, amt(b));
}

TEST_F(Ledger, TextRoadListsEveryAccountWithRunningBalances)
{
    small();
    kit::ScriptBackend sb;
    const QByteArray bytes = run(sb, {}, {}, {}, "Matricial");

    TextPage p;
    header(p, 1);
    p.at(5, 1, ">> Conta 1.1.01.0.010/10001-3 Caixa geral");
    p.at(5, 98, "Saldo Anterior:" + bal(100000));
    p.at(7, 1, "05/03 20002-1    000001  001 PAGAMENTO DE FORNECE NF 123");
    p.at(7, 84, amt(150000));
    p.at(7, 116, amt(250000));
    p.at(8, 1, "15/03 20002-1    000002  001 PAGAMENTO DE FORNECE PAGTO PARCIAL");
    p.at(8, 100, amt(20000));
    p.at(8, 116, amt(230000));
    p.at(9, 1, std::string(63, '-') + " Total para Conta");
    sums(p, 9, 150000, 20000, 230000);
    p.at(11, 1, ">> Conta 2.1.01.0.010/20002-1 Fornecedores");
    p.at(11, 98, "Saldo Anterior:" + bal(-50000));
    // no standard text: the complement fills both fields and both continuation lines
    p.at(13, 1, "05/03 10001-3    000001  000 " + kLong.substr(0, 20) + " " + kLong.substr(20, 10));
    p.at(13, 100, amt(150000));
    p.at(13, 116, amt(-200000));
    p.at(14, 51, kLong.substr(30, 18));
    p.at(15, 51, kLong.substr(48, 45));
    // with one: characters 1 to 93 in the second field and the continuation lines
    p.at(16, 1, "15/03 10001-3    000002  001 PAGAMENTO DE FORNECE " + kLong.substr(0, 30));
    p.at(16, 84, amt(20000));
    p.at(16, 116, amt(-180000));
    p.at(17, 51, kLong.substr(30, 38));
    p.at(18, 51, kLong.substr(68, 25));
    p.at(19, 1, std::string(63, '-') + " Total para Conta");
    sums(p, 19, 20000, 150000, -180000);
    // an account no longer in the chart: no name, opening balance 0
    p.at(21, 1, ">> Conta 3.1.01.0.010/30003-0 ");
    p.at(21, 98, "Saldo Anterior:" + bal(0));
    p.at(23, 1, "20/03 10001-3    000003      AVULSO");
    p.at(23, 84, amt(5000));
    p.at(23, 116, amt(5000));
    p.at(24, 1, std::string(63, '-') + " Total para Conta");
    sums(p, 24, 5000, 0, 5000);
    p.at(25, 1, "*** Total Geral " + std::string(67, '='));
    p.at(26, 1, "*** Quantidade Total:      5");
    p.at(26, 84, amt(175000));
    p.at(26, 100, amt(170000));

    EXPECT_EQ(bytes.toStdString(), p.bytes("\x0F"));
    EXPECT_EQ(previewTitle, "Razao Analitico");
}

// A row of a page as pagesOf gives it: texts at 1-based columns.
std::string rowOf(const std::vector<std::pair<int, std::string>>& parts)
{
    std::string r;
    for (const auto& [col, text] : parts) {
        if (int(r.size()) < col - 1)
            r.resize(size_t(col - 1), ' ');
        r += text;
    }
    return r;
}

// The rows of each page of a text-road file (pitch bytes and the leading blank removed).
std::vector<std::vector<std::string>> pagesOf(const QByteArray& bytes)
{
    std::vector<std::vector<std::string>> pages;
    QByteArray all = bytes;
    all.replace('\x0F', "").replace('\x12', "");
    for (const QByteArray& page : all.split('\x0C')) {
        if (page.isEmpty())
            continue;
        std::vector<std::string> rows;
        for (const QByteArray& r : page.split('\n')) {
            std::string row = r.toStdString();
            if (!row.empty() && row.back() == '\r')
                row.pop_back();
            rows.push_back(row.empty() ? row : row.substr(1));
        }
        pages.push_back(rows);
    }
    return pages;
}

TEST_F(Ledger, DayFilterShowsOnlyThatDaysLinesFromTheOpeningBalance)
{
    small();
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, {}, {}, "15", "Matricial"));
    ASSERT_EQ(pages.size(), 1u);
    const auto& r = pages[0];
    EXPECT_EQ(r[5].substr(0, 41), ">> Conta 1.1.01.0.010/10001-3 Caixa geral");
    EXPECT_EQ(r[7].substr(0, 5), "15/03");
    EXPECT_EQ(r[7].substr(115), amt(80000));
    EXPECT_EQ(r[8].substr(0, 20), std::string(63, '-').substr(0, 20));
    EXPECT_EQ(r[8].substr(115), amt(80000));
    EXPECT_EQ(r[10].substr(0, 42), ">> Conta 2.1.01.0.010/20002-1 Fornecedores");
    EXPECT_EQ(r[12].substr(0, 5), "15/03");
    EXPECT_EQ(r[12].substr(115), amt(-30000));
    EXPECT_EQ(r[15].substr(115), amt(-30000));  // after two continuation lines
    // the account of the 20th is not shown at all
    EXPECT_EQ(r[17].substr(0, 16), "*** Total Geral ");
    EXPECT_EQ(r[18].substr(0, 28), "*** Quantidade Total:      2");
}

TEST_F(Ledger, InitialAccountWithoutLinesListsOnlyTheHeaderAndZeroTotals)
{
    small();
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, "11010011", {}, {}, "Matricial"));
    ASSERT_EQ(pages.size(), 1u);
    const auto& r = pages[0];
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[1].substr(0, 23), "RAZAO ANALITICO - 03/24");
    EXPECT_EQ(r[5], "*** Total Geral " + std::string(67, '='));
    EXPECT_EQ(r[6], rowOf({{1, "*** Quantidade Total:      0"}, {84, amt(0)}, {100, amt(0)}}));
}

TEST_F(Ledger, FinalAccountStopsTheListing)
{
    small();
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, "11010010", "11010010", {}, "Matricial"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][9].substr(0, 20), std::string(20, '-'));
    EXPECT_TRUE(pages[0][10].empty()) << "the journal goes on past the final account";
    EXPECT_EQ(pages[0][11].substr(0, 16), "*** Total Geral ");
    EXPECT_EQ(pages[0][12].substr(0, 28), "*** Quantidade Total:      2");
}

TEST_F(Ledger, AnAccountCrossingAPageClosesItWithSumsAndRepeatsItsHeader)
{
    cashEntries(56);
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, {}, {}, {}, "Matricial"));
    ASSERT_EQ(pages.size(), 2u);
    const auto& p1 = pages[0];
    const auto& p2 = pages[1];
    // rows 7 to 60 hold 54 lines; the sum line closes the page on row 61
    EXPECT_EQ(p1[60].substr(0, 6), "10/03 ");
    EXPECT_EQ(p1[61], rowOf({{1, std::string(63, '-') + " Somatorio de D/C"},
                             {84, amt(54000)},
                             {100, amt(0)},
                             {116, amt(154000)}}));
    EXPECT_EQ(p2[1].substr(121), "Pag:002");
    EXPECT_EQ(p2[5], ">> Conta 1.1.01.0.010/10001-3 Caixa geral" + std::string(56, ' ') + "Saldo Anterior:"
                         + bal(154000));
    EXPECT_EQ(p2[7].substr(115), amt(155000));
    EXPECT_EQ(p2[8].substr(115), amt(156000));
    EXPECT_EQ(p2[9], rowOf({{1, std::string(63, '-') + " Total para Conta"},
                            {84, amt(56000)},
                            {100, amt(0)},
                            {116, amt(156000)}}));
    EXPECT_EQ(p2[11].substr(0, 28), "*** Quantidade Total:     56");
}

TEST_F(Ledger, ClosedYearTakesNamesAndBalancesFromTheArchive)
{
    small();
    chart(core::PLANOyy("24"), 700000, "Caixa arquivada");
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, {}, {}, {}, "Matricial"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][5], ">> Conta 1.1.01.0.010/10001-3 Caixa arquivada" + std::string(52, ' ')
                               + "Saldo Anterior:" + bal(700000));
}

TEST_F(Ledger, FilesHeldElsewhereRefuseTheRun)
{
    small();
    chart(core::PLANOyy("24"), 700000, "Caixa arquivada");
    // the journal probe, and the closed year's archive (its rebuild is skipped silently)
    for (const std::string& path : {core::tablePath(core::DIAR("03", "24")), core::tablePath(core::PLANOyy("24"))}) {
        SCOPED_TRACE(path);
        test::HelperProcess other("xbase_locker", {QString::fromStdString(path), "shared"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            reports::RRAZAO1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        ASSERT_FALSE(sb.messages().empty());
        EXPECT_EQ(sb.messages().back().toLine(), R"(info "informação" "arquivo está em uso em modo exclusivo")");
        EXPECT_EQ(sb.messages().size(), 1u);
        other.release();
    }
    EXPECT_TRUE(kit::recordedPreviews().empty());
}

// Texts of a recorded page in drawing order.
QStringList texts(const kit::Page& page)
{
    QStringList out;
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op))
            out << t->text;
    return out;
}

TEST_F(Ledger, GraphicRoadDrawsTheSameReport)
{
    small();
    kit::ScriptBackend sb;
    run(sb, {}, {}, {}, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Razão Analitico");
    ASSERT_EQ(rec.pages, 1);
    const QStringList t = texts(rec.content.at(0));
    const auto a = [](int64_t c) { return QString::fromStdString(amt(c)); };
    const QStringList expected{
        "RAZAO ANALITICO-",
        "03/24",
        "EMPRESA TESTE",
        "Pag:",
        "1",
        QString(130, '_'),
        QString::fromStdString(kHeading),
        QString(130, '_'),
        ">> Conta 1.1.01.0.010/10001-3 Caixa geral",
        "Saldo Anterior:" + QString::fromStdString(bal(100000)),
        "05/03",
        "20002-1",
        "000001",
        "001",
        "PAGAMENTO DE FORNECE",
        "NF 123",
        a(150000),
        a(250000),
    };
    ASSERT_GE(t.size(), expected.size());
    EXPECT_EQ(t.mid(0, expected.size()), expected);
    const qsizetype sum = t.indexOf(QString(66, '-') + " Total para Conta");
    ASSERT_GE(sum, 0);
    EXPECT_EQ(t.mid(sum + 1, 3), (QStringList{a(150000), a(20000), a(230000)}));
    const qsizetype total = t.indexOf("*** Total Geral " + QString(111, '='));
    ASSERT_GE(total, 0);
    EXPECT_EQ(t.mid(total + 1), (QStringList{"*** Quantidade Total:      5", a(175000), a(170000)}));
}

TEST_F(Ledger, RefusalsEndTheRunWithTheirMessages)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString message;
    };
    const std::vector<Case> cases{
        {"not keyed", [] {}, R"(info "Informação" "O mês não foi digitado.")"},
        {"not posted", [this] { make(core::LOTE("03", "24")); }, R"(info "Informação" "O mês não foi gerado.")"},
        {"empty", [this] { month({}); }, R"(info "Informação" "Arquivo Vazio !!  Tecle Algo")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            reports::RRAZAO1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        const auto m = sb.messages();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().toLine(), c.message);
    }
}

TEST_F(Ledger, CancelledSelectionPrintsNothing)
{
    small();
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").expectValue("Conta Inicial", "1.1.01.0.010").press("&Cancela");
    {
        kit::ScopedBackend scope(sb);
        reports::RRAZAO1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_EQ(spooled(), "no single file");
}

TEST_F(Ledger, AccountEndingOnTheLastRowRepeatsItsHeaderUntrimmedBeforeTheTotal)
{
    cashEntries(54);
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, {}, {}, {}, "Matricial"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 61u) << "no sum line: the page ends after the account's last line";
    EXPECT_EQ(pages[1][5], rowOf({{1, ">> Conta 1.1.01.0.010   10001-3 Caixa geral"},
                                  {98, "Saldo Anterior:" + bal(154000)}}));
    EXPECT_EQ(pages[1][7].substr(0, 20), std::string(20, '-'));
    EXPECT_EQ(pages[1][7].substr(115), amt(154000));
    EXPECT_EQ(pages[1][8].substr(0, 16), "*** Total Geral ") << "no blank line at the journal's end";
}

} // namespace
} // namespace pemk
