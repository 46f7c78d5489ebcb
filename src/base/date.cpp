#include "base/date.h"

#include <QStringList>
#include <cstdio>

namespace pemk::base {

Date::Date(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month))
        return;
    y_ = year;
    m_ = month;
    d_ = day;
}

Date Date::today()
{
    return fromQDate(QDate::currentDate());
}

Date Date::fromQDate(const QDate& d)
{
    return d.isValid() ? Date(d.year(), d.month(), d.day()) : Date();
}

QDate Date::toQDate() const
{
    return isNull() ? QDate() : QDate(y_, m_, d_);
}

std::string Date::dtos() const
{
    if (isNull())
        return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y_, m_, d_);
    return buf;
}

Date Date::fromDtos(std::string_view text)
{
    if (text.size() != 8)
        return {};
    int v[3] = {0, 0, 0};
    const int lens[3] = {4, 2, 2};
    std::size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < lens[part]; ++i, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9')
                return {};
            v[part] = v[part] * 10 + (c - '0');
        }
    }
    return Date(v[0], v[1], v[2]);
}

QString Date::dtoc() const
{
    if (isNull())
        return QStringLiteral("  /  /    ");
    return QStringLiteral("%1/%2/%3")
        .arg(d_, 2, 10, QLatin1Char('0'))
        .arg(m_, 2, 10, QLatin1Char('0'))
        .arg(y_, 4, 10, QLatin1Char('0'));
}

Date Date::ctod(QStringView text, bool* ok)
{
    auto result = [ok](Date d, bool good) {
        if (ok)
            *ok = good;
        return d;
    };
    const QString t = text.trimmed().toString();
    QString noSlashes = t;
    noSlashes.remove(u'/');
    if (noSlashes.trimmed().isEmpty())
        return result(Date(), true);

    const QStringList parts = t.split(u'/');
    if (parts.size() != 3)
        return result(Date(), false);
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = parts[i].trimmed();
        const int maxLen = i == 2 ? 4 : 2;
        if (p.isEmpty() || p.size() > maxLen)
            return result(Date(), false);
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return result(Date(), false);
        v[i] = p.toInt();
    }
    const QString yearText = parts[2].trimmed();
    int year = v[2];
    if (yearText.size() <= 2)
        year = fullYear(year);
    else if (yearText.size() != 4)
        return result(Date(), false);
    const Date d(year, v[1], v[0]);
    return result(d, d.isValid());
}

int Date::fullYear(int twoDigitYear)
{
    return twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
}

bool Date::isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Date::daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

Date Date::addDays(int days) const
{
    return isNull() ? Date() : fromQDate(toQDate().addDays(days));
}

int Date::daysTo(const Date& other) const
{
    if (isNull() || other.isNull())
        return 0;
    return static_cast<int>(toQDate().daysTo(other.toQDate()));
}

int Date::dow() const
{
    if (isNull())
        return 0;
    // QDate counts Monday 1 .. Sunday 7.
    return toQDate().dayOfWeek() % 7 + 1;
}

Date Date::endOfMonth() const
{
    return isNull() ? Date() : Date(y_, m_, daysInMonth(y_, m_));
}

} // namespace pemk::base
