// After a look-up closes, the keyboard is back in the field that opened it:
// what the user types next goes there, whether the look-up came from its key
// or from its magnifier button, and with or without a window manager (the
// X11 run of this test starts a bare X server).
#include "kit/backend.h"
#include "kit/dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

// Keys as the user types them: to the window that has the keyboard.
bool typeToFocus(std::initializer_list<Qt::Key> keys)
{
    for (Qt::Key k : keys) {
        QWindow* w = QGuiApplication::focusWindow();
        if (!w)
            return false;
        QTest::keyClick(w, k);
    }
    return true;
}

QWindow* windowOf(const Control& c) { return c.widget ? c.widget->window()->windowHandle() : nullptr; }

// The window of the control has the keyboard, and the control has Qt's focus.
bool keyboardAt(const Control& c)
{
    return QTest::qWaitFor([&] {
        return c.widget && QGuiApplication::focusWindow() == windowOf(c) && QApplication::focusWidget() == c.widget;
    }, 5000);
}

TEST(LookupFocus, TypingGoesOnInTheFieldThatOpenedIt)
{
    setBackend(nullptr);
    QString day = "05", code = QString(6, ' ');
    Dialog dlg("LANÇAMENTOS DO MES:03/24  - Digitação", 485, 270);
    dlg.get(45, 90, bind(day, 2), "99", 25, 16).setName("Dia");
    Get& debit = dlg.get(70, 90, bind(code, 6), "999999", 60, 16);
    int lookups = 0;
    bool lookupHadKeyboard = true;
    // The look-up: closed by the user with Esc.
    const auto lookup = [&] {
        ++lookups;
        Dialog pick("Consulta de Plano de Contas", 300, 200);
        Button& sair = pick.button(140, 100, "Sai&r", 50, 17, [&] { pick.end(IdCancel); });
        pick.onInit = [&] {
            QWidget* window = sair.widget->window();
            const bool active =
                QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000);
            lookupHadKeyboard = lookupHadKeyboard && active;
            if (active)
                typeToFocus({Qt::Key_Escape});
            else
                pick.end(IdCancel);
        };
        pick.exec();
    };
    Button& lupa = dlg.button(70, 155, QString(), 18, 16, lookup);
    lupa.tabStop = false;
    dlg.onKey = [&](int key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_F2)
            return false;
        lookup();
        return true;
    };
    QString afterKey, afterButton;
    bool atStart = false, afterKeyAt = false, afterButtonAt = false;
    dlg.onInit = [&] {
        dlg.setFocus(debit);
        atStart = QTest::qWaitForWindowActive(debit.widget->window()) && keyboardAt(debit);
        if (atStart && typeToFocus({Qt::Key_F2})) {
            afterKeyAt = keyboardAt(debit);
            if (afterKeyAt && typeToFocus({Qt::Key_4, Qt::Key_3}))
                afterKey = debit.buffer();
        }
        QTest::mouseClick(lupa.widget, Qt::LeftButton);
        afterButtonAt = keyboardAt(debit);
        if (afterButtonAt && typeToFocus({Qt::Key_1}))
            afterButton = debit.buffer();
        dlg.end(IdCancel);
    };
    dlg.exec();
    ASSERT_TRUE(atStart) << "the dialog never had the keyboard";
    EXPECT_EQ(lookups, 2);
    EXPECT_TRUE(lookupHadKeyboard);
    EXPECT_TRUE(afterKeyAt) << "the keyboard did not come back after F2's look-up";
    EXPECT_EQ(afterKey, "43    ");
    EXPECT_TRUE(afterButtonAt) << "the keyboard did not come back after the magnifier's look-up";
    EXPECT_EQ(afterButton, "431   ");
}

} // namespace
