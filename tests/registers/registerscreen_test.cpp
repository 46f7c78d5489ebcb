// The register-screen pattern, run through the standard texts register: Alter, Delete
// and View over the highlighted record, record locks held by another station, Alter's
// check for a change made elsewhere, and the code helpers of the Insert rule.
#include "histor_fixture.h"

#include "registers/histor.h"
#include "registers/registerscreen.h"

using namespace pemk;
using namespace pemk::registers;
using pemk::test::HistorRoot;

namespace {

class Pattern : public HistorRoot {
protected:
    void SetUp() override
    {
        HistorRoot::SetUp();
        add({{"001", "BANCO"}, {"002", "ALUGUEL"}, {"003", "CAIXA"}});
    }
    // Installs the scripted backend only for the inner scope, so it is detached again before the
    // check; zero pending steps means CADHIS1 used up every scripted step, and a step left over
    // fails the test.
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            CADHIS1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    // The stored() form of the three records SetUp adds, as code and name joined by a blank; tests
    // that must change nothing compare against it.
    const std::vector<QString> original{"001 BANCO", "002 ALUGUEL", "003 CAIXA"};
};

TEST_F(Pattern, CodeHelpers)
{
    // Each pair is an input and the padCode result at width 3: blanks around the digits are
    // dropped, "7" is zero-filled to "007", "0007" comes back as "007", the empty string stays
    // empty and "A1" is returned unchanged.
    const std::pair<const char*, const char*> pads[] = {
        {"7", "007"}, {" 7 ", "007"}, {"007", "007"}, {"0007", "007"}, {"123", "123"}, {"", ""}, {"A1", "A1"}};
    for (auto [in, out] : pads)
        EXPECT_EQ(padCode(in, 3), out) << in;

    core::TablePtr his = core::USE(core::HISTOR(), false);
    ASSERT_TRUE(his);
    // nextCode is asked for the code after the highest stored one, 003, while order 2 is in force;
    // the next check proves that order is put back afterwards.
    his->setOrder(2);
    EXPECT_EQ(nextCode(*his, 1, "H_CODIGO", 3), "004");
    EXPECT_EQ(his->order(), 2) << "the order in force is kept";
    // The same next code at width 2 is "04", so the width decides the padding.
    EXPECT_EQ(nextCode(*his, 1, "H_CODIGO", 2), "04");
    // Rewrites the last record in order 1 as "999"; no three-digit code follows it, so nextCode
    // returns an empty string. The record is locked before the field is set and then committed.
    his->setOrder(1);
    his->goBottom();
    ASSERT_TRUE(his->lockRecord());
    core::setFieldText(*his, "H_CODIGO", "999");
    his->commit();
    EXPECT_EQ(nextCode(*his, 1, "H_CODIGO", 3), "");
}

TEST_F(Pattern, AlterWritesTheHighlightedRecord)
{
    kit::ScriptBackend sb;
    // The name is typed in lower case but stored as "ALUGUEL DA SEDE". The second Alter is
    // cancelled, so "descartado" never reaches the file.
    sb.pick("Codigo", "002")
        .press("&Alterar")
        .expectValue("Nome", "ALUGUEL")
        .type("Nome", "aluguel da sede")
        .press("&Ok")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "002"); })
        .press("&Alterar")
        .type("Nome", "descartado")
        .press("&Cancela")
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"001 BANCO", "002 ALUGUEL DA SEDE", "003 CAIXA"}));
    // One tone string accompanies the written Alter and the reversed one the cancelled Alter; no
    // message box appears in either case.
    EXPECT_TRUE(hasTone(sb, "1000/1 2000/1"));
    EXPECT_TRUE(hasTone(sb, "2000/1 1000/1"));
    EXPECT_TRUE(sb.messages().empty());
}

TEST_F(Pattern, AlterShowsAChangeMadeElsewhereInsteadOfOverwritingIt)
{
    kit::ScriptBackend sb;
    // While the Alter form is open, a helper process writes a new name for 002. The Ok must then
    // warn, reload the other station's values and keep them, rather than writing "meu texto" over
    // them.
    sb.pick("Codigo", "002")
        .press("&Alterar")
        .call([this](kit::Dialog&) {
            QByteArray out;
            EXPECT_EQ(test::runProgram(test::helperProgram("registers_histor"),
                                       {"write", dir.path(), "002", "ALUGUEL REAJUSTADO"}, &out),
                      0);
            EXPECT_EQ(out.trimmed(), "written");
        })
        .type("Nome", "meu texto")
        .press("&Ok")
        .expectMessage("Atenção", changedElsewhere("002"))
        .expectValue("Nome", "ALUGUEL REAJUSTADO")
        .call([this](kit::Dialog&) {
            // Between the warning and the second Ok, the file still holds the other process's
            // name.
            EXPECT_EQ(stored()[1], "002 ALUGUEL REAJUSTADO");
        })
        // confirmed again over the current values: written
        .type("Nome", "meu texto")
        .press("&Ok")
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored()[1], "002 MEU TEXTO");
}

TEST_F(Pattern, AlterOfARecordDeletedElsewhereWritesNothing)
{
    kit::ScriptBackend sb;
    // The helper deletes 002 while the form is open. After Ok the screen warns, goes back to the
    // list with the first remaining record highlighted, and writes nothing, so the write tone is
    // absent.
    sb.pick("Codigo", "002")
        .press("&Alterar")
        .call([this](kit::Dialog&) {
            QByteArray out;
            EXPECT_EQ(test::runProgram(test::helperProgram("registers_histor"), {"delete", dir.path(), "002"}, &out),
                      0);
            EXPECT_EQ(out.trimmed(), "deleted");
        })
        .type("Nome", "meu texto")
        .press("&Ok")
        .expectMessage("Atenção", deletedElsewhere("002"))
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Históricos");
            EXPECT_EQ(listed(d), (QStringList{"001", "003"}));
            EXPECT_EQ(highlighted(d), "001");
        })
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"001 BANCO", "003 CAIXA"}));
    EXPECT_FALSE(hasTone(sb, "1000/1 2000/1"));
}

TEST_F(Pattern, ALockHeldElsewhereChangesNothing)
{
    // Record 2 is "002".
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(hisPath()), "shared", "record", "2"});
    // Waits until the helper has taken its shared lock on record 2, so the script runs while the
    // lock is held.
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    // Both Alter and Delete meet the lock and report it. The highlight stays on 002 and the file
    // keeps its original contents.
    sb.pick("Codigo", "002")
        .press("&Alterar")
        .type("Nome", "outro")
        .press("&Ok")
        .expectMessage("Atenção", "Registro em Uso Na Rede")
        .press("&Excluir")
        .answerYes()
        .expectMessage("Atenção", "Registro em Uso Na Rede")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "002"); })
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), original);
    EXPECT_FALSE(hasTone(sb, "2000/1 1000/1")) << "a refused lock is no cancel";
    // release() ends the helper and returns its exit code.
    EXPECT_EQ(locker.release(), 0);
}

TEST_F(Pattern, DeleteAsksWithTheOperatorNameAndGoesToTheFirstRecord)
{
    kit::ScriptBackend sb;
    // The first Delete is answered No and leaves 003 in place; the second is answered Yes and
    // deletes it, after which the highlight moves to the first record.
    sb.pick("Codigo", "003")
        .press("&Excluir")
        .answerNo()
        .press("&Excluir")
        .answerYes()
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "001");
            EXPECT_EQ(listed(d), (QStringList{"001", "002"}));
        })
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"001 BANCO", "002 ALUGUEL"}));
    ASSERT_EQ(sb.messages().size(), 2u);
    // Both confirmations carry the same text, with the operator name "ANA" after the question.
    for (const auto& m : sb.messages()) {
        EXPECT_EQ(m.kind, "yesno");
        EXPECT_EQ(m.title, "Confirmação");
        EXPECT_EQ(m.text, "Deseja excluir este registro ? ANA ");
    }
}

TEST_F(Pattern, ViewShowsTheValuesAndChangesNothing)
{
    kit::ScriptBackend sb;
    sb.pick("Codigo", "003")
        .press("&Visualizar")
        .expectValue("Codigo", "003")
        .expectValue("Nome", "CAIXA")
        .call([](kit::Dialog& d) {
            // View shows the code as a Say control in bold Arial, with size 0.
            const auto* shown = d.findAs<kit::Say>("Codigo");
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->font, (kit::Font{"Arial", 0, true}));
        })
        .press("&Sair")
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), original);
    bool titled = false;
    // Looks through the recorded dialogs for the one that carries the view's title.
    for (const auto& r : sb.records())
        titled = titled || (r.kind == "dialog" && r.title == "Cadastro de Historico - Visualizar");
    EXPECT_TRUE(titled);
}

TEST_F(Pattern, ActionsOnAnEmptyRegisterDoNothing)
{
    {
        // Empties the register directly before the screen starts, locking each record before it is
        // deleted.
        core::TablePtr his = core::USE(core::HISTOR(), false);
        ASSERT_TRUE(his);
        for (his->goTop(); !his->eof(); his->skip()) {
            ASSERT_TRUE(his->lockRecord());
            his->deleteRecord();
        }
        his->commit();
    }
    kit::ScriptBackend sb;
    // With no records, Alter, Delete and View each do nothing and show no message.
    sb.press("&Alterar").press("&Excluir").press("&Visualizar").press("&Sair");
    run(sb);
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_TRUE(stored().empty());
}

} // namespace
