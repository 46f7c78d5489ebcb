/*
 * Drives dialogs through a ScriptBackend: each test builds a chain of steps (typing, key presses,
 * button presses, answers to message boxes, checks), installs it with ScopedBackend, and then runs
 * exec(). The dialog consumes the steps as it runs, and the backend records each dialog opened,
 * message shown, refusal and tone. The tests then compare the bound variables, the records and any
 * leftover steps. The EntryField tests mostly call Get's editing methods directly, to check how
 * each picture shapes the buffer and the value written back. The script must be complete before
 * ScopedBackend and exec(), because exec() reads the steps as it goes.
 */
#include "period_dialog.h"

#include "kit/mainwindow.h"
#include "kit/scripted.h"

#include <gtest/gtest.h>

// The header's declarations are placed in Qt's namespace, the one QString lives in. That is where
// gtest's argument-dependent lookup looks when it prints the values of a failing QString
// comparison.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk::kit;

namespace {

// Turning the records into their one-line texts lets a whole record list be checked with a single
// EXPECT_EQ, and a failure shows every line.
std::vector<QString> lines(const std::vector<Record>& recs)
{
    std::vector<QString> out;
    for (const auto& r : recs)
        out.push_back(r.toLine());
    return out;
}

} // namespace

// "13" fills the two-character month, so leaving the field runs its check. The check refuses the
// value, shows the message and keeps the focus. "03" then passes, and the focus moves on to the
// year.
TEST(ScriptedDialog, ValidRefusalKeepsFocusThenOkReadsBothValues)
{
    PeriodDialog p;
    ScriptBackend sb;
    // The `type` step fills the field and tries to leave it. The `call` step runs inside the
    // dialog's loop with the running dialog, so it sees the state right after the step before it.
    sb.type("Mês", "13")
        .call([&](Dialog& d) {
            EXPECT_EQ(d.focused(), p.monthField);
            EXPECT_TRUE(d.lastLeaveRefused());
            // purple on yellow while the field keeps the focus
            EXPECT_EQ(p.monthField->shownFore(), QColor(128, 0, 128));
            EXPECT_EQ(p.monthField->shownBack(), QColor(255, 255, 0));
        })
        .expectFocus("Mês")
        .type("Mês", "03")
        .call([&](Dialog& d) {
            EXPECT_EQ(d.focused(), p.yearField);
            // Once the field has lost the focus it is drawn white again; the purple-on-yellow
            // colours held only while the refused value kept it there.
            EXPECT_EQ(p.monthField->shownBack(), QColor(255, 255, 255));
        })
        .type("ano", "24")
        .press("&Ok");
    // The backend serves the steps only while `use` is alive, so exec() must run inside this
    // scope.
    ScopedBackend use(sb);
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_EQ(p.month, "03");
    EXPECT_EQ(p.year, "24");
    EXPECT_EQ(lines(sb.records()), (std::vector<QString>{R"(dialog "Selecionar Mês/Ano" "")",
                                                         R"(info "Informação" "Mês invalido.")"}));
    // Zero means every step was consumed. A step still pending after the dialog ended would show
    // up here.
    EXPECT_EQ(sb.pendingSteps(), 0u);
}

// With `keys`, typing stops without leaving the field. The check is skipped until Ok forces it,
// and Ok is then refused.
TEST(ScriptedDialog, OkIsRefusedWhileTheFocusedFieldIsInvalid)
{
    PeriodDialog p;
    ScriptBackend sb;
    // "7" does not fill the field: the value is checked only when Ok is pressed.
    sb.keys("Mês", "0").press("Ok").expectFocus("Mês").type("Mês", "7").press("&Ok");
    ScopedBackend use(sb);
    EXPECT_EQ(p.dlg.exec(), IdOk);
    // A single "7" is padded with a blank to the field's two characters.
    EXPECT_EQ(p.month, "7 ");
    // The three records are the dialog's opening, the info message and the refused Ok.
    ASSERT_EQ(sb.records().size(), 3u);
    EXPECT_EQ(sb.records()[1].toLine(), R"(info "Informação" "Mês invalido.")");
    EXPECT_EQ(sb.records()[2].kind, "refused");
}

// Both ways out return IdCancel without running the field's check, even with a half-typed month,
// so no message is shown.
TEST(ScriptedDialog, CancelSkipsValidAndEscEnds)
{
    for (bool useEsc : {false, true}) {
        PeriodDialog p;
        ScriptBackend sb;
        sb.keys("Mês", "9");
        useEsc ? sb.esc() : sb.press("&Cancela");
        ScopedBackend use(sb);
        EXPECT_EQ(p.dlg.exec(), IdCancel);
        EXPECT_EQ(p.validRuns, 0);
        EXPECT_TRUE(sb.messages().empty());
    }
}

// The year field refuses typing (a "refused" record mentioning "type") until a month is in. The
// same typing succeeds after "05".
TEST(ScriptedDialog, WhenDisablesTheFieldUntilItsConditionHolds)
{
    PeriodDialog p;
    ScriptBackend sb;
    sb.type("ano", "24").type("Mês", "05").type("ano", "24").press("&Ok");
    ScopedBackend use(sb);
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_EQ(p.year, "24");
    EXPECT_EQ(sb.records()[1].kind, "refused");
    EXPECT_TRUE(sb.records()[1].text.contains("type"));
}

// A button whose `when` is false refuses the press without running its action. Esc then closes the
// dialog, which would otherwise still be waiting for steps.
TEST(ScriptedDialog, DisabledButtonRefusesThePress)
{
    PeriodDialog p;
    bool ran = false;
    auto& b = p.dlg.button(90, 20, "&Gravar", 50, 17, [&] { ran = true; });
    b.when = [] { return false; };
    ScriptBackend sb;
    // Buttons are found by their label without the '&' accelerator mark, as "Gravar" reaches
    // "&Gravar".
    sb.press("Gravar").esc();
    ScopedBackend use(sb);
    p.dlg.exec();
    EXPECT_FALSE(ran);
    EXPECT_EQ(sb.records().back().kind, "refused");
}

// Three ways a script can fail, each raising ScriptError: a message with no scripted answer, steps
// running out while the dialog is still open, and a press of a button the dialog lacks.
TEST(ScriptedDialog, MissingAnswersAndUnfinishedScriptsFailClearly)
{
    {
        Dialog dlg("Pergunta", 200, 100);
        dlg.button(10, 10, "&Excluir", 50, 17, [] { MsgYesNo("Deseja excluir este registro ?"); });
        ScriptBackend sb;
        sb.press("&Excluir");
        ScopedBackend use(sb);
        try {
            dlg.exec();
            FAIL() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_TRUE(e.message().contains("Deseja excluir este registro ?")) << e.what();
            EXPECT_TRUE(e.message().contains("no scripted answer")) << e.what();
        }
        // The error leaves exec() with the dialog closed, so no running dialog outlives the failed
        // script.
        EXPECT_FALSE(dlg.isRunning());
    }
    {
        PeriodDialog p;
        ScriptBackend sb;
        sb.type("Mês", "01");
        ScopedBackend use(sb);
        // After "01" the script is empty while the dialog still waits, and that is an error rather
        // than a hang.
        EXPECT_THROW(p.dlg.exec(), ScriptError);
    }
    {
        PeriodDialog p;
        ScriptBackend sb;
        sb.press("&Gravar");
        ScopedBackend use(sb);
        // PeriodDialog has no "&Gravar" button here, so the press cannot be served.
        EXPECT_THROW(p.dlg.exec(), ScriptError);
    }
}

// The answers are taken in the order the boxes ask for them. MsgStop takes no answer: the two
// yes/no boxes get yes and no, and the two inputs get a text and a cancel.
TEST(ScriptedDialog, MessageBoxesAreRecordedAndAnswered)
{
    Dialog dlg("Caixas", 200, 100);
    bool yes1 = false, yes2 = true;
    // `yes2` starts true and `cancelled` starts non-empty, so the checks below prove that the
    // answers actually overwrote them.
    std::optional<QString> got, cancelled = QString("x");
    dlg.button(10, 10, "Ir", 50, 17, [&] {
        MsgStop("Registro em Uso Na Rede", "Atenção");
        yes1 = MsgYesNo("Confirma Saida do Programa ?", "Confirmação");
        // With no title given, the yes/no box is recorded under "Selecione".
        yes2 = MsgYesNo("Outra ?");
        got = MsgGet("Procura", "Nome:", "AB");
        cancelled = MsgGet("Procura", "Nome:");
        MsgRun("Aguarde...", "Processando", [] { toneOk(); });
        toneCancel();
        beepLong();
        dlg.end();
    });
    ScriptBackend sb;
    sb.press("Ir").answerYes().answerNo().answer("ACME Ltda").answerCancel()
        .expectMessage("Atenção", "Registro em Uso Na Rede");
    ScopedBackend use(sb);
    // expect-message runs after the dialog ended: nothing consumes it.
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_TRUE(yes1);
    EXPECT_FALSE(yes2);
    EXPECT_EQ(got, QString("ACME Ltda"));
    EXPECT_EQ(cancelled, std::nullopt);
    EXPECT_EQ(lines(sb.records()),
              (std::vector<QString>{
                  R"(dialog "Caixas" "")", R"(stop "Atenção" "Registro em Uso Na Rede")",
                  R"(yesno "Confirmação" "Confirma Saida do Programa ?")", R"(yesno "Selecione" "Outra ?")",
                  R"(input "Procura" "Nome:")", R"(input "Procura" "Nome:")", R"(wait "Processando" "Aguarde...")",
                  R"(tone "" "1000/1 2000/1")", R"(tone "" "2000/1 1000/1")", R"(tone "" "1000/8")"}));
    // Five of the ten records count as messages. The opening of the dialog, the wait box and the
    // three tones are in records() but outside messages().
    EXPECT_EQ(sb.messages().size(), 5u);
}

// An expected message is matched once. The second, identical expectMessage finds nothing left to
// match.
TEST(ScriptedDialog, ExpectStepsCheckMessagesAndValues)
{
    PeriodDialog p;
    ScriptBackend sb;
    sb.type("Mês", "00").expectMessage("Informação", "Mês invalido.").expectValue("Mês", "00")
        .expectMessage("Informação", "Mês invalido.");  // already matched: fails
    ScopedBackend use(sb);
    try {
        p.dlg.exec();
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_TRUE(e.message().contains("no such message")) << e.what();
    }
}

// While the inner dialog runs, the steps after "&Lupa" go to it. Once it ends, the remaining steps
// return to the outer dialog.
TEST(ScriptedDialog, NestedDialogTakesTheFollowingSteps)
{
    // The blanks set the field widths: four characters outside and three inside.
    QString outer = "    ", inner = "   ";
    Dialog dlg("Fora", 300, 200);
    dlg.say(10, 10, "Código:");
    Get& code = dlg.get(10, 60, bind(outer), "@!", 40, 20);
    dlg.button(10, 120, "&Lupa", 20, 20, [&] {
        Dialog look("Dentro", 200, 100);
        look.say(10, 10, "Nome:");
        look.get(10, 50, bind(inner), "", 60, 20);
        look.okButton(40, 50, [&] {
            outer = inner;
            look.end();
        });
        look.exec();
        // Called after the inner exec() has returned, this hands the focus back to the code field.
        // The expectFocus("Código") step checks that.
        dlg.deferFocus(code);
    });
    dlg.okButton(50, 50);
    ScriptBackend sb;
    sb.press("&Lupa").type("Nome", "abc").press("&Ok").expectFocus("Código").expectValue("Código", "ABC").press("&Ok");
    ScopedBackend use(sb);
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(outer, "ABC ");  // the field writes its upper-cased buffer back
    // Record 0 is the outer dialog and record 1 the inner one, opened while the outer one ran.
    EXPECT_EQ(sb.records()[1].toLine(), R"(dialog "Dentro" "")");
}

TEST(EntryField, TypingFollowsThePicture)
{
    struct Case {
        QString picture, initial, typed, buffer;
        bool full;
    };
    const std::vector<Case> cases = {
        {"99", "  ", "1a2", "12", true},               // letters refused in "9"
        {"@!", "    ", "ab", "AB  ", false},           // upper-cased, not full
        {"@R 99.999", "     ", "12345", "12.345", true},   // literals skipped
        {"!XX", "   ", "abc", "Abc", true},
        {"99/99/9999", "          ", "01/03/2024", "01/03/2024", true},  // typed literals taken as read
    };
    for (const auto& c : cases) {
        QString var = c.initial;
        Dialog dlg("t", 100, 100);
        Get& g = dlg.get(0, 0, bind(var), c.picture);
        bool full = false;
        // typeChar is called before `||`, so every character is typed even after the field has
        // reported full. With the operands swapped, typing would stop at the first true.
        for (QChar ch : c.typed)
            full = g.typeChar(ch) || full;
        EXPECT_EQ(g.buffer(), c.buffer) << c.picture.toStdString();
        EXPECT_EQ(g.isFull(), c.full) << c.picture.toStdString();
    }
}

// With picture "@R 99999-9", the stored "000019" is shown as "00001-9": the '-' is shown but not
// stored.
TEST(EntryField, ValueWrittenBackAndEditingKeys)
{
    QString var = "000019";
    Dialog dlg("t", 100, 100);
    Get& g = dlg.get(0, 0, bind(var, 6), "@R 99999-9");
    EXPECT_EQ(g.buffer(), "00001-9");
    g.end();
    g.backspace();           // the last digit
    g.typeChar('7');
    // commit() writes the buffer back without the literal: "00001-7" becomes "000017".
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(var, "000017");
    g.home();
    // Deleting the first '0' of "00001-7" moves "0001" and "7" one place left, past the '-', and
    // leaves a blank at the end.
    g.deleteChar();           // digits move left over the literal
    EXPECT_EQ(g.buffer(), "00017- ");
}

TEST(EntryField, KeepsItsOwnColoursOutsideTheFocus)
{
    QString a = "  ", b = "  ";
    Dialog dlg("t", 100, 100);
    Get& ga = dlg.get(0, 0, bind(a), "99");
    ga.fore = QColor(0, 0, 255);
    ga.back = QColor(200, 200, 200);
    Get& gb = dlg.get(0, 0, bind(b), "99");
    ScriptBackend sb2;
    // The first field holds the focus when the dialog opens, so it shows the focus colours rather
    // than its own.
    sb2.call([&](Dialog& d) {
           EXPECT_EQ(ga.shownFore(), QColor(128, 0, 128));
           ASSERT_TRUE(d.setFocus(gb));
           EXPECT_EQ(ga.shownFore(), QColor(0, 0, 255));
           EXPECT_EQ(ga.shownBack(), QColor(200, 200, 200));
       })
        .esc();
    ScopedBackend use(sb2);
    dlg.exec();
}

TEST(EntryField, NumbersAndDatesTypedWhole)
{
    pemk::base::Money amount;
    pemk::base::Date day;
    Dialog dlg("t", 100, 100);
    dlg.say(0, 0, "Valor:");
    // The "@E" picture reads '.' between thousands and ',' before the cents: "1.234,56" becomes
    // 123456 cents.
    dlg.get(0, 0, bind(amount, 14, 2), "@E 9,999,999.99");
    dlg.say(0, 0, "Data:");
    dlg.get(0, 0, bind(day), "99/99/9999");
    dlg.okButton(0, 0);
    ScriptBackend sb;
    sb.type("Valor", "1.234,56").type("Data", "15/03/2024").press("&Ok");
    ScopedBackend use(sb);
    ASSERT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(amount.cents(), 123456);
    // The date is typed day/month/year and kept as year, month, day.
    EXPECT_EQ(day.dtosText(), "20240315");
}

TEST(EntryField, AmountsAreReadToTheCentAtFullWidth)
{
    pemk::base::Money amount;
    Dialog dlg("t", 100, 100);
    Get& g = dlg.get(0, 0, bind(amount, 19, 2), "@E 9,999,999,999,999,999.99");
    g.setFromText("1.234.567.890.123.456,78");  // N 19.2 at its widest
    ASSERT_TRUE(g.commit());
    // 123456789012345678 is above 2^53, so a double could not hold it exactly. An exact match
    // means the text was read to the cent.
    EXPECT_EQ(amount.cents(), 123456789012345678);
    EXPECT_EQ(g.buffer(), "1.234.567.890.123.456,78");
    g.setFromText("1.2.3,4,5");                  // unreadable: the field keeps its value
    EXPECT_EQ(g.buffer(), "1.234.567.890.123.456,78");
}

TEST(EntryField, NumbersTypedKeyByKeyAreReadWhenLeft)
{
    pemk::base::Money amount = pemk::base::Money::fromCents(99);
    double rate = 0;
    Dialog dlg("t", 100, 100);
    dlg.say(0, 0, "Valor:");
    Get& v = dlg.get(0, 0, bind(amount, 14, 2), "@E 9,999,999.99");
    dlg.say(0, 0, "Taxa:");
    Get& t = dlg.get(0, 0, bind(rate, 6, 2), "999.99");
    // `valid` reads `rate` itself, so the field has already written -2 into `rate` when the check
    // refuses it.
    t.valid = [&] { return rate >= 0; };
    dlg.okButton(0, 0);
    ScriptBackend sb;
    // Leaving the field formats the amount to the picture's 12 characters: "1.234,5" becomes "
    // 1.234,50".
    sb.keys("Valor", "1.234,5")          // the first key clears the shown 0,99
        .call([&](Dialog&) { EXPECT_EQ(v.buffer().trimmed(), "1.234,5"); })
        .tab()
        .expectValue("Valor", "    1.234,50")
        .keys("Taxa", "-2")
        .tab()                             // refused by VALID: shown through the picture, focus kept
        .expectFocus("Taxa")
        .expectValue("Taxa", " -2.00")
        .keys("Taxa", "7")                 // a new first key clears it again
        .call([&](Dialog&) {
            // After one backspace the six-character buffer is all blanks. The letter 'x' is
            // refused by the "999.99" picture.
            t.backspace();
            EXPECT_EQ(t.buffer(), "      ");
            EXPECT_FALSE(t.typeChar('x'));
            t.typeChar('7');
        })
        .press("&Ok");
    ScopedBackend use(sb);
    ASSERT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(amount.cents(), 123450);
    EXPECT_DOUBLE_EQ(rate, 7);
}

TEST(EntryField, InsertKeySwitchesBetweenInsertAndOverwrite)
{
    // Insert mode is process-wide. It is reset here and at the end so no other test starts in
    // insert mode.
    keyboardState() = KeyboardState{};
    QString code = "12345", name = "abcd  ";
    double total = 0;
    Dialog dlg("t", 100, 100);
    dlg.say(0, 0, "Código:");
    Get& c = dlg.get(0, 0, bind(code, 5), "@R 99-999");
    dlg.say(0, 0, "Nome:");
    Get& n = dlg.get(0, 0, bind(name, 6), "@!");
    dlg.say(0, 0, "Total:");
    Get& t = dlg.get(0, 0, bind(total, 6, 0), "999999");
    ScriptBackend sb;
    sb.call([&](Dialog&) {
          // In overwrite mode, '9' replaces the '1' of "12-345".
          c.typeChar('9');                  // overwrite by default
          EXPECT_EQ(c.buffer(), "92-345");
      })
        .key("Ins")
        .call([&](Dialog& d) {
            EXPECT_TRUE(keyboardState().insert);
            // In insert mode, '8' goes in after the '9'. "2345" shifts right past the '-', and the
            // last '5' falls off.
            c.typeChar('8');                // the digits move right over the literal
            EXPECT_EQ(c.buffer(), "98-234");
            ASSERT_TRUE(d.setFocus(n));
            n.setCursor(1);
            n.typeChar('x');
            // "x" goes in at position 1 of "ABCD  " and is upper-cased by "@!" like the rest of
            // the buffer.
            EXPECT_EQ(n.buffer(), "AXBCD ");
            ASSERT_TRUE(d.setFocus(t));
            for (QChar k : QString("15"))
                t.typeChar(k);
            t.setCursor(1);
            t.typeChar('2');
            EXPECT_EQ(t.buffer().trimmed(), "125");
        })
        .key("Ins")
        .call([&](Dialog&) {
            EXPECT_FALSE(keyboardState().insert);
            t.setCursor(0);
            t.typeChar('3');
            // Back in overwrite mode, '3' replaces the '1' of "125".
            EXPECT_EQ(t.buffer().trimmed(), "325");
        })
        .esc();
    ScopedBackend use(sb);
    dlg.exec();
    keyboardState() = KeyboardState{};
}

// Under "@K" the first key clears the field before it is typed. Without it, the key only
// overwrites the first character.
TEST(EntryField, ClearOnFirstKeyPicture)
{
    QString pages = "1-3  ", plain = "1-3  ";
    Dialog dlg("t", 100, 100);
    Get& k = dlg.get(0, 0, bind(pages), "@K XXXXX");
    Get& p = dlg.get(0, 0, bind(plain), "XXXXX");
    k.typeChar('7');
    p.typeChar('7');
    EXPECT_EQ(k.buffer(), "7    ");
    EXPECT_EQ(p.buffer(), "7-3  ");
    k.typeChar('8');                       // only the first key clears
    EXPECT_EQ(k.buffer(), "78   ");
}

// Return in a field moves to the next one. Filling the year moves the focus on to "&Ok" by itself,
// and Return there presses it.
TEST(ScriptedDialog, EnterPressesTheFocusedButtonAndMovesOnFromAField)
{
    PeriodDialog p;
    ScriptBackend sb;
    sb.keys("Mês", "3")
        .key("Return")                     // from a field: on to the next one
        .expectFocus("ano")
        .keys("ano", "24")                 // full: on to "&Ok"
        .expectFocus("&Ok")
        .key("Return");
    ScopedBackend use(sb);
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_EQ(p.month, "3 ");
    EXPECT_EQ(p.year, "24");
}

// With no dialog open, only the wait box is recorded, followed by one "waittext" line under the
// box's title for each setText.
TEST(ScriptedDialog, WaitBoxIsRecordedWithEachTextItsActionSets)
{
    ScriptBackend sb;
    ScopedBackend use(sb);
    QString seen;
    MsgRun("Aguarde...", "Ajuste de Grupos por contas", [&](WaitBox& box) {
        box.setText("Grupo de Conta - 1");
        box.setText("Grupo de Conta - 2");
        seen = box.text();
    });
    EXPECT_EQ(seen, "Grupo de Conta - 2");
    EXPECT_EQ(lines(sb.records()), (std::vector<QString>{R"(wait "Ajuste de Grupos por contas" "Aguarde...")",
                                                         R"(waittext "Ajuste de Grupos por contas" "Grupo de Conta - 1")",
                                                         R"(waittext "Ajuste de Grupos por contas" "Grupo de Conta - 2")"}));
}

// A button that is no tab stop is skipped when the full field moves the focus on. A press by name
// runs its action but leaves the focus in the field.
TEST(ScriptedDialog, AFieldsOwnButtonIsNoTabStop)
{
    QString number = "  ";
    int lookups = 0;
    Dialog dlg("t", 100, 100);
    dlg.say(0, 0, "Empresa:");
    dlg.get(0, 0, bind(number), "99");
    Button& lupa = dlg.button(0, 0, "...", 20, 20, [&] { ++lookups; });
    lupa.setName("Pesquisar");
    lupa.tabStop = false;
    dlg.okButton(0, 0);
    ScriptBackend sb;
    sb.keys("Empresa", "01")                // full: on past the field's button
        .expectFocus("&Ok")
        .focus("Empresa")
        .press("Pesquisar")                 // pressed by a click, the focus stays in the field
        .expectFocus("Empresa")
        .tab()
        .key("Return");
    ScopedBackend use(sb);
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(number, "01");
}
