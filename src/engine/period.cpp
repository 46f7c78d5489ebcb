/*
 * Builds and checks Period values and formats their two-digit texts. fromText parses with the
 * helper number, and the constructor rejects values out of range.
 */
#include "engine/period.h"

#include <stdexcept>

namespace pemk::engine {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// After trimming, only one or two ASCII digits pass. "+3", "-1", "3a" and "123" give nothing.
std::optional<int> number(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toInt();
}

} // namespace

Period::Period(int month, int year) : month_(month), year_(year)
{
    if (month < 1 || month > 12 || year < 0 || year > 99)
        throw std::invalid_argument("period out of range");
}

std::optional<Period> Period::fromText(const QString& month, const QString& year)
{
    const auto m = number(month);
    const auto y = number(year);
    // The year needs no range test, because two digits can only be 0..99.
    if (!m || !y || *m < 1 || *m > 12)
        return std::nullopt;
    return Period(*m, *y);
}

Period Period::next() const { return month_ == 12 ? Period(1, (year_ + 1) % 100) : Period(month_ + 1, year_); }

// Adding 99 before the % 100 keeps the result non-negative: year 0 gives 99.
Period Period::previous() const { return month_ == 1 ? Period(12, (year_ + 99) % 100) : Period(month_ - 1, year_); }

QString Period::mm() const { return twoDigits(month_); }
QString Period::yy() const { return twoDigits(year_); }
QString Period::mmyy() const { return mm() + yy(); }

// No wrap here: year 0 gives -1, which yearText writes as "-1".
QString Period::yearBeforeText() const { return yearText(year_ - 1); }
QString Period::yearAfterText() const { return yearText(year_ + 1); }

QString Period::fourDigitYear() const
{
    return (year_ >= 90 ? QStringLiteral("19") : QStringLiteral("20")) + twoDigits(year_);
}

QString yearText(int year) { return year >= 0 && year <= 99 ? twoDigits(year) : QString::number(year); }

} // namespace pemk::engine
