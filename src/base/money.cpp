#include "base/money.h"

#include "base/decimal.h"

#include <limits>

namespace pemk::base {
namespace {

using detail::Decimal;

Money fromDecimal(const Decimal& d)
{
    std::int64_t cents = 0;
    if (!d.toCents(&cents))
        cents = d.negative ? std::numeric_limits<std::int64_t>::min() + 1
                           : std::numeric_limits<std::int64_t>::max();
    return Money::fromCents(cents);
}

// Rounds a number of cents held in a double to whole cents.
Money fromCentsDouble(double cents)
{
    Decimal d = Decimal::fromDouble(cents).rounded(0);
    // d now holds a whole number of cents: shift it two places to the right.
    Decimal m;
    m.negative = d.negative;
    std::string digits = d.whole;
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    m.whole = digits.substr(0, digits.size() - 2);
    m.fraction = digits.substr(digits.size() - 2);
    return fromDecimal(m);
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

Money Money::fromDouble(double value)
{
    return fromDecimal(Decimal::fromDouble(value));
}

std::optional<Money> Money::parse(QStringView text)
{
    QString t = text.trimmed().toString();
    if (t.isEmpty())
        return Money();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1).trimmed();
    } else if (t.endsWith(u'-')) {
        negative = true;
        t.chop(1);
        t = t.trimmed();
    }
    if (t.isEmpty())
        return std::nullopt;
    int dots = 0, commas = 0;
    for (QChar c : t) {
        if (c == u'.')
            ++dots;
        else if (c == u',')
            ++commas;
        else if (!isDigit(c))
            return std::nullopt;
    }
    QChar decimalMark;
    if (dots && commas) {
        decimalMark = t.lastIndexOf(u'.') > t.lastIndexOf(u',') ? u'.' : u',';
        if ((decimalMark == u'.' ? dots : commas) != 1)
            return std::nullopt;
    } else if (dots == 1) {
        decimalMark = u'.';
    } else if (commas == 1) {
        decimalMark = u',';
    }
    Decimal d;
    d.negative = negative;
    d.whole.clear();
    bool inFraction = false;
    for (QChar c : t) {
        if (!decimalMark.isNull() && c == decimalMark)
            inFraction = true;
        else if (isDigit(c))
            (inFraction ? d.fraction : d.whole).push_back(char(c.unicode()));
        else if (inFraction)
            return std::nullopt; // a thousands mark after the decimal mark
    }
    if (d.whole.empty() && d.fraction.empty())
        return std::nullopt;
    if (d.whole.empty())
        d.whole = "0";
    std::int64_t cents = 0;
    if (!d.toCents(&cents))
        return std::nullopt;
    return Money::fromCents(cents);
}

std::string Money::toFieldText(int width, int decimals) const
{
    const Decimal d = Decimal::fromCents(cents_).rounded(decimals);
    std::string text = (d.negative ? "-" : "") + d.whole;
    if (decimals > 0)
        text += "." + d.fraction;
    if (width < 0)
        width = 0;
    if (static_cast<int>(text.size()) > width)
        return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

std::optional<Money> Money::fromFieldText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    if (text.empty())
        return Money();
    Decimal d;
    d.whole.clear();
    std::size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        d.negative = text[0] == '-';
        ++i;
    }
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !inFraction)
            inFraction = true;
        else if (c >= '0' && c <= '9')
            (inFraction ? d.fraction : d.whole).push_back(c);
        else
            return std::nullopt;
    }
    if (d.whole.empty() && d.fraction.empty())
        return std::nullopt;
    if (d.whole.empty())
        d.whole = "0";
    std::int64_t cents = 0;
    if (!d.toCents(&cents))
        return std::nullopt;
    return Money::fromCents(cents);
}

QString Money::toPlainString() const
{
    const Decimal d = Decimal::fromCents(cents_);
    return QString::fromLatin1((d.negative ? "-" : "") + d.whole + "." + d.fraction);
}

Money Money::operator*(double factor) const
{
    return fromCentsDouble(static_cast<double>(cents_) * factor);
}

double safeDiv(double a, double b)
{
    return b == 0.0 ? 0.0 : a / b;
}

Money safeDiv(Money a, double divisor)
{
    if (divisor == 0.0)
        return Money();
    return fromCentsDouble(static_cast<double>(a.cents()) / divisor);
}

double safeDiv(Money a, Money b)
{
    return b.isZero() ? 0.0 : static_cast<double>(a.cents()) / static_cast<double>(b.cents());
}

} // namespace pemk::base
