#pragma once
// Index key expressions: field names, "+" concatenation, DTOC(), DTOS(), UPPER(),
// STR() and SUBSTR(), evaluated on a raw record buffer into the bytes an index stores.
#include "xbase/field.h"

#include <memory>
#include <string>
#include <string_view>

namespace pemk::xbase {

// Numeric keys: an IEEE double, big-endian, with the sign bit flipped for positive values
// and every bit inverted for negative ones, so that byte order is numeric order.
std::string encodeNumericKey(double value);
double decodeNumericKey(std::string_view key8);

// Julian day number of a calendar date (proleptic Gregorian).
long julianDay(int year, int month, int day);

// Date keys: the Julian day number as a numeric key. A blank or unreadable "yyyymmdd"
// counts as day 0.
std::string encodeDateKey(std::string_view yyyymmdd);

// Upper case for Windows-1252 text: ASCII letters and the accented Latin letters.
std::string upper1252(std::string_view text);
char upper1252(char c);

// A compiled key expression bound to a table's fields.
class KeyExpr {
public:
    // Throws XbaseError for an unknown field or function, a syntax error or a type mismatch.
    KeyExpr(std::string_view expression, const FieldList& fields);
    ~KeyExpr();
    KeyExpr(KeyExpr&&) noexcept;
    KeyExpr& operator=(KeyExpr&&) noexcept;

    // 'C' for a character key; 'N' for a numeric key (a single number or date field),
    // stored as 8 bytes.
    char keyType() const { return keyType_; }
    int keyLength() const { return keyLength_; }
    const std::string& text() const { return text_; }

    // The key of one record. The buffer holds the deleted flag at byte 0 and the fields at
    // their offsets; a buffer too short for the fields used throws XbaseError.
    std::string evaluate(std::string_view record) const;

    struct Node;

private:
    std::string text_;
    char keyType_ = 'C';
    int keyLength_ = 0;
    std::unique_ptr<Node> root_;
};

} // namespace pemk::xbase
