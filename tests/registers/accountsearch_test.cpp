// The account searches of the pickers, in a picker-like dialog over a real chart.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/accountsearch.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

// The printing header is placed inside Qt's namespace macros, so its declarations share QString's
// namespace.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using namespace pemk::registers;
using core::App;

namespace {

// The tone record that follows each search that finds something; a failed search has none.
const char* const kTones = R"(tone "" "1000/1 2000/1")";

// Each test gets a new chart holding nine accounts.
class Search : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        const core::TableDef& def = core::PLANO();
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        pla = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        const std::vector<std::array<const char*, 3>> accounts = {
            {"1", "000019", "ATIVO"},
            {"11", "000027", "ATIVO CIRCULANTE"},
            {"1101", "000035", "DISPONIVEL"},
            {"110101", "000043", "CAIXA E BANCOS"},
            {"11010010", "000051", "CAIXA GERAL"},
            {"11010020", "000060", "BANCO DO BRASIL"},
            {"11010030", "000078", "BANCO ITAU"},
            {"2", "000086", "PASSIVO"},
            {"21010010", "000094", "FORNECEDORES"},
        };
        for (const auto& a : accounts) {
            pla->append();
            pla->setStr("P_CODCTA", a[0]);
            pla->setStr("P_CODIGO", a[1]);
            pla->setStr("P_NOME", a[2]);
            pla->commit();
        }
        // The tags are built after the rows are appended, so every index covers all nine accounts.
        for (const auto& t : def.tags)
            pla->createTag(t.name, t.expr);
        // Order 3 is the code order, which the "Conta" choice selects; order 1 is the name order.
        pla->setOrder(3);
        pla->goTop();
    }

    // A picker: the grid, the order selector and the three search buttons; the
    // script's steps run in it, then it is closed. Returns the message lines.
    std::vector<QString> picker(kit::ScriptBackend& sb)
    {
        ChartSource src(*pla, engine::Mask{12, "02040709"});
        kit::Dialog dlg(QStringLiteral("Contas"), 500, 300);
        kit::Browse& grid = dlg.browse(5, 5, 480, 200, src);
        grid.addColumn("Conta").addColumn("Código").addColumn("Nome");
        kit::Combo& order = dlg.combo(210, 5, {"Conta", "Nome"}, 0, 80);
        order.setName("Ordem");
        // Choosing an order passes the item's text, "Conta" or "Nome", to PSQPLA1ORD.
        order.onChange = [&](int i) { PSQPLA1ORD(order.items().value(i), *pla, grid); };
        dlg.button(210, 100, "&Conta", 50, 17, [&] { PESQPLACTA(*pla, grid); });
        dlg.button(210, 160, "No&me", 50, 17, [&] { PESQPLANOM(*pla, grid); });
        dlg.button(210, 220, "&Trecho", 50, 17, [&] { PESQPLATRE(*pla, grid); });
        dlg.cancelButton(240, 220);
        // Appended last, so the dialog closes once the test's own steps are used up.
        sb.press("&Cancela");
        kit::ScopedBackend use(sb);
        dlg.exec();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        std::vector<QString> out;
        // Records of kind "dialog" are left out, so only prompts, tones and messages are compared.
        for (const auto& r : sb.records())
            if (r.kind != "dialog")
                out.push_back(r.toLine());
        return out;
    }
    // Checks, in the middle of the script, the account the chart stands on and the grid's row.
    std::function<void(kit::Dialog&)> on(const char* code)
    {
        return [this, code](kit::Dialog& d) {
            // At end of file the code is compared as "<eof>", which lets a failed scan be named.
            EXPECT_EQ(pla->eof() ? std::string("<eof>") : pla->str("P_CODCTA"), code);
            auto* grid = dynamic_cast<kit::Browse*>(d.controls().front().get());
            ASSERT_NE(grid, nullptr);
            if (!pla->eof()) {
                // The grid's current row must show the same account as the table's position.
                EXPECT_EQ(grid->source().cell(grid->currentRow(), 2), QString::fromStdString(pla->str("P_NOME")));
            }
            EXPECT_EQ(d.focused(), grid);
        };
    }

    std::unique_ptr<xbase::Table> pla;
};

// Only an exact code matches. "1102" is not found, so an info message shows with no tone and the
// position stays on 110101.
TEST_F(Search, CodeFindsTheExactCodeOnly)
{
    kit::ScriptBackend sb;
    sb.press("&Conta").answer("1101").call(on("1101"))
        .press("&Conta").answer("110101").call(on("110101"))
        .press("&Conta").answer("1102").call(on("110101"));  // not found: back where it stood
    const auto lines = picker(sb);
    EXPECT_EQ(lines, (std::vector<QString>{R"(input "Procura" "Digite a Conta")", kTones,
                                           R"(input "Procura" "Digite a Conta")", kTones,
                                           R"(input "Procura" "Digite a Conta")",
                                           R"(info "Informação" "Conta não Localizado !!!")"}));
    EXPECT_EQ(pla->order(), 3);
}

// The typed name is trimmed and upper-cased and must match a name's beginning. "geral" starts no
// name, and a cancelled prompt neither moves nor adds a message. The prompts and tones give nine
// lines: four searches of two lines each, then the cancelled prompt.
TEST_F(Search, NameBeginningTypedInLowerCase)
{
    kit::ScriptBackend sb;
    sb.press("&Conta").answer("11010030")
        .press("No&me").answer("  caixa ").call(on("110101"))
        .press("No&me").answer("caixa g").call(on("11010010"))
        .press("No&me").answer("geral").call(on("11010010"))
        .press("No&me").answerCancel().call(on("11010010"));
    const auto lines = picker(sb);
    EXPECT_EQ(pla->order(), 1);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], kTones);
    EXPECT_EQ(lines[2], R"(input "Procura" "Digite o Nome da Conta")");
    EXPECT_EQ(lines[3], kTones);
    EXPECT_EQ(lines[6], R"(input "Procura" "Digite o Nome da Conta")");
    EXPECT_EQ(lines[7], R"(info "Informação" "Nome da conta não Localizado !!!")");
}

TEST_F(Search, FragmentScanGoesOnWhileAskedInTheOrderChosen)
{
    kit::ScriptBackend sb;
    // Name order: BANCO DO BRASIL, BANCO ITAU, CAIXA E BANCOS, ...
    sb.choose("Ordem", "Nome").call(on("1"))
        .press("&Trecho").answer("banco").answerYes().answerYes().answerNo().call(on("110101"))
        .press("&Trecho").answer("banco").answerNo().call(on("11010020"));
    const auto lines = picker(sb);
    EXPECT_EQ(lines, (std::vector<QString>{
                         R"(input "Procura" "Digite o Trecho")",
                         kTones,
                         R"(yesno "Informação" "Localizado:BANCO DO BRASIL - Código:000060 Continuar Pesquisa ?")",
                         kTones,
                         R"(yesno "Informação" "Localizado:BANCO ITAU - Código:000078 Continuar Pesquisa ?")",
                         kTones,
                         R"(yesno "Informação" "Localizado:CAIXA E BANCOS - Código:000043 Continuar Pesquisa ?")",
                         R"(input "Procura" "Digite o Trecho")",
                         kTones,
                         R"(yesno "Informação" "Localizado:BANCO DO BRASIL - Código:000060 Continuar Pesquisa ?")",
                     }));
}

// "Yes" after the only match finds nothing more and stays on it. A blank fragment leaves the
// position, "xyz" runs to end of file, and only that last failure shows the alert.
TEST_F(Search, FragmentNotFoundOrNotFoundAgain)
{
    kit::ScriptBackend sb;
    sb.press("&Conta").answer("2")
        // Code order: FORNECEDORES is the only one; going on finds nothing more.
        .press("&Trecho").answer("necedor").answerYes().call(on("21010010"))
        .press("&Trecho").answer("   ").call(on("21010010"))
        .press("&Trecho").answer("xyz").call(on("<eof>"));
    const auto lines = picker(sb);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), R"(alert "Aviso" "Nenhum Trecho Localizado para a Pesquisa Informada !!!")");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("alert"); }), 1);
}

// Each order change moves to the first record of that order, which is account 1 in both orders.
TEST_F(Search, OrderSelectorStartsAtTheFirstRecordOfTheOrder)
{
    kit::ScriptBackend sb;
    sb.press("&Conta").answer("2")
        .choose("Ordem", "Nome").call(on("1"))
        .call([this](kit::Dialog&) { EXPECT_EQ(pla->order(), 1); })
        .press("&Conta").answer("21010010")
        .choose("Ordem", "Conta").call(on("1"))
        .call([this](kit::Dialog&) { EXPECT_EQ(pla->order(), 3); });
    picker(sb);
    // The grid lists the masked code and the reduced code with its dash.
    ChartSource src(*pla, engine::Mask{12, "02040709"});
    EXPECT_EQ(src.cell(3, 0), "1.1.01.0.010");
    // The reduced code 000051 is shown with its last digit after a dash.
    EXPECT_EQ(src.cell(3, 1), "00005-1");
}

} // namespace
