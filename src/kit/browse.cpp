/*
 * Implements the table control over a RowSource: a list-backed source, and a Browse that moves the
 * source's current row and edits its cells. Typed text passes through the column's picture
 * (upper-casing, numeric filtering, width) and then through the control-wide and column checks,
 * before the column's save hook or the source's setCell takes it. In cell-cursor mode, afterEdit
 * moves the cursor to the next editable cell or line. Every change bumps a revision and asks the
 * owning dialog to refresh.
 */
#include "kit/browse.h"

#include "kit/backend.h"
#include "kit/dialog.h"

namespace pemk::kit {

RowSource::~RowSource() = default;

// Out-of-range rows are clamped, not refused. With 3 rows, goTo(5) lands on row 2 and goTo(-1) on
// row 0, and an empty list stays at 0.
void ListSource::goTo(int row)
{
    if (rows_.empty())
        current_ = 0;
    else
        current_ = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
}

QString ListSource::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= rows_[row].size())
        return {};
    return rows_[row][column];
}

bool ListSource::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= rows_[row].size())
        return false;
    rows_[row][column] = text;
    return true;
}

Browse::Browse(Dialog& d, Rect r, RowSource& source) : Control(d, Kind::Browse, r), source_(source) {}

Browse& Browse::addColumn(const QString& header, int width, Qt::Alignment align)
{
    Column c;
    c.header = header;
    c.width = width;
    c.align = align;
    columns_.push_back(std::move(c));
    return *this;
}

// "#n" picks a column by 1-based position, so "#2" gives index 1. An out-of-range or non-numeric
// "#" falls back to the caption search.
int Browse::columnIndex(const QString& header) const
{
    if (header.startsWith(u'#')) {
        bool ok = false;
        const int n = header.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= static_cast<int>(columns_.size()))
            return n - 1;
    }
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameCaption(columns_[i].header, header))
            return static_cast<int>(i);
    return -1;
}

void Browse::pick(int row)
{
    if (row < 0 || row >= source_.rowCount())
        return;
    // onChange fires only when the current row actually moves, but the dialog is refreshed either
    // way.
    const bool moved = row != source_.currentRow();
    source_.goTo(row);
    if (moved && onChange)
        onChange();
    dialog_.refresh();
}

// The first row whose cell matches after trimming, ignoring case, wins; any later duplicates are
// never reached.
bool Browse::pick(int column, const QString& text)
{
    const QString want = text.trimmed();
    for (int r = 0; r < source_.rowCount(); ++r)
        if (source_.cell(r, column).trimmed().compare(want, Qt::CaseInsensitive) == 0) {
            pick(r);
            return true;
        }
    return false;
}

void Browse::activate()
{
    if (onActivate)
        onActivate();
    dialog_.refresh();
}

void Browse::setOrder(int order)
{
    // An order outside the source's list is ignored and no hook runs.
    if (order < 0 || order >= source_.orders().size())
        return;
    source_.setOrder(order);
    if (onOrder)
        onOrder(order);
    refreshRows();
}

namespace {

// A picture's function letters ("@E!" -> "E!") and its template.
void splitPicture(const QString& picture, QString& functions, QString& tmpl)
{
    // Example: "@E! 999,99" gives the functions "E!" and the template "999,99"; "@E!" alone gives
    // an empty template.
    functions.clear();
    tmpl = picture;
    if (picture.startsWith(u'@')) {
        const int sp = picture.indexOf(u' ');
        functions = sp < 0 ? picture.mid(1) : picture.mid(1, sp - 1);
        tmpl = sp < 0 ? QString() : picture.mid(sp + 1);
    }
}

// Only templates made of '9', ',' and '.' count as numeric, so "999,99" does and "XX9" does not.
bool numericTemplate(const QString& tmpl)
{
    if (tmpl.isEmpty())
        return false;
    for (QChar c : tmpl)
        if (c != u'9' && c != u',' && c != u'.')
            return false;
    return true;
}

} // namespace

bool Browse::canEditCell(int row, int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0 || row >= source_.rowCount())
        return false;
    const Column& c = columns_[column];
    // A column's editWhen hook overrides the source's per-column permission for every row.
    return c.editWhen ? c.editWhen(row) : source_.canEdit(column);
}

QString Browse::editText(int row, int column) const { return source_.cell(row, column); }

// Example: a template "999,99" with no editWidth has a width of 6, so the typed "12a34567" is
// filtered to "1234567" and then cut to "123456".
QString Browse::takeTyped(int column, const QString& typed) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return typed;
    const Column& c = columns_[column];
    QString functions, tmpl;
    splitPicture(c.picture, functions, tmpl);
    QString t = typed;
    if (functions.contains(u'!'))
        t = t.toUpper();
    if (numericTemplate(tmpl)) {
        QString kept;
        for (QChar ch : t)
            if (ch.isDigit() || ch == u',' || ch == u'.' || ch == u'-' || ch == u' ')
                kept += ch;
        t = kept;
    }
    const int width = c.editWidth > 0 ? c.editWidth : static_cast<int>(tmpl.size());
    if (width > 0 && t.size() > width)
        t.truncate(width);
    return t;
}

void Browse::setCurrentColumn(int column)
{
    if (column >= 0 && column < static_cast<int>(columns_.size()) && column != column_) {
        column_ = column;
        dialog_.refresh();
    }
}

bool Browse::editCell(int column, const QString& text)
{
    const int row = source_.currentRow();
    if (!isEnabled() || row < 0 || row >= source_.rowCount() || !canEditCell(row, column))
        return false;
    if (cellCursor)
        column_ = column;
    // The text is shaped by the picture first, then checked by the control-wide validEdit and the
    // column's valid. Either check can refuse it before anything is saved, and then afterEdit does
    // not run.
    QString t = takeTyped(column, text);
    if (validEdit && !validEdit(row, column, t))
        return false;
    const Column& c = columns_[column];
    if (c.valid && !c.valid(t))
        return false;
    bool ok = true;
    // When a save hook is set, the edit counts as accepted, because the hook reports no result.
    if (c.save)
        c.save(t, false);
    else
        ok = source_.setCell(row, column, t);
    afterEdit(row);
    return ok;
}

// A cell button reuses the save hook, passing the cell's current text and true so the hook can
// tell a press from a typed edit.
bool Browse::pressCellButton(int column)
{
    const int row = source_.currentRow();
    if (!isEnabled() || row < 0 || row >= source_.rowCount() || !canEditCell(row, column))
        return false;
    const Column& c = columns_[column];
    if (!c.button || !c.save)
        return false;
    if (cellCursor)
        column_ = column;
    c.save(source_.cell(row, column), true);
    afterEdit(row);
    return true;
}

// In cell-cursor mode the cursor moves to the next editable cell on the right. Past the last one,
// it moves to the first editable cell of the next line and fires onChange. On the last line it
// stays put.
void Browse::afterEdit(int rowEdited)
{
    if (cellCursor) {
        const int cols = static_cast<int>(columns_.size());
        const int row = source_.currentRow();
        const auto firstEditable = [&](int r) {
            for (int i = 0; i < cols; ++i)
                if (canEditCell(r, i))
                    return i;
            return -1;
        };
        if (row != rowEdited) {
            // The save moved the cursor to another line (an append): its first cell.
            if (const int f = firstEditable(row); f >= 0)
                column_ = f;
        } else {
            int next = -1;
            for (int i = column_ + 1; i < cols && next < 0; ++i)
                if (canEditCell(row, i))
                    next = i;
            if (next >= 0) {
                column_ = next;
            } else if (row + 1 < source_.rowCount()) {
                source_.goTo(row + 1);
                if (const int f = firstEditable(row + 1); f >= 0)
                    column_ = f;
                if (onChange)
                    onChange();
            }
        }
    }
    refreshRows();
}

bool Browse::headerMenu(int column, int screenRow, int screenCol)
{
    if (!onHeaderMenu || column < 0 || column >= static_cast<int>(columns_.size()))
        return false;
    onHeaderMenu(column, screenRow, screenCol);
    refreshRows();
    return true;
}

void Browse::refreshRows()
{
    // The revision number changes on every row refresh, so the view can tell that the rows must be
    // redrawn even when the current row is the same.
    ++revision_;
    dialog_.refresh();
}

} // namespace pemk::kit
