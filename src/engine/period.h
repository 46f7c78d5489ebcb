#pragma once
// The working period as a value: a month and a two-digit year. Everything the books derive
// from it (the period before and after, their "mmyy" texts, the years around it) is computed
// here, with the period dialog's rules: years are two digits and the chain wraps, so the
// period after 12/99 is 01/00 and the one before 01/00 is 12/99.
#include <QString>
#include <optional>
#include <string>

namespace pemk::engine {

class Period {
public:
    // month 1..12, year 0..99 (outside values are a programming error: std::invalid_argument).
    Period(int month, int year);

    // The dialog's texts: blanks around them ignored, one or two digits each ("3", "03 ").
    // Nothing for a blank or non-numeric text, a month outside 1..12 or a year outside 0..99.
    static std::optional<Period> fromText(const QString& month, const QString& year);

    int month() const { return month_; }
    int year() const { return year_; }
    bool isDecember() const { return month_ == 12; }

    Period next() const;
    Period previous() const;
    // December of the year before (the last month that must be posted before this year).
    Period lastDecember() const { return Period(12, (year_ + 99) % 100); }

    QString mm() const;    // "03"            (TMES)
    QString yy() const;    // "24"            (TANO)
    QString mmyy() const;  // "0324"          (TMEAN); next().mmyy() is TMEANPOS, previous().mmyy() TMEANANT
    std::string mmStd() const { return mm().toStdString(); }
    std::string yyStd() const { return yy().toStdString(); }
    // The month after as two digits, "01" after "12" (TMEPOS).
    QString nextMonthText() const { return next().mm(); }
    // The years before and after as the year dialog keeps them: no wrap, so the year before
    // 00 is "-1" and the one after 99 is "100" (TANOANTERIOR, TANOPOSTERIOR).
    QString yearBeforeText() const;
    QString yearAfterText() const;
    // The year with four digits as the messages of a fully posted year write it:
    // 90..99 are 1990..1999, 00..89 are 2000..2089.
    QString fourDigitYear() const;

    bool operator==(const Period&) const = default;

private:
    int month_;
    int year_;
};

// A year number as the period values hold it: two digits, zero-filled, for 0..99 ("04");
// other numbers as they are ("-1", "100").
QString yearText(int year);

} // namespace pemk::engine
