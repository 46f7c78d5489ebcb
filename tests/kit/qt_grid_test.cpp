// A browse with a cell cursor under the Qt back-end: typing edits the cell,
// Enter saves it and moves on, colours per cell, the header's right click.
#include "kit/backend.h"
#include "kit/dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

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

// Where a cell's editor opens, its caret and the typed text stay inside the
// grid's visible area: also in a column wider than the grid, in the middle or
// last, typed to its full length.
TEST(QtGrid, TheEditorsCaretStaysInsideTheVisibleGrid)
{
    setBackend(nullptr);
    ListSource rows(std::vector<QStringList>{{"", "", "", ""}, {"", "", "", ""}});
    Dialog dlg("Planilha", 400, 300);
    Browse& b = dlg.browse(0, 0, 300, 200, rows);
    b.cellCursor = true;
    b.addColumn("Código", 60).addColumn("Nota", 500).addColumn("Valor", 80).addColumn("Complemento", 850);
    const QString pictures[] = {"@E 999", "@!", "@E 999,999.99", "@!"};
    const int widths[] = {3, 97, 9, 97};
    for (int c = 0; c < 4; ++c) {
        b.column(c).picture = pictures[c];
        b.column(c).editWidth = widths[c];
        b.column(c).editWhen = [](int) { return true; };
        b.column(c).save = [&rows, c](const QString& t, bool) { rows.setCell(rows.currentRow(), c, t); };
    }
    const QString typed[] = {"123", QString(97, u'N'), "1500", QString(97, u'C')};
    rows.goTo(0);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(b.widget);
        ASSERT_TRUE(tv);
        ASSERT_TRUE(QTest::qWaitForWindowActive(tv->window()));
        QWidget* vp = tv->viewport();
        // The caret of the focused editor, in the grid's visible area.
        const auto caretInside = [&](const char* when, int column) {
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(editor) << when << " column " << column;
            editor->repaint();  // a line edit scrolls its text to the caret as it paints
            // (The line edit's cursor rectangle reaches a few pixels either side of the caret.)
            const QPoint seen = editor->mapTo(vp, editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
            EXPECT_TRUE(vp->rect().contains(seen)) << when << " column " << column << ": caret at " << seen.x()
                                                   << ", grid " << vp->width() << " wide";
        };
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(b.currentColumn(), c);
            QTest::keyClick(tv, typed[c][0].toLatin1());  // opens the editor
            caretInside("first key", c);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(editor);
            QTest::keyClicks(editor, typed[c].mid(1));
            caretInside("typed in full", c);
            QTest::keyClick(editor, Qt::Key_Home);
            caretInside("back at the start", c);
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rows.cell(0, c).isEmpty(); }));
        }
        EXPECT_EQ(rows.cell(0, 3), QString(97, u'C'));
        // Scrolled away from the current cell, a key brings its start back.
        EXPECT_EQ(rows.currentRow(), 1);
        tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->maximum());
        QTest::keyClick(tv, '7');
        caretInside("after a scroll", 0);
        dlg.end();
    };
    dlg.exec();
}
