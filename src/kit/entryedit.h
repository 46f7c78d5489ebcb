#pragma once
// Editing of an entry field's buffer through base's entry mask: overtype
// inside the template, literal positions skipped, "@!"/"!" upper-case.
#include "base/picture.h"

#include <QString>
#include <QVariant>

namespace pemk::kit {

class EntryEdit {
public:
    EntryEdit(const QString& picture, base::ValueKind kind, int width, int decimals);

    const QString& picture() const { return picture_; }
    base::ValueKind kind() const { return mask_.kind(); }
    const base::EntryMask& mask() const { return mask_; }
    QString display(const QVariant& value) const { return mask_.display(value); }
    QVariant value(const QString& buffer) const { return mask_.value(buffer); }
    int length() const { return mask_.length(); }

    bool isEditable(int pos) const { return pos >= 0 && pos < length() && mask_.isEditable(pos); }
    // The first editable position at or after pos (length() when none).
    int firstEditable(int pos) const;
    // Types c at pos and moves pos on; false when the character is refused.
    // Overtypes, or with insert on moves the editable characters from pos one
    // place right (the last one drops off the end).
    bool type(QString& buffer, int& pos, QChar c, bool insert = false) const;
    void backspace(QString& buffer, int& pos) const;
    void remove(QString& buffer, int pos) const;
    // Full: no editable position left at or after pos.
    bool isFull(int pos) const { return firstEditable(pos) >= length(); }
    QString blank() const;

private:
    QString picture_;
    base::EntryMask mask_;
};

} // namespace pemk::kit
