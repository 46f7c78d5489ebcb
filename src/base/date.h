#pragma once
// Calendar dates as the tables and screens use them: "dd/mm/yyyy" on screen,
// "yyyymmdd" in indexes and files, a blank (null) date allowed.
#include <QDate>
#include <QMetaType>
#include <QString>
#include <compare>
#include <string>
#include <string_view>

namespace pemk::base {

class Date {
public:
    // The blank date.
    constexpr Date() = default;
    // A date from its parts; an impossible date (31/04, 29/02 of a common year,
    // years outside 1..9999) gives the blank date.
    Date(int year, int month, int day);

    static Date today();
    static Date fromQDate(const QDate& d);
    QDate toQDate() const; // invalid QDate for the blank date

    bool isNull() const { return y_ == 0; }
    bool isValid() const { return y_ != 0; }
    int year() const { return y_; }
    int month() const { return m_; }
    int day() const { return d_; }

    // "yyyymmdd"; the blank date gives eight blanks.
    std::string dtos() const;
    QString dtosText() const { return QString::fromLatin1(dtos()); }
    // Reads "yyyymmdd"; blanks or an impossible date give the blank date.
    static Date fromDtos(std::string_view text);

    // "dd/mm/yyyy"; the blank date gives "  /  /    ".
    QString dtoc() const;
    // Reads "dd/mm/yyyy" or "dd/mm/yy" (day and month may have one digit). A
    // two-digit year is read in 1980..2079. Blank text (or "  /  /    ") gives the
    // blank date with *ok true; an impossible or malformed date gives the blank date
    // with *ok false.
    static Date ctod(QStringView text, bool* ok = nullptr);

    // Year of a two-digit year: 80..99 gives 19yy, 00..79 gives 20yy.
    static int fullYear(int twoDigitYear);
    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

    // Day arithmetic; the blank date stays blank.
    Date addDays(int days) const;
    // Days from this date to other (other - this); 0 when either is blank.
    int daysTo(const Date& other) const;
    // Day of the week as xBase counts it: 1 Sunday .. 7 Saturday; 0 for the blank date.
    int dow() const;
    // The last day of this date's month; blank stays blank.
    Date endOfMonth() const;

    // Blank dates sort before every date.
    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;

private:
    int y_ = 0;
    int m_ = 0;
    int d_ = 0;
};

} // namespace pemk::base

Q_DECLARE_METATYPE(pemk::base::Date)
