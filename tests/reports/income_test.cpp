// The income statement run headless: amounts from the month's entry file with
// the closing entries left out, checked as the recorded drawing operations.
#include "reports/income.h"

#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/pagecells.h"
#include "support/tablefixture.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

using namespace pemk;

namespace {

// si, de and cr fill the March opening, debit and credit fields in cents, and chart derives the
// final balance from them.
struct Account {
    const char* codcta;
    const char* grau;
    const char* grupo;
    const char* code;
    const char* name;
    int64_t si, de, cr;  // month 03, cents
};

struct Entry {
    const char* contad;
    const char* contac;
    // The amount is written only to the sides whose code is not blank.
    int64_t valor;  // cents, on each named side
    bool closing;
};

// Pads to the 14-character width of the drawn amount cells, so "570,00" gains eight leading
// spaces.
std::string amount(const char* text) { return QString(text).rightJustified(14).toStdString(); }

class Income : public test::TablesRoot {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        // Set before any report runs, and removed in TearDown.
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        app.VNUMREMP = "01";
        // The fake printer system lists one printer, "Laser", and answers the print dialog with
        // it.
        printers.add("Laser", 600);
        printers.answer("Laser");
        // Recorded previews are shared by all tests, so they are cleared here to let each test
        // count only its own.
        kit::clearRecordedPreviews();

        // make returns the table's path; the table is closed before the report opens it.
        auto emp = open(make(core::SEMPRE09()));
        emp->append();
        emp->setStr("NUMREMP", "01");
        emp->setStr("INE1EMP", "123456789");
        emp->setStr("CGC1EMP", "11222333000181");
        emp->commit();
        emp->close();
        make(core::HISTOR());
        auto enc = open(make(core::DADOSENC()));
        enc->append();
        enc->setStr("CODIDES", "3");
        enc->setStr("CODIREC", "4");
        enc->commit();
        enc->close();
        make(core::PLANO());
        make(core::LOTE("03", "24"));
        make(core::DIAR("03", "24"));
        // ENERGIA has no movement in the chart but has entries, and AJUSTES sits under OUTROS;
        // both cases are checked in the statements below.
        chart({
            {"1", "0", "01", "", "ATIVO", 0, 0, 0},
            {"11010001", "4", "01", "000051", "CAIXA", 0, 100000, 0},
            {"3", "0", "04", "", "DESPESAS", 0, 0, 0},
            {"31", "1", "04", "", "DESPESAS OPERACIONAIS", 0, 0, 0},
            {"31010001", "4", "04", "000019", "ALUGUEL", 10000, 50000, 0},
            {"31010002", "4", "04", "000027", "ENERGIA", 0, 0, 0},
            {"4", "0", "04", "", "RECEITAS", 0, 0, 0},
            {"41010001", "4", "04", "000035", "VENDAS", 0, 0, 80000},
            {"5", "0", "04", "", "OUTROS", 0, 0, 0},
            {"51010001", "4", "04", "000043", "AJUSTES", 0, 1000, 0},
        });
        // 000099 has no chart account, and 000051 to 000035 has both sides named. Each closing
        // entry reverses a result account's movement by the same amount.
        entries({
            {"000019", "", 50000, false},
            {"000027", "", 7000, false},
            {"", "000035", 80000, false},
            {"000043", "", 1000, false},
            {"000099", "", 2500, false},
            {"000051", "000035", 4000, false},
            // the closing of the result accounts
            {"000035", "", 80000, true},
            {"", "000019", 50000, true},
            {"", "000027", 7000, true},
            {"", "000043", 1000, true},
        });
    }
    void TearDown() override
    {
        qunsetenv("PEMK_CONFIG_DIR");
        TablesRoot::TearDown();
    }

    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }
    // The control record, with or without the income statement's page field.
    void control(std::optional<int> diapagdr)
    {
        core::TableDef def = core::CONTROLE();
        if (!diapagdr)
            std::erase_if(def.fields, [](const auto& f) { return f.name == "DIAPAGDR"; });
        auto con = open(make(def));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        if (diapagdr)
            con->setNumber("DIAPAGDR", *diapagdr);
        con->commit();
    }
    void chart(const std::vector<Account>& accounts)
    {
        // Opens the chart that SetUp already created, so make must have run first.
        auto t = open(core::tablePath(core::PLANO()));
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_GRAU", a.grau);
            t->setStr("P_GRUPO", a.grupo);
            t->setStr("P_CODIGO", a.code);
            t->setStr("P_NOME", a.name);
            t->setScaled("P03SI", a.si);
            t->setScaled("P03DE", a.de);
            t->setScaled("P03CR", a.cr);
            // The final balance follows from the other fields; ALUGUEL gets 10000 + 50000 - 0 =
            // 60000.
            t->setScaled("P03SF", a.si + a.de - a.cr);
            t->commit();
        }
    }
    void entries(const std::vector<Entry>& list)
    {
        auto t = open(core::tablePath(core::LOTE("03", "24")));
        int n = 0;
        for (const Entry& e : list) {
            t->append();
            // Entry numbers run from 000001 in list order.
            t->setStr("LANCAM", QString::number(++n).rightJustified(6, '0').toStdString());
            t->setStr("CONTAD", e.contad);
            t->setStr("CONTAC", e.contac);
            // A blank code is an empty string, so checking the first character skips the amount
            // field on that side.
            if (*e.contad)
                t->setScaled("VALORD", e.valor);
            if (*e.contac)
                t->setScaled("VALORC", e.valor);
            std::string comple = "LANCAMENTO";
            // The closing entries differ from the others only in this text: "ENCERRAMENTO", 85
            // spaces and "#E#" from the 98th character on.
            if (e.closing)
                comple = std::string("ENCERRAMENTO").append(85, ' ') + "#E#";
            t->setStr("COMPLE", comple);
            t->commit();
        }
    }

    void run(bool accumulated, kit::ScriptBackend& sb)
    {
        // The fake printers and the scripted dialogs are in place only while the report runs.
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        reports::RDEMRESU1(accumulated);
    }
    kit::ScriptBackend& monthDialog(kit::ScriptBackend& sb)
    {
        // Answers the period dialog with March 2024 and returns the backend so more steps can be
        // chained.
        return sb.type("Mês", "03").type("Ano", "24").press("&Ok");
    }
    bool told(const kit::ScriptBackend& sb, const QString& text) const
    {
        for (const auto& r : sb.records())
            if (r.text == text)
                return true;
        return false;
    }

    test::TempDir config;
    kit::FakePrinterSystem printers;
};

TEST_F(Income, TotalsOneAccountFromTheEntryFile)
{
    // Page number 1 in the control record, which this test never prints.
    control(1);
    auto pla = core::USE(core::PLANO(), false);
    auto lote = core::USE(core::LOTE("03", "24"), false);
    ASSERT_TRUE(pla && lote);
    using M = base::Money;
    auto m = [](int64_t c) { return M::fromCents(c); };
    struct Case {
        const char* code;
        bool closing;
        reports::MonthFromEntries want;
    } const cases[] = {
        {"000019", false, {m(10000), m(50000), m(0), m(60000)}},
        {"000019", true, {m(10000), m(50000), m(50000), m(10000)}},
        {"000035", false, {m(0), m(0), m(84000), m(-84000)}},
        {"000035", true, {m(0), m(80000), m(84000), m(-4000)}},
        {"000099", false, {m(0), m(2500), m(0), m(2500)}},  // not in the chart
        {"000051", false, {m(0), m(4000), m(0), m(4000)}},
        {"", true, {}},                                     // a blank code names no account
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.closing ? " with closing" : ""));
        EXPECT_EQ(reports::TOTALIZAEMLOTE_SI_D_C_SF(c.code, "03", c.closing, *lote, *pla), c.want);
    }

    // the entry file ends on its credit order, the chart on its reduced-code
    // order; the caller's selected table gets its order and record back
    pla->setOrder(3);
    pla->goTop();
    pla->skip(2);
    const uint32_t rec = pla->recNo();
    // Passing the chart as the caller's selected table makes the function restore its order and
    // record number.
    reports::TOTALIZAEMLOTE_SI_D_C_SF("000019", "03", false, *lote, *pla, pla.get());
    EXPECT_EQ(pla->order(), 3);
    EXPECT_EQ(pla->recNo(), rec);
    EXPECT_EQ(lote->order(), 4);
    reports::TOTALIZAEMLOTE_SI_D_C_SF("000019", "03", false, *lote, *pla);
    EXPECT_EQ(pla->order(), 2);
    // Closes the tables opened by USE above.
    core::CLOSEALL();
}

TEST_F(Income, MonthlyStatementLeavesOutClosingEntriesAndTotalsByGroup)
{
    control(5);
    kit::ScriptBackend sb;
    // The period dialog is followed by the options dialog, which is checked by its title and
    // confirmed.
    monthDialog(sb).call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Listagem da DRE"); }).press("&Ok");
    run(false, sb);
    // Zero pending steps means both dialogs consumed every scripted step.
    EXPECT_EQ(sb.pendingSteps(), 0u);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "DEMONSTRATIVO DE RESULTADOS");
    ASSERT_EQ(rec.pages, 1);

    // Cells read as "row,column text". The monthly figures are 570,00 = ALUGUEL 500,00 + ENERGIA
    // 70,00, -840,00 = -(800,00 + 40,00), and the result -260,00 = 570,00 - 840,00 + 10,00 from
    // OUTROS.
    const std::string eq(140, '=');
    // ENERGIA shows no movement in the chart: no row of its own, but its
    // entries count in its parents; OUTROS counts in the result only.
    const std::vector<std::string> want{
        "1,10 D E M O N S T R A T I V O  D E  R E S U L T A D O S  D O  E X E R C Í C I O  -  "
        "S A L D O  M E N S A L  -  03/24",
        "3,1     CONTA" + std::string(114, ' ') + "SALDO",
        "3,1 " + std::string(140, '_'),
        "5,5 3",
        "5,16 DESPESAS",
        "5,115 " + amount("570,00"),
        "8,5 3.1",
        "8,16 DESPESAS OPERACIONAIS",
        "8,115 " + amount("570,00"),
        "10,5 4",
        "10,16 RECEITAS",
        "10,115 " + amount("-840,00"),
        "13,5 5",
        "13,16 OUTROS",
        "13,115 " + amount("10,00"),
        "15,1 " + eq,
        "16,5       DEMOSTRAÇÃO DOS SALDOS DO EXERCÍCIO",
        "17,5 (*) - RESULTADO DAS DESPESAS         (=)",
        "17,115 " + amount("570,00"),
        "18,5 (*) - RESULTADO DAS RECEITAS         (=)",
        "18,115 " + amount("-840,00"),
        "19,5 (*) - RESULTADO LIQUIDO DO EXERCICÍO (=)",
        "19,115 " + amount("-260,00"),
        "20,1 " + eq,
        "21,1 " + eq,
    };
    EXPECT_EQ(test::pageCells(rec.content.at(0)), want);
    // The first drawing operation on the page is the title text.
    const auto* title = std::get_if<kit::TextOp>(&rec.content[0].ops[0]);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font.family, "Britannic Bold");
}

TEST_F(Income, AccumulatedWithDetailAndBookHeaderFromTheControlRecordPage)
{
    // Page 7 shows up in the full header as "000007".
    control(7);
    kit::ScriptBackend sb;
    monthDialog(sb)
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Listagem da DRE"); })
        .check("Detalhe contas analíticas", true)
        .choose("Cabeçalho Completo", "Sim")
        .press("&Ok");
    run(true, sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const auto got = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    auto has = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) != got.end(); };
    // The accumulated title leaves off the monthly suffix and the period.
    EXPECT_TRUE(has("1,10 D E M O N S T R A T I V O  D E  R E S U L T A D O S  D O  E X E R C Í C I O"));
    for (const std::string& s : {
             std::string("3,3 FIRMA:"), std::string("3,10 EMPRESA TESTE"), std::string("4,24 123456789"),
             std::string("6,9 000007"), std::string("6,59 03/24"),
             "7,1     CONTA" + std::string(114, ' ') + "SALDO",
             // opening balance 100,00 + entries of the month, closing entries left out
             std::string("9,5 3"), "9,115 " + amount("670,00"), std::string("12,5 3.1"),
             // level 5: the account's own closing balance from the entry file
             std::string("13,5 3.1.01.0.001"), std::string("13,20 ALUGUEL"), "13,115 " + amount("600,00"),
             std::string("15,5 4"), "15,115 " + amount("-840,00"), std::string("17,5 4.1.01.0.001"),
             "17,115 " + amount("-840,00"), "24,115 " + amount("670,00"), "26,115 " + amount("-160,00"),
         }) {
        EXPECT_TRUE(has(s)) << s;
    }
    EXPECT_FALSE(has("9,5 1"));  // other groups never appear
    // the rows of levels 1 to 4 are bold italic with the detail
    for (const auto& op : kit::recordedPreviews()[0].content[0].ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op); t && t->text == "DESPESAS") {
            EXPECT_TRUE(t->font.bold && t->font.italic);
        }
}

TEST_F(Income, ControlRecordWithoutThePageFieldStartsAtZero)
{
    // The page cell then reads "000000".
    control(std::nullopt);
    kit::ScriptBackend sb;
    monthDialog(sb).choose("Cabeçalho Completo", "Sim").press("&Ok");
    run(false, sb);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const auto got = test::pageCells(kit::recordedPreviews()[0].content.at(0));
    EXPECT_NE(std::find(got.begin(), got.end(), "6,9 000000"), got.end());
}

TEST_F(Income, RefusalsPrintNothing)
{
    control(1);
    {   // another station has the month's entry file open
        // The helper process keeps the month's entry file open in shared mode until it is
        // released, so the report cannot open it exclusively.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(core::LOTE("03", "24"))), "shared"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        monthDialog(sb);
        run(false, sb);
        EXPECT_TRUE(told(sb, "Arquivo LOTE 03/24 está em uso em modo exclusivo!"));
        other.release();
    }
    {   // the options cancelled
        kit::ScriptBackend sb;
        // Cancelling the options dialog after the period dialog consumes every step and ends the
        // run without a preview.
        monthDialog(sb).press("&Cancela");
        run(false, sb);
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    {   // a month never keyed
        kit::ScriptBackend sb;
        // April has no entry file, because only March was made in SetUp.
        sb.type("Mês", "04").type("Ano", "24").press("&Ok");
        run(false, sb);
        EXPECT_TRUE(told(sb, "O mês não foi digitado."));
    }
    {   // the month's index file is rebuilt when missing
        // With the index removed, the report rebuilds it and still prints.
        QFile::remove(QString::fromStdString(core::indexPath(core::LOTE("03", "24"))));
        kit::ScriptBackend sb;
        monthDialog(sb).press("&Ok");
        run(false, sb);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(core::indexPath(core::LOTE("03", "24")))));
    }
    // Only the run with the rebuilt index makes a preview; the three refusals add none.
    EXPECT_EQ(kit::recordedPreviews().size(), 1u);
}

} // namespace
