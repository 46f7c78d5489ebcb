/*
 * Works out an account's month figures straight from the entry file: the opening balance from the
 * chart's field for that month, debits and credits summed over the entries on tags 3 and 4, the
 * closing balance from those. sumFromEntries walks the chart lines whose code starts with a
 * prefix, totals each account and adds it to the caller's figures; because monthFromEntries
 * changes the chart's order and position, the walk saves and restores them around each call.
 */
#include "engine/entrytotals.h"

#include "base/codepage.h"
#include "base/text.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// Only trailing spaces go; leading ones stay.
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString textOf(const xbase::Table& t, const char* field) { return base::fromCp1252(t.str(field)); }

bool isClosingEntry(const xbase::Table& entries)
{
    // the last three characters of the complement as stored
    const QString comple = base::padRight(textOf(entries, "COMPLE"), entries.field("COMPLE").length);
    return comple.right(3) == kClosingMarker;
}

// Sums one side of the code's entries on the given order.
Money sumSide(xbase::Table& entries, int order, const char* account, const char* amount, const QString& code,
              bool includeClosing)
{
    Money sum;
    entries.setOrder(order);
    entries.goTop();
    // Which entries are summed is decided by the loop's own code test, not by the seek's result.
    entries.seek(code.toStdString());
    while (!entries.eof() && rtrim(textOf(entries, account)) == code) {
        if (includeClosing || !isClosingEntry(entries))
            sum += Money::fromCents(entries.scaled(amount));
        entries.skip();
    }
    return sum;
}

} // namespace

MonthFromEntries monthFromEntries(const QString& code, const QString& mm, bool includeClosing,
                                  xbase::Table& entries, xbase::Table& chart)
{
    MonthFromEntries r;
    const QString key = rtrim(code);
    // A blank code names no account: nothing is totalled for it.
    if (!key.isEmpty()) {
        chart.setOrder(2);
        if (chart.seek(key.toStdString()))
            r.SI = Money::fromCents(chart.scaled(balanceFieldName(mm.toInt(), Balance::SI)));
        r.D = sumSide(entries, 3, "CONTAD", "VALORD", key, includeClosing);
        r.C = sumSide(entries, 4, "CONTAC", "VALORC", key, includeClosing);
    }
    // For example SI 100.00, D 30.00, C 50.00 give SF 80.00; a blank code gives zero throughout.
    r.SF = r.SI + r.D - r.C;
    return r;
}

void sumFromEntries(int n, const QString& prefix, const QString& mm, bool withBalances, xbase::Table& chart,
                    xbase::Table& entries, PeriodFigures& sum, MonthFromEntries* last)
{
    // With balances the caller's si is added to; without, it starts at zero.
    if (!withBalances)
        sum.si = Money();
    MonthFromEntries f;
    while (!chart.eof() && textOf(chart, "P_CODCTA").left(n) == prefix) {
        const int order = chart.order();
        const uint32_t rec = chart.recNo();
        // Closing entries are always left out of these sums.
        f = monthFromEntries(textOf(chart, "P_CODIGO"), mm, false, entries, chart);
        chart.setOrder(order);
        chart.goTo(rec);
        if (withBalances) {
            sum.si += f.SI;
            sum.de += f.D;
            sum.cr += f.C;
            sum.sf += f.SF;
        } else {
            sum.de += f.D;
            sum.cr += f.C;
            sum.sf += f.D - f.C;
        }
        chart.skip();
    }
    if (!withBalances)
        sum.sf = sum.de - sum.cr;
    if (last)
        *last = f;
}

} // namespace pemk::engine
