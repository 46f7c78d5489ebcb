#pragma once
// Decimal digit strings for exact rounding and formatting of numbers (used by the
// money, picture and text helpers).
#include <cstdint>
#include <string>

namespace pemk::base::detail {

struct Decimal {
    bool negative = false;
    std::string whole = "0"; // no leading zeros ("0" for zero)
    std::string fraction;    // digits after the mark

    static Decimal fromCents(std::int64_t cents);
    // The shortest decimal text that reads back as the double (1.005 stays 1.005).
    static Decimal fromDouble(double value);
    // Rounds to places decimals, halves away from zero.
    Decimal rounded(int places) const;
    bool isZero() const;
    // Cents of a value rounded to two places; false when out of range.
    bool toCents(std::int64_t* cents) const;
};

} // namespace pemk::base::detail
