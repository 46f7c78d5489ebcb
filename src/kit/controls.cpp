/*
 * Carries out the state changes of the dialog controls; the back-ends only show the result. The
 * `bind` functions build a `Binding` whose closures capture the program's variable by reference,
 * so the variable must outlive the get. A `Get` edits `buffer_` through `EntryEdit`'s mask, except
 * that numbers switch to free-form typing (`typing_`) at the first key and are read back by
 * `parseNumber` in `value` and `commit`. The setters of the other controls end with
 * `dialog_.refresh()` so the back-end redraws them.
 */
#include "kit/controls.h"

#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/mainwindow.h"

namespace pemk::kit {

Control::~Control() = default;

void Control::setCaption(const QString& c)
{
    caption_ = c;
    dialog_.refresh();
}

bool Control::isEnabled() const
{
    return !when || when();
}

void Control::setRect(const Rect& r)
{
    // An unchanged rect returns early, so `rectRevision_` is not bumped and the back-end does not
    // move its widget for nothing.
    if (r == rect_)
        return;
    rect_ = r;
    ++rectRevision_;
    dialog_.refresh();
}

void Control::setVisible(bool v)
{
    visible_ = v;
    dialog_.refresh();
}

void Say::setText(const QString& t)
{
    setCaption(t);
}

Binding bind(QString& var, int width)
{
    // The lambdas hold a reference to `var`; reading and writing go straight to the program's
    // variable.
    return Binding{[&var] { return QVariant(var); }, [&var](const QVariant& v) { var = v.toString(); },
                   base::ValueKind::Text, width, 0};
}

Binding bind(double& var, int width, int decimals)
{
    return Binding{[&var] { return QVariant(var); }, [&var](const QVariant& v) { var = v.toDouble(); },
                   base::ValueKind::Number, width, decimals};
}

Binding bind(int& var, int width)
{
    // The int is handed out as a double so the field edits it as a Number; the write truncates
    // toward zero (3.7 gives 3, -3.7 gives -3).
    return Binding{[&var] { return QVariant(static_cast<double>(var)); },
                   [&var](const QVariant& v) { var = static_cast<int>(v.toDouble()); },
                   base::ValueKind::Number, width, 0};
}

Binding bind(base::Money& var, int width, int decimals)
{
    return Binding{[&var] { return QVariant::fromValue(var); },
                   [&var](const QVariant& v) { var = v.value<base::Money>(); },
                   base::ValueKind::Money, width, decimals};
}

Binding bind(base::Date& var)
{
    return Binding{[&var] { return QVariant::fromValue(var); },
                   [&var](const QVariant& v) { var = v.value<base::Date>(); },
                   base::ValueKind::Date, 10, 0};
}

namespace {
int bindingWidth(const Binding& b)
{
    // An explicit width, a non-text kind or a binding without a reader keeps `b.width`; a text
    // field with width 0 takes the variable's length at construction, e.g. "ABC" gives 3.
    if (b.width > 0 || b.kind != base::ValueKind::Text || !b.read)
        return b.width;
    return static_cast<int>(b.read().toString().size());
}
} // namespace

Get::Get(Dialog& d, Rect r, Binding b, const QString& picture)
    : Control(d, Kind::Get, r), binding_(std::move(b)),
      edit_(picture, binding_.kind, bindingWidth(binding_), binding_.decimals)
{
    load();
}

bool Get::hasFocus() const
{
    return dialog_.focused() == this;
}

bool Get::isNumber() const
{
    return edit_.kind() == base::ValueKind::Number || edit_.kind() == base::ValueKind::Money;
}

QVariant Get::parseNumber(const QString& text) const
{
    QString t = text.trimmed();
    // European pictures swap the marks: "1.234,56" loses its dots and its comma becomes a point,
    // giving "1234.56"; otherwise "1,234.56" just loses the comma.
    if (edit_.mask().picture().european) {
        t.remove('.');
        t.replace(',', '.');
    } else {
        t.remove(',');
    }
    // "12 -" is chopped to "12 ", trimmed to "12" and read as "-12".
    if (t.endsWith('-'))  // "5-" as the text road writes negatives
        t = '-' + t.chopped(1).trimmed();
    if (edit_.kind() == base::ValueKind::Money) {
        // Read as written, to the cent (no detour through a double).
        if (t.count('.') > 1)
            return {};
        const auto m = base::Money::parse(t);
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    bool ok = true;
    // A blank number reads as 0 rather than as unreadable.
    const double d = t.isEmpty() ? 0.0 : t.toDouble(&ok);
    if (!ok)
        return {};
    return QVariant(d);
}

void Get::load()
{
    // Without a reader the field shows an empty text value; the caret, selection, typing and
    // `untouched_` flags all start afresh.
    buffer_ = edit_.display(binding_.read ? binding_.read() : QVariant(QString()));
    cursor_ = edit_.firstEditable(0);
    anchor_ = -1;
    typing_ = false;
    untouched_ = true;
}

QVariant Get::value() const
{
    // While typing, the buffer is free text that the mask cannot read, so it goes through
    // `parseNumber`.
    if (isNumber() && typing_)
        return parseNumber(buffer_);
    return edit_.value(buffer_);
}

bool Get::commit()
{
    const QVariant v = value();
    // An unreadable value writes nothing and leaves the buffer as typed, so the user can correct
    // it.
    if (!v.isValid())
        return false;
    if (binding_.write)
        binding_.write(v);
    // A typed number is shown through the picture again once written.
    if (typing_) {
        buffer_ = edit_.display(v);
        cursor_ = edit_.firstEditable(0);
        anchor_ = -1;
        typing_ = false;
    }
    return true;
}

void Get::setFromText(const QString& text)
{
    if (readOnly)
        return;
    if (isNumber()) {
        const QVariant v = parseNumber(text);
        // Unreadable text leaves the buffer as it was and `changed` does not run.
        if (!v.isValid())
            return;
        buffer_ = edit_.display(v);
        typing_ = false;
    } else {
        buffer_ = edit_.display(edit_.value(text));
    }
    cursor_ = edit_.length();
    anchor_ = -1;
    if (changed)
        changed();
}

void Get::pickDate(const base::Date& d)
{
    if (readOnly || edit_.kind() != base::ValueKind::Date)
        return;
    buffer_ = edit_.display(QVariant::fromValue(d));
    cursor_ = edit_.firstEditable(0);
    anchor_ = -1;
    untouched_ = false;
    if (changed)
        changed();
}

void Get::startTyping()
{
    // The shown number becomes editable text (its digits and marks, left-aligned).
    if (typing_)
        return;
    const QString t = buffer_.trimmed();
    // E.g. a buffer of 11 showing "   1,234.50" becomes "1,234.50" padded to 11 with the caret at
    // 8, just after the text.
    buffer_ = t.leftJustified(edit_.length(), ' ', true);
    cursor_ = std::min(static_cast<int>(t.size()), edit_.length());
    typing_ = true;
}

void Get::setCursor(int pos)
{
    anchor_ = -1;
    // While typing a number the caret may sit anywhere up to the length; otherwise it snaps to the
    // first editable position at or after `pos`.
    if (isNumber() && typing_) {
        cursor_ = std::clamp(pos, 0, edit_.length());
        return;
    }
    cursor_ = edit_.firstEditable(std::clamp(pos, 0, static_cast<int>(buffer_.size())));
}

void Get::select(int anchor, int pos)
{
    const int last = static_cast<int>(buffer_.size());
    // The selection ends are only clamped to the buffer, not snapped to editable positions.
    anchor_ = std::clamp(anchor, 0, last);
    cursor_ = std::clamp(pos, 0, last);
}

bool Get::removeSelection()
{
    if (readOnly || !hasSelection())
        return false;
    const int start = selectionStart(), count = selectionLength();
    anchor_ = -1;
    untouched_ = false;
    if (isNumber()) {
        // The rest of the shown number becomes its typed text.
        QString rest = buffer_;
        rest.remove(start, count);
        // Leading blanks are counted so the caret shifts left by them: "  123.45" with 3
        // characters removed from 2 leaves "  .45", which trims to ".45", with the caret at 0.
        qsizetype lead = 0;
        while (lead < rest.size() && rest[lead] == ' ')
            ++lead;
        rest = rest.trimmed();
        buffer_ = rest.leftJustified(edit_.length(), ' ', true);
        cursor_ = std::clamp(start - static_cast<int>(lead), 0, static_cast<int>(rest.size()));
        typing_ = true;
    } else {
        // The editable characters go; the template's literals stay where they are.
        int editable = 0;
        // Only editable positions in the selection count; that many characters are removed at the
        // first editable position from `start`.
        for (int i = start; i < start + count; ++i)
            editable += edit_.isEditable(i) ? 1 : 0;
        const int at = edit_.firstEditable(start);
        for (int i = 0; i < editable; ++i)
            edit_.remove(buffer_, at);
        cursor_ = std::min(at, edit_.length());
    }
    return true;
}

bool Get::typeChar(QChar c) { return typeChar(c, keyboardState().insert); }

bool Get::typeChar(QChar c, bool insert)
{
    if (readOnly)
        return false;
    if (hasSelection()) {
        // The character replaces the selection; a refused one leaves it as it was.
        const QString buffer = buffer_;
        const int cursor = cursor_, anchor = anchor_;
        const bool typing = typing_, untouched = untouched_;
        removeSelection();
        const QString removed = buffer_;
        const int at = cursor_;
        const bool full = typeChar(c, true);
        // An unchanged buffer and caret after the removal means the character was refused.
        if (buffer_ == removed && cursor_ == at) {
            buffer_ = buffer;
            cursor_ = cursor;
            anchor_ = anchor;
            typing_ = typing;
            untouched_ = untouched;
            return false;
        }
        return full;
    }
    if (isNumber()) {
        if (!c.isDigit() && !QStringLiteral("+-.,").contains(c))
            return false;
        if (!typing_) {  // the first key clears the number, as in Clipper
            buffer_ = QString(edit_.length(), ' ');
            cursor_ = 0;
            typing_ = true;
        }
        // A full number refuses further characters.
        if (cursor_ >= edit_.length())
            return false;
        if (insert) {
            buffer_.insert(cursor_, c);
            // Inserting pushes the last character out, keeping the buffer at the picture's length.
            buffer_.truncate(edit_.length());
            ++cursor_;
        } else {
            buffer_[cursor_++] = c;
        }
    } else {
        // "@K": the first key typed into the field clears it.
        if (untouched_ && edit_.mask().picture().clearOnKey) {
            QString cleared = edit_.blank();
            int pos = edit_.firstEditable(0);
            // The clear is built on a copy, so a refused first key leaves the old value shown.
            if (!edit_.type(cleared, pos, c))
                return false;
            buffer_ = cleared;
            cursor_ = pos;
        } else if (!edit_.type(buffer_, cursor_, c, insert)) {
            return false;
        }
    }
    untouched_ = false;
    if (changed)
        changed();
    // The caller uses this to move on by itself when `autoSkip` is on.
    return isFull();
}

void Get::backspace()
{
    if (readOnly)
        return;
    // Removing a selection counts as the whole backspace.
    if (removeSelection()) {
        if (changed)
            changed();
        return;
    }
    untouched_ = false;
    if (isNumber()) {
        startTyping();
        if (cursor_ > 0) {
            // The character before the caret goes and a blank is appended, so the buffer keeps its
            // length.
            buffer_.remove(--cursor_, 1);
            buffer_ += ' ';
        }
    } else {
        edit_.backspace(buffer_, cursor_);
    }
    if (changed)
        changed();
}

void Get::deleteChar()
{
    if (readOnly)
        return;
    if (removeSelection()) {
        if (changed)
            changed();
        return;
    }
    untouched_ = false;
    if (isNumber()) {
        startTyping();
        if (cursor_ < buffer_.size()) {
            buffer_.remove(cursor_, 1);
            buffer_ += ' ';
        }
    } else {
        edit_.remove(buffer_, cursor_);
    }
    if (changed)
        changed();
}

void Get::clear()
{
    if (readOnly)
        return;
    anchor_ = -1;
    if (isNumber()) {
        // A blank buffer in typing mode reads back as 0 through `parseNumber`.
        buffer_ = QString(edit_.length(), ' ');
        cursor_ = 0;
        typing_ = true;
        return;
    }
    buffer_ = edit_.blank();
    cursor_ = edit_.firstEditable(0);
}

int Get::textEnd() const
{
    // After the last character that is not blank, as Clipper's End key does.
    int last = static_cast<int>(buffer_.size()) - 1;
    // Outside typing, the template's literals at the end are skipped as well, so End lands just
    // after the last character that is not blank.
    while (last >= 0 && (buffer_[last] == ' ' || (!typing_ && !edit_.isEditable(last))))
        --last;
    return last + 1;
}

void Get::clickAt(int pos)
{
    end();
    // The caret goes no further than `textEnd`, e.g. an empty field puts it at 0 wherever the
    // click fell; `setCursor` then snaps it to an editable position.
    setCursor(std::min(pos, cursor_));
}

void Combo::setItems(const QStringList& items, int current)
{
    items_ = items;
    // An empty list gives -1; otherwise `current` is clamped, e.g. 3 items and 7 give 2.
    // `onChange` does not run here.
    current_ = items.isEmpty() ? -1 : std::clamp(current, 0, static_cast<int>(items.size()) - 1);
    dialog_.refresh();
}

void Combo::choose(int index)
{
    // Out-of-range indices and the current one are ignored, so `onChange` runs only on a real
    // change; `bound` runs first, so the handler sees the variable already updated.
    if (index < 0 || index >= items_.size() || index == current_)
        return;
    current_ = index;
    if (bound)
        bound(index);
    if (onChange)
        onChange(index);
    dialog_.refresh();
}

bool Combo::choose(const QString& text)
{
    // The first item whose caption matches is chosen.
    for (int i = 0; i < items_.size(); ++i)
        if (sameCaption(items_[i], text)) {
            choose(i);
            return true;
        }
    return false;
}

void Radio::choose(int index)
{
    if (index < 0 || index >= items_.size() || index == current_)
        return;
    current_ = index;
    if (onChange)
        onChange(index);
    dialog_.refresh();
}

bool Radio::choose(const QString& text)
{
    for (int i = 0; i < items_.size(); ++i)
        if (sameCaption(items_[i], text)) {
            choose(i);
            return true;
        }
    return false;
}

void Check::setChecked(bool on)
{
    if (var_ == on)
        return;
    // The write goes to the program's bool through the stored reference.
    var_ = on;
    if (onChange)
        onChange(on);
    dialog_.refresh();
}

void Meter::setTotal(int t)
{
    // A negative total counts as 0, and the position is pulled down to stay within it.
    total_ = std::max(t, 0);
    position_ = std::min(position_, total_);
    dialog_.refresh();
}

void Meter::set(int pos)
{
    position_ = std::clamp(pos, 0, total_);
    dialog_.refresh();
}

} // namespace pemk::kit
