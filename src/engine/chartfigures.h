#pragma once
// The figures of the chart of accounts for a period, as the account reports read them:
// each record's opening balance, debits, credits and closing balance for a month, a
// quarter or the year, and the roll-up of an account over the accounts below it.
// Reads the chart table only; no screens, no globals.
#include "base/money.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

// Which figures of a chart record a report reads.
struct ChartPeriod {
    enum class Kind { Month, Year, Quarter };
    Kind kind = Kind::Month;
    QString month;   // "01".."12" for Month
    int quarter = 0; // 1..4 for Quarter
    // Year and quarter: the month whose closing balance closes the period, for a period
    // posted only part of the way. 0: the period's last month; kNoneClosed (none of its
    // months posted): the period's opening balance.
    static constexpr int kNoneClosed = -1;
    int closingMonth = 0;

    static ChartPeriod ofMonth(const QString& mm) { return {Kind::Month, mm, 0}; }
    static ChartPeriod ofYear() { return {Kind::Year, {}, 0}; }
    static ChartPeriod ofQuarter(int q) { return {Kind::Quarter, {}, q}; }
};

// Opening balance, debits, credits and closing balance.
struct PeriodFigures {
    base::Money si {};
    base::Money de {};
    base::Money cr {};
    base::Money sf {};
    bool operator==(const PeriodFigures&) const = default;
};

// The current chart record's four figures for the period:
//   month mm: PmmSI, PmmDE, PmmCR, PmmSF;
//   year: P01SI, the sums of P01DE..P12DE and P01CR..P12CR, P12SF;
//   quarter q: SI of its first month, the sums of DE and CR of its three
//   months, SF of its last month;
// a year or quarter with a closing month closes on that month's SF instead.
PeriodFigures periodFigures(const xbase::Table& chart, const ChartPeriod& period);

// Adds to `sum`, from the chart's current record on (tag plano3), the period figures of
// every record whose first n code characters equal `prefix`; stops at the first other
// record or at the end, and leaves the chart there. Without balances only the movement is
// added: debits, credits and debits minus credits into sf; si is left as it is.
void sumAccounts(int n, const QString& prefix, xbase::Table& chart, const ChartPeriod& period, PeriodFigures& sum,
                 bool withBalances = true);

// The roll-up of the account on which the chart stands (in classified-code order, tag
// plano3): sumAccounts from zero over the run of records, from the current one on, whose
// codes start with the account's trimmed code. The chart is left on that record.
PeriodFigures rollUpPeriod(xbase::Table& chart, const ChartPeriod& period, bool withBalances = true);

} // namespace pemk::engine
