#pragma once
// What a browse shows as the Qt back-end draws it: the text typed into a cell editor,
// the column captions.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace pemk::test {

// What is wrong with the cell editor in focus in `view`: "" when the caret and the whole
// typed text lie inside the part of the cell in sight, left of its look-up button; else
// what lies outside. In a cell wider than the view, a text longer than the part in sight
// needs only its caret there.
inline QString cellEditorOutOfSight(QAbstractItemView& view)
{
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QWidget* vp = view.viewport();
    if (!editor || editor->parentWidget() != vp)
        return QStringLiteral("no cell editor in focus");
    editor->repaint();  // a line edit scrolls its text to the caret as it paints
    const QRect cell = view.visualRect(view.currentIndex());
    QRect shown = cell & vp->rect();
    for (auto* button : editor->findChildren<QToolButton*>())
        if (button->isVisible())
            shown.setRight(std::min(shown.right(), editor->mapTo(vp, button->geometry().topLeft()).x() - 1));
    // The line edit's cursor rectangle reaches a few pixels either side of the caret.
    const int caret = editor->mapTo(vp, editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()).x();
    const QFontMetrics fm = editor->fontMetrics();
    const QString text = editor->text();
    const int start = caret - fm.horizontalAdvance(text.left(editor->cursorPosition()));
    const int end = start + fm.horizontalAdvance(text);
    const auto where = [&] {
        return QStringLiteral("\"%1\" from %2 to %3, caret at %4, cell shown from %5 to %6")
            .arg(text).arg(start).arg(end).arg(caret).arg(shown.left()).arg(shown.right());
    };
    if (caret < shown.left() || caret > shown.right())
        return QStringLiteral("caret out of sight: ") + where();
    const bool wholeTextFits = cell.width() <= vp->width() || end - start < shown.width();
    if (wholeTextFits && (start < shown.left() || end > shown.right()))
        return QStringLiteral("text out of sight: ") + where();
    return {};
}

// Whether the caption of a column is drawn (dark pixels, a few pixels in from its edges)
// in the part of its header the browse shows.
inline bool captionInSight(const QTableView& view, int column)
{
    QHeaderView* header = view.horizontalHeader();
    const QImage shot = header->grab().toImage();
    const int left = std::max(header->sectionViewportPosition(column), 0) + 4;
    const int right = std::min(header->sectionViewportPosition(column) + header->sectionSize(column), header->width()) - 4;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = left; x < right; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

} // namespace pemk::test
