#pragma once
// One account's month taken from an entry file (LOTEmmyy or an archived one): the chart's
// opening balance of the month and the sums of the entries that debit and credit the
// account. The income statement and the statutory files total their accounts this way.
#include "base/money.h"
#include "engine/chartfigures.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

// Complement suffix that marks the entries of a closing of result accounts.
inline const QString kClosingMarker = QStringLiteral("#E#");

// One account's month from an entry file.
struct MonthFromEntries {
    base::Money SI;  // opening balance: the chart's field "P" + mm + "SI"
    base::Money D;   // sum of VALORD of the entries whose CONTAD is the code
    base::Money C;   // sum of VALORC of the entries whose CONTAC is the code
    base::Money SF;  // SI + D - C
    bool operator==(const MonthFromEntries&) const = default;
};

// Totals the reduced code's month mm ("01".."12", names the opening-balance field).
// `entries` must carry the tags on CONTAD and CONTAC as its orders 3 and 4, `chart` the
// tag on P_CODIGO as its order 2. Unless `includeClosing`, entries whose COMPLE ends with
// the closing marker are left out. A blank code totals nothing. Afterwards the entry table
// stands on order 4 and the chart on order 2 where their walks ended.
MonthFromEntries monthFromEntries(const QString& code, const QString& mm, bool includeClosing,
                                  xbase::Table& entries, xbase::Table& chart);

// The roll-up with figures from the entry file: from the chart's current record (tag plano3)
// on, every record whose first n code characters equal `prefix` is totalled for month mm
// (closing entries left out) and added to `sum`: with balances, all four amounts; without,
// the debits and credits, with sf = de - cr and si zero. The chart keeps its order and is
// left on the first record past the run; `last` gets the figures of the run's last record.
void sumFromEntries(int n, const QString& prefix, const QString& mm, bool withBalances, xbase::Table& chart,
                    xbase::Table& entries, PeriodFigures& sum, MonthFromEntries* last = nullptr);

} // namespace pemk::engine
