// The browse and the main window under the Qt back-end (offscreen).
#include "kit/dialog.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "kit/scripted.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QEnterEvent>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pemk::kit;

TEST(QtBrowse, SelectionMovesTheSourceAndCellsEditThroughTheCheck)
{
    setBackend(nullptr);
    ListSource src({{"01", "BETA"}, {"02", "ALFA"}, {"03", "GAMA"}});
    src.editable = {1};
    Dialog dlg("Lista", 400, 300);
    Browse& b = dlg.browse(10, 10, 300, 200, src);
    b.addColumn("Código", 60).addColumn("Nome", 150);
    int checks = 0;
    b.validEdit = [&](int, int, QString& t) {
        ++checks;
        t = t.toUpper();
        return !t.isEmpty();
    };
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(b.widget);
        ASSERT_TRUE(tv);
        EXPECT_EQ(tv->model()->rowCount(), 3);
        EXPECT_EQ(tv->model()->headerData(1, Qt::Horizontal).toString(), "Nome");
        tv->setCurrentIndex(tv->model()->index(2, 0));
        EXPECT_EQ(src.currentRow(), 2);
        EXPECT_FALSE(tv->model()->setData(tv->model()->index(1, 0), "x"));  // code column: not editable
        EXPECT_TRUE(tv->model()->setData(tv->model()->index(1, 1), "delta"));
        EXPECT_FALSE(tv->model()->setData(tv->model()->index(0, 1), ""));  // refused by the check
        EXPECT_EQ(src.currentRow(), 0);
        // The program moves the row: the view follows.
        b.pick(1);
        EXPECT_EQ(tv->currentIndex().row(), 1);
        dlg.end();
    };
    dlg.exec();
    EXPECT_EQ(src.cell(1, 1), "DELTA");
    EXPECT_EQ(src.cell(0, 1), "BETA");
    EXPECT_EQ(checks, 2);
}

TEST(QtMainWindow, MenusAndButtonsRunTheirActions)
{
    setBackend(nullptr);
    QStringList ran;
    MainWindow win("Pemk - Sistema Contabil");
    MenuItem& m = win.menu().submenu("&Manutenção");
    m.add("&Históricos", [&] { ran << "menu"; });
    win.addButton("Digitação", "", "Lançamentos", [&] { ran << "button"; });
    win.setMessage("Acesse");
    later(0, [&] {
        auto* mw = qobject_cast<QMainWindow*>(static_cast<QObject*>(win.native));
        ASSERT_TRUE(mw);
        EXPECT_EQ(mw->windowTitle(), "Pemk - Sistema Contabil");
        // Shown maximized: it covers the screen's working area even where no
        // window manager maximizes it.
        ASSERT_TRUE(mw->screen());
        EXPECT_EQ(mw->geometry().size(), mw->screen()->availableGeometry().size());
        const auto menus = mw->menuBar()->findChildren<QMenu*>();
        ASSERT_FALSE(menus.isEmpty());
        for (QAction* a : menus.front()->actions())
            if (a->text() == "&Históricos")
                a->trigger();
        for (auto* tb : mw->findChildren<QToolButton*>())
            if (tb->text() == "Digitação")
                tb->click();
        win.close();
    });
    win.exec();
    EXPECT_EQ(ran, (QStringList{"menu", "button"}));
}

// Two buttons of one caption: a click (or Enter on the focused one) runs the button
// clicked; a script presses them by name, and a caption they share is an error.
TEST(QtDialog, ButtonsOfOneCaptionEachRunTheirOwnAction)
{
    QStringList ran;
    const auto make = [&](Dialog& dlg) {
        Button& first = dlg.button(10, 10, "&Restaurar", 60, 17, [&] { ran << "mes"; });
        first.setName("Restaurar Mês");
        Button& second = dlg.button(10, 80, "&Restaurar", 60, 17, [&] { ran << "copia"; });
        second.setName("Restaurar Cópia");
        dlg.button(10, 150, "Sair", 50, 17, [&] { dlg.end(); });
        return std::pair<Button*, Button*>{&first, &second};
    };
    setBackend(nullptr);
    {
        Dialog dlg("Restaurar", 250, 60);
        const auto [first, second] = make(dlg);
        dlg.onInit = [&, second = second, first = first] {
            QTest::mouseClick(static_cast<QWidget*>(second->widget), Qt::LeftButton);
            QTest::mouseClick(static_cast<QWidget*>(first->widget), Qt::LeftButton);
            static_cast<QWidget*>(second->widget)->setFocus();
            QTest::keyClick(static_cast<QWidget*>(second->widget), Qt::Key_Return);
            dlg.end();
        };
        dlg.exec();
    }
    EXPECT_EQ(ran, (QStringList{"copia", "mes", "copia"}));

    ran.clear();
    ScriptBackend sb(parseScript("press \"Restaurar Cópia\"\npress \"Restaurar Mês\"\npress \"&Restaurar\"\n"));
    ScopedBackend use(sb);
    Dialog dlg("Restaurar", 250, 60);
    make(dlg);
    EXPECT_THROW(
        {
            try {
                dlg.exec();
            } catch (const ScriptError& e) {
                EXPECT_TRUE(QString(e.what()).contains("two buttons of the dialog have this caption")) << e.what();
                throw;
            }
        },
        ScriptError);
    EXPECT_EQ(ran, (QStringList{"copia", "mes"}));
}

TEST(QtDialog, AnExceptionInAnActionLeavesEveryLoopAndReachesTheCaller)
{
    setBackend(nullptr);
    struct Quit {
        int code;
    };
    Dialog outer("Fora", 200, 100);
    Button& open = outer.button(10, 10, "Abrir", 50, 17, [&] {
        Dialog inner("Dentro", 200, 100);
        Button& stop = inner.button(10, 10, "Sair", 50, 17, [] { throw Quit{7}; });
        inner.onInit = [&] { QTest::mouseClick(static_cast<QWidget*>(stop.widget), Qt::LeftButton); };
        inner.exec();
        ADD_FAILURE() << "the inner dialog returned";
    });
    outer.onInit = [&] { QTest::mouseClick(static_cast<QWidget*>(open.widget), Qt::LeftButton); };
    try {
        outer.exec();
        FAIL() << "no exception";
    } catch (const Quit& q) {
        EXPECT_EQ(q.code, 7);
    }
    EXPECT_FALSE(outer.isRunning());
}

// Hovering a bar button puts its message-bar text in the message bar;
// leaving it brings the bar's own text back.
TEST(QtMainWindow, BarButtonHoverShowsItsTextInTheMessageBar)
{
    setBackend(nullptr);
    MainWindow win("Pemk");
    win.addButton("Plano", "", "Plano de Contas", [] {}, "Cadastro de Plano de Contas");
    win.setMessage("Acesse");
    later(0, [&] {
        auto* mw = qobject_cast<QMainWindow*>(static_cast<QObject*>(win.native));
        ASSERT_TRUE(mw);
        QToolButton* plano = nullptr;
        for (auto* tb : mw->findChildren<QToolButton*>())
            if (tb->text() == "Plano")
                plano = tb;
        ASSERT_TRUE(plano);
        const QPointF at(5, 5);
        QEnterEvent enter(at, at, plano->mapToGlobal(at));
        QCoreApplication::sendEvent(plano, &enter);
        EXPECT_EQ(mw->statusBar()->currentMessage(), "Cadastro de Plano de Contas");
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(plano, &leave);
        EXPECT_EQ(mw->statusBar()->currentMessage(), "");
        win.close();
    });
    win.exec();
}

// A screen opens one dialog after another, each closed by "&Ok" (the entry screen keying
// entries): every one opens where the first one did, over the screen that opens them, even
// on a display whose window manager tells the active window only some time after a window
// has closed (run again on an X display of its own, kit_x11_without_window_manager).
TEST(QtDialog, DialogsOpenedOneAfterAnotherOpenWhereTheFirstDid)
{
    setBackend(nullptr);
    std::vector<std::string> places;  // "x,y" of each one's top left corner
    Dialog screen("Lançamentos", 700, 450);
    screen.button(10, 10, "&Digitação", 60, 17, [&] {
        for (int i = 0; i < 4; ++i) {
            Dialog entry("Digitação", 485, 270);
            Button& ok = entry.button(240, 200, "&Ok", 50, 17, [&] { entry.end(IdOk); });
            entry.onInit = [&] {
                auto* w = static_cast<QWidget*>(entry.native);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
                places.push_back(std::to_string(w->geometry().x()) + "," + std::to_string(w->geometry().y()));
                QTest::mouseClick(static_cast<QWidget*>(ok.widget), Qt::LeftButton);
            };
            EXPECT_EQ(entry.exec(), IdOk);
        }
        screen.end();
    });
    screen.onInit = [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(static_cast<QWidget*>(screen.native)));
        QTest::mouseClick(static_cast<QWidget*>(screen.findAs<Button>("&Digitação")->widget), Qt::LeftButton);
    };
    screen.exec();
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places, std::vector<std::string>(4, places[0]));
}
