#include "kit/browse.h"

#include "kit/backend.h"
#include "kit/dialog.h"

namespace pemk::kit {

RowSource::~RowSource() = default;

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
    columns_.push_back(Column{header, width, align});
    return *this;
}

int Browse::columnIndex(const QString& header) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameCaption(columns_[i].header, header))
            return static_cast<int>(i);
    return -1;
}

void Browse::pick(int row)
{
    if (row < 0 || row >= source_.rowCount())
        return;
    const bool moved = row != source_.currentRow();
    source_.goTo(row);
    if (moved && onChange)
        onChange();
    dialog_.refresh();
}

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
    if (order < 0 || order >= source_.orders().size())
        return;
    source_.setOrder(order);
    if (onOrder)
        onOrder(order);
    refreshRows();
}

bool Browse::editCell(int column, const QString& text)
{
    const int row = source_.currentRow();
    if (!isEnabled() || !source_.canEdit(column) || row < 0 || row >= source_.rowCount())
        return false;
    QString t = text;
    if (validEdit && !validEdit(row, column, t))
        return false;
    const bool ok = source_.setCell(row, column, t);
    refreshRows();
    return ok;
}

void Browse::refreshRows()
{
    ++revision_;
    dialog_.refresh();
}

} // namespace pemk::kit
