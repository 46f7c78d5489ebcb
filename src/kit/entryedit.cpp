#include "kit/entryedit.h"

namespace pemk::kit {

EntryEdit::EntryEdit(const QString& picture, base::ValueKind kind, int width, int decimals)
    : picture_(picture), mask_(picture, kind, width, decimals)
{
}

int EntryEdit::firstEditable(int pos) const
{
    pos = std::max(pos, 0);
    while (pos < length() && !isEditable(pos))
        ++pos;
    return pos;
}

QString EntryEdit::blank() const
{
    QString b;
    for (int i = 0; i < length(); ++i)
        b += isEditable(i) ? QChar(' ') : mask_.maskAt(i);
    return b;
}

bool EntryEdit::type(QString& buffer, int& pos, QChar c, bool insert) const
{
    if (buffer.size() < length())
        buffer = buffer.leftJustified(length());
    const bool numeric = kind() == base::ValueKind::Number || kind() == base::ValueKind::Money;
    // The decimal mark in a number: the integer part is set right and the
    // caret goes to the decimals.
    if (numeric && mask_.decimalPos() >= 0 && pos <= mask_.decimalPos() &&
        c == mask_.maskAt(mask_.decimalPos())) {
        const QString intPart = buffer.left(mask_.decimalPos()).trimmed();
        QString digits;
        for (QChar d : intPart)
            if (d.isDigit() || d == '-')
                digits += d;
        QString rebuilt = blank();
        int slot = mask_.decimalPos() - 1;
        for (int i = static_cast<int>(digits.size()) - 1; i >= 0 && slot >= 0; --slot)
            if (isEditable(slot))
                rebuilt[slot] = digits[i--];
        for (int i = mask_.decimalPos(); i < length(); ++i)
            rebuilt[i] = buffer[i];
        buffer = rebuilt;
        pos = firstEditable(mask_.decimalPos() + 1);
        return true;
    }
    // A literal typed where it stands is taken as read (typing "01/03/2024"
    // into a date).
    if (pos > 0 && pos <= length() && !isEditable(pos - 1) && mask_.maskAt(pos - 1) == c)
        return true;
    if (pos < length() && !isEditable(pos) && mask_.maskAt(pos) == c) {
        pos = firstEditable(pos + 1);
        return true;
    }
    pos = firstEditable(pos);
    if (pos >= length())
        return false;
    const auto accepted = mask_.accept(pos, c);
    if (!accepted)
        return false;
    if (insert) {
        int last = pos;
        for (int next = firstEditable(pos + 1); next < length(); next = firstEditable(next + 1))
            last = next;
        for (int cur = last; cur > pos;) {
            int prev = cur - 1;
            while (prev > pos && !isEditable(prev))
                --prev;
            buffer[cur] = buffer[prev];
            cur = prev;
        }
    }
    buffer[pos] = *accepted;
    pos = firstEditable(pos + 1);
    return true;
}

void EntryEdit::backspace(QString& buffer, int& pos) const
{
    int p = std::min(pos, length()) - 1;
    while (p >= 0 && !isEditable(p))
        --p;
    if (p < 0)
        return;
    buffer[p] = ' ';
    pos = p;
}

void EntryEdit::remove(QString& buffer, int pos) const
{
    if (!isEditable(pos))
        return;
    // The editable characters after pos move one place left.
    int cur = pos;
    for (int next = firstEditable(pos + 1); next < length(); next = firstEditable(next + 1)) {
        buffer[cur] = buffer[next];
        cur = next;
    }
    buffer[cur] = ' ';
}

} // namespace pemk::kit
