#pragma once
// The balance sheet's walk of the chart: the accounts of the balance groups (assets,
// liabilities, equity) in classified-code order down to the fourth level, each with one
// amount (the closing balance of the month, or the month's movement), the empty lines
// around them, and optionally the deeper accounts as detail rows. The renderers place
// these lines on pages; reads the chart table only.
#include "base/money.h"
#include "engine/accountmask.h"

#include <QString>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct BalanceSheetLine {
    enum class Kind { Empty, Row, Detail };
    Kind kind = Kind::Empty;
    QString code;  // P_CODCTA, trailing blanks removed
    QString name;  // P_NOME as stored
    base::Money amount;
    bool operator==(const BalanceSheetLine&) const = default;
};

// The lines one chart record gives; a record passed over gives none. The renderers make
// their page check before every record, lines or not.
using BalanceSheetRecord = std::vector<BalanceSheetLine>;

struct BalanceSheetOptions {
    QString month;            // "01".."12"
    bool accumulated = true;  // closing balance; false: debits less credits of the month
    bool detail = false;      // the accounts below the fourth level as detail rows
};

// The group of an account as a number, read as the old numeric conversion reads text:
// leading blanks skipped, then the digits up to the first other character; "FO" is 0.
int groupNumber(const QString& group);

// Walks the whole chart in classified-code order (it must stand on tag plano3) and gives
// one entry per record. The chart's position is left at its end.
std::vector<BalanceSheetRecord> balanceSheetWalk(xbase::Table& chart, const Mask& mask,
                                                 const BalanceSheetOptions& options);

} // namespace pemk::engine
