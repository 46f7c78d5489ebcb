#include "base/text.h"

#include "base/decimal.h"

#include <algorithm>

namespace pemk::base {
namespace {


QStringView rtrimQ(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.first(n);
}

std::string_view rtrimS(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

} // namespace

bool exactEquals(QStringView a, QStringView b)
{
    return rtrimQ(a) == rtrimQ(b);
}

bool exactEquals(std::string_view a, std::string_view b)
{
    return rtrimS(a) == rtrimS(b);
}

int exactCompare(QStringView a, QStringView b)
{
    const int c = rtrimQ(a).compare(rtrimQ(b), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int exactCompare(std::string_view a, std::string_view b)
{
    // Byte values compare unsigned, as stored table text does.
    const std::string_view x = rtrimS(a), y = rtrimS(b);
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

QString rtrim(QStringView s)
{
    return rtrimQ(s).toString();
}

QString ltrim(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i).toString();
}

QString alltrim(QStringView s)
{
    return ltrim(rtrimQ(s));
}

std::string rtrim(std::string_view s)
{
    return std::string(rtrimS(s));
}

std::string alltrim(std::string_view s)
{
    s = rtrimS(s);
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return std::string(s.substr(i));
}

QString padRight(QStringView s, int width, QChar fill)
{
    if (width <= 0)
        return {};
    if (s.size() >= width)
        return s.first(width).toString();
    return s.toString() + QString(width - s.size(), fill);
}

QString padLeft(QStringView s, int width, QChar fill)
{
    if (width <= 0)
        return {};
    if (s.size() >= width)
        return s.last(width).toString();
    return QString(width - s.size(), fill) + s.toString();
}

QString padCenter(QStringView s, int width, QChar fill)
{
    if (width <= 0)
        return {};
    if (s.size() >= width)
        return s.first(width).toString();
    const qsizetype left = (width - s.size()) / 2;
    return QString(left, fill) + s.toString() + QString(width - s.size() - left, fill);
}

std::string padRight(std::string_view s, std::size_t width, char fill)
{
    if (s.size() >= width)
        return std::string(s.substr(0, width));
    return std::string(s) + std::string(width - s.size(), fill);
}

QString strZero(std::int64_t n, int width)
{
    if (width <= 0)
        return {};
    const bool negative = n < 0;
    const std::uint64_t mag = negative ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    QString digits = QString::number(mag);
    const int room = width - (negative ? 1 : 0);
    if (digits.size() > room)
        return QString(width, u'*');
    return (negative ? QStringLiteral("-") : QString()) + QString(room - digits.size(), u'0') + digits;
}

QString str(double n, int width, int decimals)
{
    if (width <= 0)
        return {};
    const detail::Decimal d = detail::Decimal::fromDouble(n).rounded(decimals);
    std::string text = (d.negative ? "-" : "") + d.whole;
    if (decimals > 0)
        text += "." + d.fraction;
    if (static_cast<int>(text.size()) > width)
        return QString(width, u'*');
    return QString(width - static_cast<int>(text.size()), u' ') + QString::fromLatin1(text);
}

} // namespace pemk::base
