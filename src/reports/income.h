#pragma once
// The income statement ("Demostrativo de Resultados do Exercício"): the result
// accounts of a month in code order down to the fourth level, with amounts
// taken from the month's entry file (closing entries left out), and the totals
// of expenses, revenues and the net result. Always drawn on the graphic road,
// as pages of the legal book numbered from the control record's DIAPAGDR.
//
// TOTALIZAEMLOTE_SI_D_C_SF totals one account's month from an entry file (the
// engine's monthFromEntries); the statutory files use it as well.
#include "base/money.h"
#include "engine/entrytotals.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Complement suffix that marks the entries of a closing of result accounts.
using engine::kClosingMarker;

// One account's month from an entry file (engine/entrytotals.h).
using MonthFromEntries = engine::MonthFromEntries;

// Totals the reduced code's month (`month`, "01".."12", names the opening-balance field).
// `entries` must carry the tags on CONTAD and CONTAC as its orders 3 and 4,
// `chart` the tag on P_CODIGO as its order 2. Unless `includeClosing`, entries
// whose COMPLE ends with "#E#" are left out. A blank code totals nothing.
// Afterwards the entry table stands on order 4 and the chart on order 2 where
// their walks ended, except the one passed as `selected` (the caller's current
// work area), which gets its order and record back.
MonthFromEntries TOTALIZAEMLOTE_SI_D_C_SF(const QString& code, const QString& month, bool includeClosing,
                                          xbase::Table& entries, xbase::Table& chart,
                                          xbase::Table* selected = nullptr);

// The roll-up with figures from the entry file of `month` (SOMA_CONTA's): from the chart's
// current record (tag plano3) on, every record whose first n code characters
// equal `prefix` is totalled (closing entries left out) and added to `ss`: with
// balances, all four amounts; without, the debits and credits, with sf = de - cr
// and si zero. The chart is left on the first record past the run; `last` gets
// the figures of the run's last record.
bool SOMA_CONTA_DEM(int n, const QString& prefix, const QString& month, bool withBalances, xbase::Table& chart,
                    xbase::Table& entries, engine::PeriodFigures& ss,
                    MonthFromEntries* last = nullptr);

// The income statement from the menu: accumulated (true) or the month's
// movement (false). False when a check refused or the options were cancelled.
bool RDEMRESU1(bool accumulated = false);

} // namespace pemk::reports
