#include "base/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pemk::base::detail {

Decimal Decimal::fromCents(std::int64_t cents)
{
    Decimal d;
    d.negative = cents < 0;
    // Unsigned magnitude so that the smallest int64 is handled too.
    std::uint64_t mag = d.negative ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
    d.whole = std::to_string(mag / 100);
    const auto frac = mag % 100;
    d.fraction = {char('0' + frac / 10), char('0' + frac % 10)};
    return d;
}

Decimal Decimal::fromDouble(double value)
{
    Decimal d;
    if (!std::isfinite(value))
        return d;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.erase(0, 1);
    }
    const auto dot = text.find('.');
    d.whole = text.substr(0, dot);
    d.fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size() - 1));
    if (d.isZero())
        d.negative = false;
    return d;
}

Decimal Decimal::rounded(int places) const
{
    Decimal d = *this;
    if (places < 0)
        places = 0;
    if (static_cast<int>(d.fraction.size()) <= places) {
        d.fraction.append(places - d.fraction.size(), '0');
        return d;
    }
    const bool up = d.fraction[places] >= '5';
    d.fraction.resize(places);
    if (up) {
        // Add one unit in the last kept place, carrying leftwards.
        std::string digits = d.whole + d.fraction;
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0)
            ++digits[i];
        else
            digits.insert(digits.begin(), '1');
        d.whole = digits.substr(0, digits.size() - places);
        d.fraction = digits.substr(digits.size() - places);
    }
    if (d.isZero())
        d.negative = false;
    return d;
}

bool Decimal::isZero() const
{
    return whole.find_first_not_of('0') == std::string::npos
        && fraction.find_first_not_of('0') == std::string::npos;
}

bool Decimal::toCents(std::int64_t* cents) const
{
    const Decimal r = rounded(2);
    const std::string digits = r.whole + r.fraction;
    std::uint64_t mag = 0;
    for (char c : digits) {
        if (mag > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            return false;
        mag = mag * 10 + std::uint64_t(c - '0');
    }
    if (mag > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return false;
    *cents = r.negative ? -std::int64_t(mag) : std::int64_t(mag);
    return true;
}

} // namespace pemk::base::detail
