#pragma once
// Clipper-style pictures: a function part ("@" followed by letters, ended by a
// blank) and a template. Used to show values, to mask entry fields and to lay out
// report lines.
//
// Functions: "@E" European numbers ("." between thousands, "," before decimals),
// "@R" template literals are inserted into the shown text and not stored, "@!"
// upper case, "@Z" a zero shows blank, "@B" numbers left-aligned, "@K" an entry
// field is cleared by the first typed key, "@S<n>" the entry field scrolls in n
// columns, "@D" a date. Unknown functions are ignored.
// Template characters: "9" and "#" digits (and a sign in numbers), "X" anything,
// "!" anything upper-cased, "A" letters, "N" letters and digits, "L" T/F/Y/N,
// "Y" Y/N; in numeric templates "," separates thousands and "." marks the
// decimals. Any other template character is a literal.
#include "base/date.h"
#include "base/money.h"
#include <QString>
#include <QVariant>
#include <optional>

namespace pemk::base {

struct Picture {
    bool european = false;  // @E
    bool insertLiterals = false; // @R
    bool upper = false;     // @!
    bool blankZero = false; // @Z
    bool leftAlign = false; // @B
    bool clearOnKey = false; // @K
    bool date = false;      // @D
    int scrollWidth = 0;    // @S<n>, 0 when absent
    QString mask;           // the template, empty when none

    static Picture parse(QStringView picture);
    // True for 9 # X ! A N L Y (a position that takes a character of the value).
    static bool isMaskChar(QChar c);
};

// Text through a picture: "11222333000181" under "@R 99.999.999/9999-99" gives
// "11.222.333/0001-81"; without "@R" a template literal takes the place of the
// value's character at its position. "!" and "@!" upper-case. The result has the
// template's length (the value padded with blanks); without a template the value
// is returned whole (upper-cased with "@!").
QString transform(const QString& value, QStringView picture);

// Numbers through a picture: 1234567.89 under "@E 999,999,999.99" gives
// "  1.234.567,89"; -5 gives "         -5,00" (the sign just before the first
// digit). A value that does not fit shows "*" in every position but the decimal
// mark. Without a template a default of ten integer places is used (and two
// decimals for Money, or for a double with a fraction).
QString transform(Money value, QStringView picture);
QString transform(double value, QStringView picture);

// Dates show as "dd/mm/yyyy" whatever the picture.
QString transform(const Date& value, QStringView picture);

// What an entry field edits.
enum class ValueKind { Text, Number, Money, Date };

// The edit mask of an entry field: which positions can be typed into, what a
// typed character becomes, the shown text of a value and the value of the shown
// text.
//  - Text: the shown text has the template's length (width when there is none);
//    value() gives text of width characters: with "@R" the literals are taken out
//    ("@R 99999-9": "00001-9" stores "000019"), without "@R" they stay in.
//  - Number / Money: the template gives the places (default: width and decimals);
//    editable are the digit places; value() reads the digits, the sign and the
//    decimal mark ("," with "@E") and gives a double (Number) or a Money (Money).
//  - Date: "99/99/9999"; value() gives a Date (blank text gives the blank date; an
//    impossible date gives an invalid QVariant).
class EntryMask {
public:
    EntryMask(QString picture, ValueKind kind, int width, int decimals = 0);

    ValueKind kind() const { return kind_; }
    const Picture& picture() const { return pic_; }
    int length() const { return mask_.size(); }
    // The mask character at each position ("9", "!", "X", ... or the literal).
    QChar maskAt(int pos) const { return mask_[pos]; }

    bool isEditable(int pos) const;
    int firstEditable() const;        // -1 when none
    int nextEditable(int pos) const;  // first editable after pos, -1 when none
    int prevEditable(int pos) const;  // last editable before pos, -1 when none
    // Position of the decimal mark in a numeric mask, -1 when none.
    int decimalPos() const { return decimalPos_; }

    // What a character typed at pos becomes, or nothing when the position refuses
    // it ("9" digits only; "!" and "@!" upper-case; "A" letters; ...).
    std::optional<QChar> accept(int pos, QChar typed) const;

    // Shown text of a value (QString, double/int, Money or Date in the QVariant).
    QString display(const QVariant& v) const;
    // Value of an edited shown text (see the kinds above).
    QVariant value(const QString& display) const;

    // "@R" text keeps its literals in the stored value (for fields whose stored
    // form carries them).
    void setStoreLiterals(bool on) { storeLiterals_ = on; }

private:
    Picture pic_;
    ValueKind kind_;
    int width_;
    int decimals_;
    QString mask_;
    int decimalPos_ = -1;
    bool storeLiterals_ = false;
};

} // namespace pemk::base
