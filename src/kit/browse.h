#pragma once
// The browse: a list over a row source, with columns, an optional order
// selector, optional in-cell editing and optional column totals.
#include "kit/controls.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace pemk::kit {

// What a browse lists. Rows are numbered from 0 in the order in force.
class RowSource {
public:
    virtual ~RowSource();
    virtual int rowCount() const = 0;
    virtual int currentRow() const = 0;
    virtual void goTo(int row) = 0;
    virtual QString cell(int row, int column) const = 0;

    // Orders offered by the order selector (captions); empty: no selector.
    virtual QStringList orders() const { return {}; }
    virtual int currentOrder() const { return 0; }
    virtual void setOrder(int) {}

    // In-cell editing: whether a column may be edited, and the write of a
    // checked text; false when the write failed (the source says why).
    virtual bool canEdit(int) const { return false; }
    virtual bool setCell(int, int, const QString&) { return false; }

    // A total shown under a column, when the source keeps one.
    virtual std::optional<QString> total(int) const { return std::nullopt; }
};

// A row source over rows held in memory.
class ListSource : public RowSource {
public:
    explicit ListSource(std::vector<QStringList> rows = {}) : rows_(std::move(rows)) {}
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    int currentRow() const override { return current_; }
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    bool canEdit(int column) const override { return editable.contains(column); }
    bool setCell(int row, int column, const QString& text) override;
    std::vector<QStringList>& rows() { return rows_; }
    QList<int> editable;

private:
    std::vector<QStringList> rows_;
    int current_ = 0;
};

// Colours of one cell: text and background, and the same while its row (or
// the cell, with a cell cursor) is the current one. Invalid: the browse's.
struct CellColours {
    QColor fore, back, selectedFore, selectedBack;
};

struct Column {
    QString header;
    int width = 0;                      // pixels; 0: from the header
    Qt::Alignment align = Qt::AlignLeft;
    // The column takes the room the others leave, so that all of them fit the browse's
    // width (its text cut where it is longer).
    bool stretch = false;

    // In-cell editing of this column (see Browse::editCell). The picture the
    // editor takes ("@!" upper-cases; a template of 9s takes digits) and its
    // length in characters (0: the template's, or no limit).
    QString picture;
    int editWidth = 0;
    // WHEN of the column's cells: editable while this returns true for the
    // row (unset: the source's canEdit).
    std::function<bool(int row)> editWhen;
    // VALID of a confirmed edit: may show a message and change the text;
    // false refuses the edit (nothing is saved).
    std::function<bool(QString& text)> valid;
    // The save of a confirmed edit, in place of the source's setCell;
    // button: true when the cell's button was pressed instead of typing.
    std::function<void(const QString& text, bool button)> save;
    // The cell shows a button while edited (a lookup beside the text).
    bool button = false;
    // Per-cell colours (unset: the browse's).
    std::function<CellColours(int row)> colours;
};

class Browse : public Control {
public:
    Browse(Dialog& d, Rect r, RowSource& source);
    bool takesFocus() const override { return true; }

    RowSource& source() const { return source_; }
    Browse& addColumn(const QString& header, int width = 0, Qt::Alignment align = Qt::AlignLeft);
    const std::vector<Column>& columns() const { return columns_; }
    Column& column(int i) { return columns_.at(static_cast<size_t>(i)); }
    // By header; "#n" names the n-th column (from 1) where headers repeat.
    int columnIndex(const QString& header) const;  // -1 when none

    int currentRow() const { return source_.currentRow(); }
    // Moves to a row (runs onChange).
    void pick(int row);
    // Moves to the first row whose cell in column holds text (trimmed, case
    // ignored); false when none.
    bool pick(int column, const QString& text);
    // Double click / Enter on the current row.
    void activate();
    void setOrder(int order);

    // In-cell edit of the current row: VALID-like check first (may show a
    // message), then the source's write. False when refused.
    // With a column's save, the save runs in place of the source's write;
    // with a cell cursor the cursor then moves to the next editable cell
    // (after the line's last one, to the next line's first; on the last
    // line it stays).
    bool editCell(int column, const QString& text);
    std::function<bool(int row, int column, QString& text)> validEdit;
    // Whether a cell of the current row (or of row) may be edited now.
    bool canEditCell(int row, int column) const;
    // The text an edit of the cell starts from.
    QString editText(int row, int column) const;
    // The text typed into a cell as its picture and length take it.
    QString takeTyped(int column, const QString& typed) const;
    // The cell's button (a column with a button): its save runs with the
    // cell's text and the button flag, then the cursor moves on as after an
    // edit. False when the cell cannot be edited or has no button.
    bool pressCellButton(int column);

    // A cell cursor: one cell is current (not only the row), edits move it.
    bool cellCursor = false;
    int currentColumn() const { return column_; }
    void setCurrentColumn(int column);

    // A right click on a column's header, at a point of the screen in
    // pixels; runs onHeaderMenu when set (false without one).
    bool headerMenu(int column, int screenRow = 0, int screenCol = 0);
    std::function<void(int column, int screenRow, int screenCol)> onHeaderMenu;

    std::function<void()> onChange;   // current row changed
    std::function<void()> onActivate; // double click or Enter
    std::function<void(int)> onOrder; // order selector changed
    bool showTotals = false;

    // Look of the rows: text and background (invalid: the default), the
    // highlighted row (always the whole row), and the lines between rows
    // and columns.
    QColor fore, back;
    QColor selectedFore, selectedBack;
    bool gridLines = true;
    // Colours of each row, by its position in the order in force (unset, or a colour
    // left invalid: the ones above); a column's own colours go first.
    std::function<CellColours(int row)> rowColours;

    // The source's rows changed: the back-end shows them again.
    void refreshRows();
    int revision() const { return revision_; }

private:
    void afterEdit(int rowEdited);

    RowSource& source_;
    std::vector<Column> columns_;
    int revision_ = 0;
    int column_ = 0;
};

} // namespace pemk::kit
