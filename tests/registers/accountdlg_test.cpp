// The account dialogs over a real chart, run through the scripted back-end.
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/accountdlg.h"
#include "chart_fixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::registers;

namespace {

// Each test scripts the named controls of one account dialog, runs it through run and then checks
// the messages it produced and the chart's records, which accounts() lists as reduced code|account
// code|name|level|group|ECD code|ECF code.
class AccountDlg : public test::ChartFixture {
protected:
    // Runs a dialog under the script; the script must be used up. Returns the messages.
    std::vector<std::string> run(kit::ScriptBackend& sb, void (*fn)(AccountTables&, const AccountGridRefresh&))
    {
        // The dialogs get the chart, both referential tables, the fixture's mask and the
        // application's VPLANECF value in one bundle.
        AccountTables t{pla.get(), ref.get(), ecf.get(), mask, core::App::get().VPLANECF};
        // Reset on each run so that the check below counts only this dialog's calls.
        refreshed = 0;
        {
            // The scripted backend serves the dialog only inside this block, so the checks after
            // it read a backend that is no longer in use.
            kit::ScopedBackend scope(sb);
            // Every dialog must call the refresh exactly once, even when it ends by Cancel or by a
            // refusal, since run checks this for every test.
            fn(t, [this] { ++refreshed; });
        }
        // Any step left over means the dialog closed before reaching it, for instance a scripted
        // button it never showed.
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(refreshed, 1);
        return lines(sb);
    }
    int refreshed = 0;
};

// A blank reduced code on an empty chart becomes the first generated code, 000019. The name is
// stored in upper case, the level comes from FUN_GRAU and the group keeps only the two digits
// before " - ".
TEST_F(AccountDlg, InsertIntoEmptyChartProposesTheFirstCodeAndStoresEveryField)
{
    kit::ScriptBackend sb;
    sb.type("Código Reduzido", "")
        .expectValue("Código Reduzido", "000019")
        .type("Código da Conta", "1101")
        .type("Nome da Conta", "disponivel")
        .choose("Grupo da Conta", "03 - Patrimônio Liquido")
        .type("Código Referencial ECD", "1.01.01")
        .expectValue("NomeECD", "CAIXA GERAL")
        .type("Código Referencial ECF", "1.01")
        .expectValue("NomeECF", "CIRCULANTE LUCRO REAL")
        .press("&OK");
    EXPECT_EQ(run(sb, CONSUPLA1INC), (std::vector<std::string>{test::kTones}));
    EXPECT_EQ(accounts(), (std::vector<std::string>{"000019|1101|DISPONIVEL|" + FUN_GRAU("1101", mask).toStdString() +
                                                    "|03|1.01.01|1.01"}));
    // plano2 seeks by reduced code; the new account's balances are zero and P_INDICE and P_TIPO
    // stay blank.
    pla->setOrder("plano2");
    ASSERT_TRUE(pla->seek("000019"));
    for (const char* f : {"P01SI", "P06DE", "P12SF"})
        EXPECT_EQ(pla->scaled(f), 0);
    EXPECT_EQ(pla->str("P_INDICE"), "");
    EXPECT_EQ(pla->str("P_TIPO"), "");
}

// The proposed code 000035 follows the highest stored one, 000027. Typing the stored code 11 loads
// that account into the dialog and returns focus to the code field.
TEST_F(AccountDlg, InsertWithACodeInUseShowsThatAccountAndCancelStoresNothing)
{
    add("1", "000019", "ATIVO", "01");
    add("11", "000027", "CIRCULANTE", "FO");
    pla->setOrder("plano1");
    pla->goTop();  // ATIVO
    // Kept so that after Cancel the chart can be checked to stand on the same record in the order
    // set above.
    const uint32_t start = pla->recNo();
    kit::ScriptBackend sb;
    sb.type("Código Reduzido", "")
        .expectValue("Código Reduzido", "000035")
        .type("Código da Conta", "11")
        .expectMessage("Informação", "Atenção conta já cadastrada !!!")
        .expectFocus("Código da Conta")
        .expectValue("Código Reduzido", "000027")
        .expectValue("Nome da Conta", "CIRCULANTE")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.findAs<kit::Combo>("Grupo da Conta")->currentText(), "FO"); })
        .press("&Cancela");
    run(sb, CONSUPLA1INC);
    EXPECT_EQ(accounts().size(), 2u);
    // setOrder("plano1") gives order 3, so this checks that the dialog restored the caller's
    // order.
    EXPECT_EQ(pla->order(), 3);
    EXPECT_EQ(pla->recNo(), start);
}

TEST_F(AccountDlg, InsertRefusalsOnOkStoreNothing)
{
    add("1", "000019", "ATIVO");
    struct Case {
        const char* name;
        // When set, the reduced code is taken after the dialog proposed it but before "&OK".
        bool takenMeanwhile;  // another station stores the proposed code first
        const char* message;
    };
    const Case cases[] = {
        {"", false, "Atenção o Nome da Conta está em Branco , Inclussão Não Realizada !!!"},
        {"CAIXA", true, "Atenção o Codigo já existe !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const size_t before = accounts().size();
        kit::ScriptBackend sb;
        sb.type("Código Reduzido", "").type("Código da Conta", "2").type("Nome da Conta", c.name);
        if (c.takenMeanwhile)
            sb.call([this](kit::Dialog&) { add("9", "000027", "OUTRA ESTACAO"); });
        sb.choose("Grupo da Conta", "02 - Contas do Passivo").press("&OK");
        EXPECT_EQ(run(sb, CONSUPLA1INC), (std::vector<std::string>{"info \"Informação\" \"" + std::string(c.message) + "\""}));
        // In the collision case only the other station's account is added; no account with code 2
        // is stored in either case.
        EXPECT_EQ(accounts().size(), before + (c.takenMeanwhile ? 1 : 0));
        for (const std::string& a : accounts())
            EXPECT_EQ(a.find("|2|"), std::string::npos) << a;
    }
}

// "LupaECF" opens the ECF picker, and the row picked there fills the field. No group is chosen, so
// the group column stays blank.
TEST_F(AccountDlg, InsertWithTheEcfCodeChosenInThePicker)
{
    kit::ScriptBackend sb;
    sb.type("Código Reduzido", "")
        .type("Código da Conta", "2")
        .type("Nome da Conta", "PASSIVO")
        .type("Código Referencial ECD", "1")
        .press("LupaECF")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "PLANO DE CONTAS REFERENCIAL DA ECF"); })
        .pick("Conta", "1.01")
        .press("&Ok")
        .expectValue("Código Referencial ECF", "1.01")
        .press("&OK");
    run(sb, CONSUPLA1INC);
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0], "000019|2|PASSIVO|" + FUN_GRAU("2", mask).toStdString() + "||1|1.01");
}

// A blank ECD field opens the ECD picker; "&Retornar" leaves it blank and the blank is stored. A
// blank ECF field needs no picker step.
TEST_F(AccountDlg, BlankEcdFieldOpensItsPickerAndIsAccepted)
{
    kit::ScriptBackend sb;
    sb.type("Código Reduzido", "")
        .type("Código da Conta", "3")
        .type("Nome da Conta", "RESULTADO")
        .type("Código Referencial ECD", "")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "PLANO DE CONTAS REFERENCIAL DA ECD"); })
        .press("&Retornar")
        .type("Código Referencial ECF", "")
        .press("&OK");
    run(sb, CONSUPLA1INC);
    EXPECT_EQ(accounts(), (std::vector<std::string>{"000019|3|RESULTADO|" + FUN_GRAU("3", mask).toStdString() + "|||"}));
}

TEST_F(AccountDlg, AlterShowsTheAccountAndStoresANewReducedCode)
{
    add("1", "000019", "ATIVO");
    add("11", "000027", "CIRCULANTE", "FO");
    // In plano3, skipping once from the top reaches 11.
    pla->setOrder("plano3");
    pla->goTop();
    pla->skip();  // 11
    // The record is locked, written and unlocked before the dialog runs, so the dialog can take
    // the lock itself.
    pla->lockRecord();
    // With two decimals the dialog shows 123456 as "1.234,56".
    pla->setScaled("P01SI", 123456);
    pla->setStr("P_CODREF", "1.01");
    pla->commit();
    pla->unlock();
    kit::ScriptBackend sb;
    sb.expectValue("Código Reduzido", "000027")
        .expectValue("NomeECD", "CIRCULANTE")
        .expectValue("P01SI", "     1.234,56")
        .expectValue("P12SF", "         0,00")
        .call([](kit::Dialog& d) {
            kit::Combo* g = d.findAs<kit::Combo>("Grupo da Conta");
            EXPECT_EQ(g->currentText(), "FO");  // a group outside the list, as stored
            EXPECT_NE(d.find("Mês de Dezembro"), nullptr);
            EXPECT_NE(d.find("CRÉDITO"), nullptr);
        })
        .press("&Novo Codigo")
        .expectValue("Código Reduzido", "000035")
        .type("Código da Conta", "1101")
        .type("Nome da Conta", "")
        .choose("Grupo da Conta", "01 - Contas do Ativo")
        .press("&OK");
    // "&Novo Codigo" replaced 000027 with 000035, the code after the highest. The stored ECD code
    // 1.01 is kept.
    EXPECT_EQ(run(sb, CONSUPLA1ALT), (std::vector<std::string>{test::kTones}));
    // No check for a blank name on Alter.
    EXPECT_EQ(accounts(), (std::vector<std::string>{"000019|1|ATIVO||01||",
                                                    "000035|1101||" + FUN_GRAU("1101", mask).toStdString() +
                                                        "|01|1.01|"}));
}

// The helper process opens the chart shared and locks record 1, then reports "ready". The dialog
// must stop with the network message and store nothing.
TEST_F(AccountDlg, AlterWithTheRecordLockedElsewhereStoresNothing)
{
    add("1", "000019", "ATIVO");
    pla->goTop();
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::PLANO())), "shared", "record", "1"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    sb.type("Nome da Conta", "NOVO").press("&OK");
    EXPECT_EQ(run(sb, CONSUPLA1ALT), (std::vector<std::string>{R"(stop "Atenção" "Registro em Uso Na Rede")"}));
    // The lock is released before the chart is read back.
    other.release();
    EXPECT_EQ(accounts()[0].substr(0, 15), "000019|1|ATIVO|");
}

// Group FO and level 4 are shown as stored, not recomputed. The reference shows its code followed
// by its ECD name, -5000 shows as -50,00, and viewing records no message.
TEST_F(AccountDlg, ViewShowsTheStoredValues)
{
    add("110101", "000019", "CAIXA", "FO");
    pla->goTop();
    pla->lockRecord();
    pla->setStr("P_GRAU", "4");
    pla->setStr("P_CODREF", "1.01.01");
    pla->setStr("P_CODECF", "1.01");
    pla->setScaled("P12SF", -5000);
    pla->commit();
    pla->unlock();
    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Manutenção do Plano de Contas - Visualizar"); })
        .expectValue("Código Reduzido", "000019")
        .expectValue("Código da Conta", "1.1.01.0.1")
        .expectValue("Grupo da Conta", "FO")
        .expectValue("Grau da Conta", "4")
        .expectValue("Código Referencial", "1.01.01 CAIXA GERAL")
        .expectValue("P12SF", "       -50,00")
        .press("&Sair");
    EXPECT_TRUE(run(sb, CONSUPLA1VIS).empty());
}

} // namespace
