// A browse with a cell cursor under the Qt back-end: typing edits the cell,
// Enter saves it and moves on, colours per cell, the header's right click.
#include "kit/backend.h"
#include "kit/dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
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
