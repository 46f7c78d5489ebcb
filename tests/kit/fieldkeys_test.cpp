// Every editing key of an entry field changes the field's buffer, in both
// back-ends: the text stored is always the text shown.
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

} // namespace
