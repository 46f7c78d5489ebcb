// Pop-up dialogs: the dialog's key hook, background clicks, the frameless
// look at a fixed place, per-control fonts and outlines, the message bar's
// keyboard indicators and the built-in bitmaps, in both back-ends.
#include "kit/dialog.h"
#include "kit/layoutfit.h"
#include "kit/mainwindow.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

// A small pop-up: a month line that the arrows change, a button, and a
// background click that closes it.
struct Popup {
    Dialog dlg{QString(), 200, 120};
    int month = 1;
    QStringList keys;
    Say* line = nullptr;
    Button* button = nullptr;
    Shape* ring = nullptr;
    int pressed = 0;

    Popup()
    {
        dlg.frameless = true;
        dlg.setPosition(198, 323);
        dlg.opacity = 200;
        dlg.background = QColor(202, 228, 255);
        line = &dlg.say(10, 10, [this] { return QString("Mês %1").arg(month); }, 120, 16);
        line->setName("Linha");
        line->font = Font{"Courier New", 15, true};
        line->fore = QColor(255, 255, 255);
        line->back = QColor(0, 0, 255);
        button = &dlg.button(40, 10, "07", 20, 16, [this] { ++pressed; });
        button->styled = false;
        button->flat = true;
        button->fore = QColor(255, 0, 0);
        button->font = Font{"Courier New", 13, false};
        ring = &dlg.ellipse(35, 5, 30, 26);
        dlg.onKey = [this](int key, Qt::KeyboardModifiers mods) {
            keys << QKeySequence(QKeyCombination(mods, Qt::Key(key))).toString();
            if (key == Qt::Key_Up)
                ++month;
            else if (key == Qt::Key_Down)
                --month;
            else
                return false;
            return true;
        };
        dlg.onBackgroundClick = [this] { dlg.end(IdCancel); };
    }
};

} // namespace

TEST(PopupScripted, KeysGoToTheHookFirstThenToTheDialog)
{
    ScriptBackend script(parseScript("key Up\nkey Up\nkey Down\nexpect-value Linha \"Mês 2\"\n"
                                     "key F8\nkey Shift+Tab\nkey Esc\n"));
    ScopedBackend scoped(script);
    Popup p;
    EXPECT_EQ(p.dlg.exec(), IdCancel);
    EXPECT_EQ(p.keys, (QStringList{"Up", "Up", "Down", "F8", "Shift+Tab", "Esc"}));
    EXPECT_EQ(script.pendingSteps(), 0u);
    // F8 was taken by nobody; Shift+Tab moved the focus (the only button).
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].toLine(), "refused \"\" \"line 5: key \\\"F8\\\"\"");
}

TEST(PopupScripted, BackgroundClickClosesOnlyWhereTheDialogTakesIt)
{
    {
        ScriptBackend script;
        ScopedBackend scoped(script);
        Popup p;
        script.press("07").clickBackground();
        EXPECT_EQ(p.dlg.exec(), IdCancel);
        EXPECT_EQ(p.pressed, 1);
        EXPECT_EQ(script.pendingSteps(), 0u);
    }
    {
        ScriptBackend script;
        ScopedBackend scoped(script);
        Dialog plain("Comum", 100, 100);
        script.clickBackground().esc();
        plain.exec();
        ASSERT_EQ(script.records().size(), 2u);
        EXPECT_EQ(script.records()[1].kind, "refused");
    }
}

TEST(PopupScripted, ScriptSyntaxOfKeysAndClicks)
{
    const auto steps = parseScript("key Right\nkey \"Shift+Tab\"\nclick-background\n");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].op, Step::Op::Key);
    EXPECT_EQ(steps[2].op, Step::Op::ClickBackground);
    for (const char* bad : {"key Sideways\n", "key\n", "click-background now\n"})
        EXPECT_THROW(parseScript(bad), ScriptError) << bad;
}

TEST(PopupQt, FramelessTranslucentAtItsPlaceWithHookAndBackgroundClick)
{
    setBackend(nullptr);
    Popup p;
    bool ran = false;
    p.dlg.onInit = [&] {
        ran = true;
        auto* label = qobject_cast<QLabel*>(p.line->widget);
        auto* pb = qobject_cast<QPushButton*>(p.button->widget);
        ASSERT_TRUE(label && pb && p.ring->widget);
        QWidget* win = label->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        EXPECT_TRUE(win->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(win->pos(), QPoint(323, 198));
        EXPECT_NEAR(win->windowOpacity(), 200.0 / 255.0, 0.01);

        // Own fonts and colours; Courier New shows as Liberation Mono.
        EXPECT_EQ(label->font().family(), "Liberation Mono");
        EXPECT_EQ(label->font().pixelSize(), 15);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 0, 255));
        EXPECT_EQ(pb->font().pixelSize(), 13);
        EXPECT_FALSE(pb->font().bold());
        EXPECT_TRUE(pb->styleSheet().contains("#ff0000"));

        // Arrows reach the hook once each, wherever the focus is.
        // A key the hook leaves goes its way without coming back to the hook.
        QTest::keyClick(win->windowHandle(), Qt::Key_Up);
        QTest::keyClick(win->windowHandle(), Qt::Key_Up);
        QTest::keyClick(win->windowHandle(), Qt::Key_F8);
        EXPECT_EQ(p.keys, (QStringList{"Up", "Up", "F8"}));
        EXPECT_EQ(label->text(), "Mês 3");

        // A font change and a move are shown at the next refresh.
        p.button->font = Font{"Courier New", 15, true};
        p.ring->setRect(Rect{60, 40, 30, 26});
        EXPECT_TRUE(pb->font().bold());
        // Places mapped to the font shown.
        const QPointF k = unitScale(p.dlg, QApplication::font());
        const QRect ring = p.ring->widget->geometry();
        EXPECT_EQ(ring, QRect(qRound(40 * k.x()), qRound(60 * k.y()), qRound(30 * k.x()), qRound(26 * k.y())));
        EXPECT_TRUE(p.ring->widget->testAttribute(Qt::WA_TransparentForMouseEvents));

        // The ring is drawn in blue over the dialog's light blue.
        const QImage img = win->grab().toImage();
        const QPoint edge(ring.left() + 1, ring.center().y()), middle = ring.center();
        EXPECT_EQ(img.pixelColor(edge).blue(), 255);
        EXPECT_LT(img.pixelColor(edge).red(), 150);
        EXPECT_EQ(img.pixelColor(middle), QColor(202, 228, 255));

        // A click on the button is the button's; one on the background closes.
        QTest::mouseClick(pb, Qt::LeftButton);
        EXPECT_EQ(p.pressed, 1);
        EXPECT_TRUE(p.dlg.isRunning());
        QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(150, 100));
        if (p.dlg.isRunning()) {
            ADD_FAILURE() << "the background click did not close the pop-up";
            p.dlg.end(IdOk);
        }
    };
    EXPECT_EQ(p.dlg.exec(), IdCancel);
    EXPECT_TRUE(ran);
}

TEST(PopupQt, MessageBarShowsCapsNumAndInsert)
{
    setBackend(nullptr);
    keyboardState() = KeyboardState{};
    MainWindow win("Pemk");
    win.showClock = false;
    bool ran = false;
    pemk::kit::backend().defer(0, [&] {
        ran = true;
        auto* view = qobject_cast<QMainWindow*>(QApplication::activeWindow());
        if (!view)
            view = static_cast<QMainWindow*>(win.native);
        QLabel *caps = nullptr, *num = nullptr, *ins = nullptr;
        for (QLabel* l : view->statusBar()->findChildren<QLabel*>()) {
            if (l->text() == "Caps") caps = l;
            if (l->text() == "Num") num = l;
            if (l->text() == "Ins") ins = l;
        }
        ASSERT_TRUE(caps && num && ins);
        EXPECT_FALSE(view->windowIcon().isNull());  // the program's icon, built in
        EXPECT_FALSE(caps->isEnabled());
        EXPECT_FALSE(ins->isEnabled());
        QTest::keyClick(view->windowHandle(), Qt::Key_Insert);
        QTest::keyClick(view->windowHandle(), Qt::Key_CapsLock);
        EXPECT_TRUE(ins->isEnabled());
        EXPECT_TRUE(caps->isEnabled());
        EXPECT_FALSE(num->isEnabled());
        QTest::keyClick(view->windowHandle(), Qt::Key_Insert);
        EXPECT_FALSE(ins->isEnabled());
        EXPECT_TRUE(keyboardState().capsLock);
        win.close();
    });
    win.exec();
    EXPECT_TRUE(ran);
    keyboardState() = KeyboardState{};
}

TEST(KitBitmaps, EveryNameTheScreensUseIsBuiltInWhateverItsCase)
{
    const char* names[] = {
        "RES_OK", "RES_CANCELA", "RES_SAIDA", "RES_saida", "RES_LUPA", "RES_lupa2", "RES_SELETOR",
        "RES_Abertura", "ABERTURA1", "RES_ALTERAR", "RES_EXCLUIR", "RES_IMPRIMIR", "RES_INCLUIR",
        "RES_PESQUISA", "RES_VISUALIZ", "PRINT", "PEMK", "RES_lotes", "RES_plano", "RES_historic",
        "RES_gerames", "RES_restmes", "RES_encontas", "RES_finalano", "RES_restano", "RES_bkpsalv",
        "RES_bkprest", "RES_balct", "RES_diario", "RES_razao", "RES_sinco", "RES_sped", "RES_fcont",
        "RES_trocaemp", "RES_calc", "RES_cale", "RES_UTIL", "RES_EXCINTERVALO", "res_ok", "Res_Abertura"};
    for (const char* n : names)
        EXPECT_FALSE(kitBitmap(n).isNull()) << n;
    EXPECT_EQ(kitBitmap("RES_SELETOR").size(), QSize(800, 600));
    // A picture file missing from the bitmap folder: the kit's own of that name.
    EXPECT_EQ(kitBitmap("/nowhere/bitmaps/ESQUERDA.BMP").size(), QSize(29, 26));
    // The grid screen's picture read from the data root: without the file a
    // drawn one of its own, not the "+" of the other buttons.
    const QImage receita = kitBitmap("/nowhere/receita").toImage();
    ASSERT_FALSE(receita.isNull());
    EXPECT_NE(receita, kitBitmap("RES_INCLUIR").toImage());
    EXPECT_TRUE(kitBitmap("RES_NAOEXISTE").isNull());
    EXPECT_TRUE(kitBitmap("").isNull());
}
