/*
 * Reads a chart record's monthly balance fields by name, as cents turned into Money. periodFigures
 * maps a month, quarter or year onto a range of months for monthsFigures. sumAccounts and
 * rollUpPeriod walk the consecutive records that share a code prefix and add up their figures.
 */
#include "engine/chartfigures.h"

#include "base/codepage.h"
#include "base/text.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

Money fieldMoney(const xbase::Table& t, const std::string& name)
{
    return Money::fromCents(t.scaled(name));
}


// Months first..last; the closing balance of `closing` (0: last; negative or before first:
// the opening balance).
PeriodFigures monthsFigures(const xbase::Table& chart, int first, int last, int closing = 0)
{
    PeriodFigures f;
    f.si = fieldMoney(chart, balanceFieldName(first, Balance::SI));
    for (int m = first; m <= last; ++m) {
        f.de += fieldMoney(chart, balanceFieldName(m, Balance::DE));
        f.cr += fieldMoney(chart, balanceFieldName(m, Balance::CR));
    }
    // For example, quarter 2 runs over months 4..6: closing 0 gives P06SF, closing 4 gives P04SF,
    // and kNoneClosed (-1), being before 4, gives the opening balance P04SI.
    if (closing == 0 || closing > last)
        closing = last;
    f.sf = closing < first ? f.si : fieldMoney(chart, balanceFieldName(closing, Balance::SF));
    return f;
}

QString codeOf(const xbase::Table& chart) { return base::fromCp1252(chart.str("P_CODCTA")); }

} // namespace

PeriodFigures periodFigures(const xbase::Table& chart, const ChartPeriod& period)
{
    switch (period.kind) {
    case ChartPeriod::Kind::Month: {
        const int mm = period.month.toInt();
        return monthsFigures(chart, mm, mm);
    }
    case ChartPeriod::Kind::Year:
        return monthsFigures(chart, 1, 12, period.closingMonth);
    case ChartPeriod::Kind::Quarter:
        break;
    }
    // Quarter q starts at month 3q-2, so quarter 3 covers months 7..9.
    const int first = (period.quarter - 1) * 3 + 1;
    return monthsFigures(chart, first, first + 2, period.closingMonth);
}

void sumAccounts(int n, const QString& prefix, xbase::Table& chart, const ChartPeriod& period, PeriodFigures& sum,
                 bool withBalances)
{
    // The loop relies on code order: it stops at the first record whose first n code characters
    // differ and leaves the chart standing there.
    for (; !chart.eof() && codeOf(chart).left(n) == prefix; chart.skip()) {
        const PeriodFigures f = periodFigures(chart, period);
        sum.de += f.de;
        sum.cr += f.cr;
        if (withBalances) {
            sum.si += f.si;
            sum.sf += f.sf;
        } else {
            sum.sf += f.de - f.cr;
        }
    }
}

PeriodFigures rollUpPeriod(xbase::Table& chart, const ChartPeriod& period, bool withBalances)
{
    PeriodFigures sum;
    if (chart.eof())
        return sum;
    const uint32_t rec = chart.recNo();
    // For a code "1.1" padded with blanks, the prefix is "1.1" with n = 3, so the account itself
    // and every account below it are summed.
    const QString prefix = codeOf(chart).trimmed();
    sumAccounts(int(prefix.size()), prefix, chart, period, sum, withBalances);
    // The walk moves the chart past the run, so the starting record is restored.
    chart.goTo(rec);
    return sum;
}

} // namespace pemk::engine
