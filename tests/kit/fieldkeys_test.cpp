// Every editing key of an entry field changes the field's buffer, in both
// back-ends: the text stored is always the text shown.
#include "base/date.h"
#include "base/money.h"
#include "base/picture.h"
#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/mainwindow.h"
#include "kit/scripted.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

struct KeyCase {
    const char* key;   // as a script names it
    QString initial;   // the field's value when the dialog opens
    QString typed;     // typed first, from the field's start
    QString expected;  // shown and stored after the key
};

// The complement field of the entry dialog: 40 characters, upper case.
const KeyCase kCases[] = {
    {"Ctrl+K", "VENDA A VISTA NF 123", "pagto luz", "PAGTO LUZ"},
    {"Ctrl+Backspace", "PAGAMENTO CONFORME", "pagamento conforme", "PAGAMENTO"},
    {"Ctrl+Del", "VENDA A VISTA NF 123", "venda ", "VENDA VISTA NF 123"},
    {"Ctrl+U", "VENDA A VISTA NF 123", "pagto", ""},
    {"Ctrl+V", "VENDA A VISTA NF 123", "", "LUZDA A VISTA NF 123"},
    {"Shift+Ins", "VENDA A VISTA NF 123", "pagto ", "PAGTO LUZISTA NF 123"},
    {"Ctrl+Z", "VENDA A VISTA NF 123", "pagto luz", "PAGTO LUZISTA NF 123"},
    {"Ctrl+Y", "VENDA A VISTA NF 123", "pagto luz", "PAGTO LUZISTA NF 123"},
    {"Ctrl+Shift+Z", "VENDA A VISTA NF 123", "pagto luz", "PAGTO LUZISTA NF 123"},
    {"Ctrl+X", "VENDA A VISTA NF 123", "pagto luz", "PAGTO LUZISTA NF 123"},  // nothing selected
};

struct Shown {
    QString shown, stored;
};

class FieldKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboardState().insert = false;
        QGuiApplication::clipboard()->setText("luz");
    }
    void TearDown() override { setBackend(nullptr); }
};

TEST_F(FieldKeys, ScriptedShownIsStored)
{
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.key);
        QString var = c.initial.leftJustified(40);
        Shown out;
        ScriptBackend script;
        ScopedBackend use(script);
        Dialog dlg("Lançamento", 400, 100);
        dlg.say(10, 10, "Complemento");
        Get& g = dlg.get(10, 100, bind(var), "@!", 280, 20);
        g.setName("Complemento");
        dlg.okButton(50, 100, [&] { dlg.end(IdOk); });
        if (c.typed.isEmpty())
            script.focus("Complemento");
        else
            script.keys("Complemento", c.typed);
        script.key(c.key).call([&](Dialog&) {
            out.shown = g.buffer();
            ASSERT_TRUE(g.commit());
            out.stored = var;
        });
        script.esc();
        dlg.exec();
        EXPECT_EQ(out.shown.trimmed(), c.expected);
        EXPECT_EQ(out.stored.trimmed(), c.expected);
        EXPECT_EQ(out.shown, out.stored);
    }
}

TEST_F(FieldKeys, QtShownIsStored)
{
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.key);
        int key = 0;
        Qt::KeyboardModifiers mods;
        ASSERT_TRUE(parseKeyName(c.key, key, mods));
        setBackend(nullptr);
        QString var = c.initial.leftJustified(40);
        Shown out;
        Dialog dlg("Lançamento", 400, 100);
        dlg.say(10, 10, "Complemento");
        Get& g = dlg.get(10, 100, bind(var), "@!", 280, 20);
        dlg.okButton(50, 100, [&] { dlg.end(IdOk); });
        dlg.onInit = [&] {
            auto* le = qobject_cast<QLineEdit*>(g.widget);
            ASSERT_TRUE(le);
            ASSERT_TRUE(QTest::qWaitForWindowActive(le->window()));
            QTest::keyClicks(le, c.typed);
            QTest::keyClick(le, Qt::Key(key), mods);
            out.shown = le->text();
            ASSERT_TRUE(g.commit());
            out.stored = var;
            dlg.end(IdCancel);
        };
        dlg.exec();
        EXPECT_EQ(out.shown.trimmed(), c.expected);
        EXPECT_EQ(out.stored.trimmed(), c.expected);
        EXPECT_EQ(out.shown, out.stored);
    }
}

// A change the line edit makes by itself (a drop) is typed into the buffer
// through the picture: upper case, and stored as shown.
TEST_F(FieldKeys, QtTextTheWidgetChangesIsRetyped)
{
    setBackend(nullptr);
    QString var = QString("VENDA").leftJustified(40);
    Shown out;
    Dialog dlg("Lançamento", 400, 100);
    Get& g = dlg.get(10, 100, bind(var), "@!", 280, 20);
    dlg.okButton(50, 100, [&] { dlg.end(IdOk); });
    dlg.onInit = [&] {
        auto* le = qobject_cast<QLineEdit*>(g.widget);
        ASSERT_TRUE(le);
        le->setText("agua e luz");
        emit le->textEdited(le->text());
        out.shown = le->text();
        ASSERT_TRUE(g.commit());
        out.stored = var;
        dlg.end(IdCancel);
    };
    dlg.exec();
    EXPECT_EQ(out.shown.trimmed(), "AGUA E LUZ");
    EXPECT_EQ(out.shown, out.stored);
}

// Selecting as in any line edit: Ctrl+A, Shift with the caret keys; typing
// over a selection, Backspace and Delete on it. Steps in angle brackets are
// keys, the others typed text. Overwrite mode, so that a selection typed
// over shows the characters after it moving up.
struct SelectCase {
    const char* what;
    QStringList steps;
    QString expected;  // shown and stored
};

const SelectCase kSelectCases[] = {
    {"select all, typed over", {"<Ctrl+A>", "luz"}, "LUZ"},
    {"Shift+Home from the end, Delete", {"<End>", "<Shift+Home>", "<Del>"}, ""},
    {"Shift+Left, Backspace", {"<End>", "<Shift+Left>", "<Shift+Left>", "<Shift+Left>", "<Shift+Left>",
                               "<Shift+Left>", "<Backspace>"}, "VENDA A"},
    {"Shift+Right typed over", {"<Shift+Right>", "<Shift+Right>", "x"}, "XNDA A VISTA"},
    {"Shift+End typed over", {"<Right>", "<Right>", "<Right>", "<Right>", "<Right>", "<Right>", "<Shift+End>",
                              "prazo"}, "VENDA PRAZO"},
    {"Left ends a selection at its start", {"<Ctrl+A>", "<Left>", "p"}, "PENDA A VISTA"},
    {"a word back selected, Delete", {"<End>", "<Ctrl+Shift+Left>", "<Del>"}, "VENDA A"},
    {"cut", {"<Home>", "<Shift+End>", "<Ctrl+X>"}, ""},
    {"paste over a selection, a tab made a blank", {"<Ctrl+A>", "<Ctrl+V>"}, "PAGTO LUZ"},
    {"paste without a selection follows overwrite mode", {"<Home>", "<Ctrl+V>"}, "PAGTO LUZISTA"},
};

// A date keeps its slashes: the selection's digits go, typing refills them.
const SelectCase kDateCases[] = {
    {"select all, typed over", {"<Ctrl+A>", "01042024"}, "01/04/2024"},
    {"select all, Delete", {"<Ctrl+A>", "<Del>"}, "  /  /    "},
};

QString keyName(const QString& step)
{
    return step.startsWith('<') ? step.mid(1, step.size() - 2) : QString();
}

// The steps typed into a line edit as a user's keys.
void typeSteps(QLineEdit* le, const QStringList& steps)
{
    for (const QString& step : steps) {
        if (keyName(step).isEmpty()) {
            QTest::keyClicks(le, step);
            continue;
        }
        int key = 0;
        Qt::KeyboardModifiers mods;
        ASSERT_TRUE(parseKeyName(keyName(step), key, mods)) << step.toStdString();
        QTest::keyClick(le, Qt::Key(key), mods);
    }
}

TEST_F(FieldKeys, SelectionScriptedAndQt)
{
    QGuiApplication::clipboard()->setText("pagto\tluz");
    for (bool qt : {false, true}) {
        for (const SelectCase& c : kSelectCases) {
            SCOPED_TRACE(std::string(qt ? "Qt: " : "scripted: ") + c.what);
            QGuiApplication::clipboard()->setText("pagto\tluz");
            QString var = QString("VENDA A VISTA").leftJustified(20);
            Shown out;
            Dialog dlg("Lançamento", 400, 100);
            Get& g = dlg.get(10, 100, bind(var), "@!", 280, 20);
            g.setName("Complemento");
            dlg.okButton(50, 100, [&] { dlg.end(IdOk); });
            const auto finish = [&] {
                ASSERT_TRUE(g.commit());
                out.stored = var;
            };
            ScriptBackend script;
            if (qt) {
                setBackend(nullptr);
                dlg.onInit = [&] {
                    auto* le = qobject_cast<QLineEdit*>(g.widget);
                    ASSERT_TRUE(le);
                    ASSERT_TRUE(QTest::qWaitForWindowActive(le->window()));
                    typeSteps(le, c.steps);
                    out.shown = le->text();
                    // The line edit shows the field's selection and caret.
                    EXPECT_EQ(le->selectedText(), g.selectedText());
                    EXPECT_EQ(le->cursorPosition(), g.cursor());
                    finish();
                    dlg.end(IdCancel);
                };
            } else {
                setBackend(&script);
                script.focus("Complemento");
                for (const QString& step : c.steps) {
                    if (keyName(step).isEmpty())
                        script.keys("Complemento", step);
                    else
                        script.key(keyName(step));
                }
                script.call([&](Dialog&) {
                    out.shown = g.buffer();
                    finish();
                });
                script.esc();
            }
            dlg.exec();
            setBackend(nullptr);
            EXPECT_EQ(out.shown.trimmed(), c.expected);
            EXPECT_EQ(out.stored.trimmed(), c.expected);
            EXPECT_EQ(out.shown, out.stored);
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pagto\tluz");
}

TEST_F(FieldKeys, QtSelectionInADateAndAnAmount)
{
    setBackend(nullptr);
    const auto run = [](Dialog& dlg, Get& g, const QStringList& steps) {
        QString shown;
        dlg.onInit = [&] {
            auto* le = qobject_cast<QLineEdit*>(g.widget);
            ASSERT_TRUE(le);
            ASSERT_TRUE(QTest::qWaitForWindowActive(le->window()));
            typeSteps(le, steps);
            // Shown as the field holds it, then read as a value.
            EXPECT_EQ(le->text(), g.buffer());
            ASSERT_TRUE(g.commit());
            shown = g.buffer();
            dlg.end(IdCancel);
        };
        dlg.exec();
        return shown;
    };
    for (const SelectCase& c : kDateCases) {
        SCOPED_TRACE(c.what);
        pemk::base::Date day(2024, 3, 15);
        Dialog dlg("Período", 400, 100);
        Get& g = dlg.get(10, 100, bind(day), "", 100, 20);
        g.autoSkip = false;
        const QString shown = run(dlg, g, c.steps);
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(day.isNull() ? QString("  /  /    ") : day.dtoc(), c.expected);
    }
    // An amount selected whole and typed over, or deleted.
    const std::pair<QStringList, qint64> amounts[] = {
        {{"<Ctrl+A>", "75,5"}, 7550},
        {{"<End>", "<Shift+Home>", "<Del>"}, 0},
        {{"<End>", "<Shift+Left>", "<Shift+Left>", "<Shift+Left>", "<Backspace>", ",4"}, 120040},
    };
    for (const auto& [steps, cents] : amounts) {
        SCOPED_TRACE(steps.join(' ').toStdString());
        pemk::base::Money amount = pemk::base::Money::fromCents(120000);
        Dialog dlg("Lançamento", 400, 100);
        Get& g = dlg.get(10, 100, bind(amount), "@E 99,999,999.99", 120, 20);
        const QString shown = run(dlg, g, steps);
        EXPECT_EQ(amount.cents(), cents);
        EXPECT_EQ(shown, pemk::base::transform(amount, u"@E 99,999,999.99"));
    }
}

} // namespace
