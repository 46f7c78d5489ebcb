// A browse with a cell cursor under the Qt back-end: typing edits the cell,
// Enter saves it and moves on, colours per cell, the header's right click.
#include "kit/backend.h"
#include "kit/dialog.h"
#include "support/browselook.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk::kit;

TEST(QtGrid, TypingEditsTheCellAndEnterSavesAndMovesOn)
{
    setBackend(nullptr);
    ListSource rows(std::vector<QStringList>{{"", "", ""}, {"", "", ""}});
    rows.editable = {1, 2};
    Dialog dlg("Planilha", 400, 300);
    Browse& b = dlg.browse(0, 0, 380, 200, rows);
    b.cellCursor = true;
    b.addColumn("Código").addColumn("Valor").addColumn("Nota");
    std::vector<QString> saves;
    b.column(0).picture = "@E 999";
    b.column(0).editWhen = [](int) { return true; };
    b.column(0).save = [&](const QString& t, bool) {
        saves.push_back(t);
        rows.setCell(rows.currentRow(), 0, t);
    };
    b.column(1).editWhen = [&](int r) { return !rows.cell(r, 0).isEmpty(); };
    b.column(2).picture = "@!";
    b.column(2).editWhen = [](int) { return true; };
    b.column(2).colours = [](int) { return CellColours{QColor(255, 0, 0), QColor(0, 255, 0), {}, {}}; };
    std::vector<int> headerClicks;
    b.onHeaderMenu = [&](int column, int, int) { headerClicks.push_back(column); };
    rows.goTo(0);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(b.widget);
        ASSERT_TRUE(tv);
        ASSERT_TRUE(QTest::qWaitForWindowActive(tv->window()));
        EXPECT_FALSE(tv->model()->flags(tv->model()->index(0, 1)) & Qt::ItemIsEditable);  // no code yet
        EXPECT_EQ(tv->model()->data(tv->model()->index(0, 2), Qt::ForegroundRole).value<QBrush>().color(),
                  QColor(255, 0, 0));
        QTest::keyClick(tv, '1');  // the first key opens the editor
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, "2a45");  // digits only, three of them
        EXPECT_EQ(editor->text(), "124");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(30);
        EXPECT_EQ(saves, std::vector<QString>{"124"});
        EXPECT_EQ(b.currentColumn(), 1);
        EXPECT_EQ(tv->currentIndex().column(), 1);
        EXPECT_TRUE(tv->model()->flags(tv->model()->index(0, 1)) & Qt::ItemIsEditable);
        // The header's right click.
        QHeaderView* h = tv->horizontalHeader();
        emit h->customContextMenuRequested(QPoint(h->sectionViewportPosition(2) + 5, 5));
        EXPECT_EQ(headerClicks, std::vector<int>{2});
        dlg.end();
    };
    dlg.exec();
}

// Where a cell's editor opens, its caret and the typed text stay inside the part of the
// cell in sight, left of its look-up button: in a narrow column with a button, in
// columns wider than the grid (in the middle or last, typed to their full length).
TEST(QtGrid, TheEditorsTextAndCaretStayInsideTheCellInSight)
{
    setBackend(nullptr);
    struct Case {
        const char* header;
        int width;
        const char* picture;
        int editWidth;
        bool button;
        QString typed;
    };
    const Case cases[] = {
        {"Código", 60, "@E 999", 3, false, "123"},
        {"His", 43, "@E 999", 3, true, "001"},
        {"Conta", 76, "@E 999999", 6, true, "000043"},
        {"Nota", 500, "@!", 97, false, QString(97, u'N')},
        {"Valor", 80, "@E 999,999.99", 9, false, "99.999,99"},
        {"Complemento", 850, "@!", 97, false, QString(97, u'C')},
    };
    const int n = static_cast<int>(std::size(cases));
    ListSource rows(std::vector<QStringList>(2, QStringList(n, QString())));
    Dialog dlg("Planilha", 400, 300);
    Browse& b = dlg.browse(0, 0, 300, 200, rows);
    b.cellCursor = true;
    for (int c = 0; c < n; ++c) {
        b.addColumn(cases[c].header, cases[c].width);
        b.column(c).picture = cases[c].picture;
        b.column(c).editWidth = cases[c].editWidth;
        b.column(c).button = cases[c].button;
        b.column(c).editWhen = [](int) { return true; };
        b.column(c).save = [&rows, c](const QString& t, bool) { rows.setCell(rows.currentRow(), c, t); };
    }
    rows.goTo(0);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(b.widget);
        ASSERT_TRUE(tv);
        ASSERT_TRUE(QTest::qWaitForWindowActive(tv->window()));
        for (int c = 0; c < n; ++c) {
            SCOPED_TRACE(cases[c].header);
            ASSERT_EQ(b.currentColumn(), c);
            QTest::keyClick(tv, cases[c].typed[0].toLatin1());  // opens the editor
            EXPECT_EQ(pemk::test::cellEditorOutOfSight(*tv), QString()) << "first key";
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(editor);
            QTest::keyClicks(editor, cases[c].typed.mid(1));
            EXPECT_EQ(editor->text(), cases[c].typed);
            EXPECT_EQ(pemk::test::cellEditorOutOfSight(*tv), QString()) << "typed in full";
            QTest::keyClick(editor, Qt::Key_Home);
            EXPECT_EQ(pemk::test::cellEditorOutOfSight(*tv), QString()) << "back at the start";
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rows.cell(0, c).isEmpty(); }));
        }
        EXPECT_EQ(rows.cell(0, n - 1), QString(97, u'C'));
        // Scrolled away from the current cell, a key brings its start back.
        EXPECT_EQ(rows.currentRow(), 1);
        tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->maximum());
        QTest::keyClick(tv, '7');
        EXPECT_EQ(pemk::test::cellEditorOutOfSight(*tv), QString()) << "after a scroll";
        dlg.end();
    };
    dlg.exec();
}

// A source that stands on no row after a save (the line under the cursor gone): the view
// keeps no current cell, so that the keys typed next open no editor on another row; a row
// picked takes what is typed again.
TEST(QtGrid, ASourceOnNoRowLeavesNoCellToTypeInto)
{
    setBackend(nullptr);
    struct Rows : ListSource {
        using ListSource::ListSource;
        bool none = false;
        int currentRow() const override { return none ? -1 : ListSource::currentRow(); }
        void goTo(int row) override
        {
            none = false;
            ListSource::goTo(row);
        }
    } rows(std::vector<QStringList>{{"", ""}, {"", ""}});
    Dialog dlg("Planilha", 400, 300);
    Browse& b = dlg.browse(0, 0, 380, 200, rows);
    b.cellCursor = true;
    b.addColumn("Nota").addColumn("Outra");
    std::vector<QString> saves;
    for (int c : {0, 1}) {
        b.column(c).editWhen = [](int) { return true; };
        b.column(c).save = [&](const QString& t, bool) {
            saves.push_back(t);
            rows.none = saves.size() == 1;  // the first save loses its row
        };
    }
    rows.goTo(1);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(b.widget);
        ASSERT_TRUE(tv);
        ASSERT_TRUE(QTest::qWaitForWindowActive(tv->window()));
        QTest::keyClick(tv, 'A');
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saves.size() == 1; }));
        QTest::qWait(30);
        EXPECT_FALSE(tv->currentIndex().isValid());
        QTest::keyClick(tv, 'B');
        EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "an editor opened";
        QTest::qWait(30);
        EXPECT_EQ(saves.size(), 1u);
        // The user picks a row: typing edits it.
        tv->setCurrentIndex(tv->model()->index(0, 0));
        EXPECT_EQ(rows.currentRow(), 0);
        QTest::keyClick(tv, 'C');
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return saves.size() == 2; }));
        EXPECT_EQ(saves.back(), "C");
        dlg.end();
    };
    dlg.exec();
}
