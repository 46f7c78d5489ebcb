#pragma once
// The figure walk of the income statement: the chart in code order, the result accounts
// (group "04") of a month with their amounts taken from the month's entry file (closing
// entries left out), and the totals of expenses, revenues and the net result. The walk
// reads the tables only; the report lays the rows out.
#include "base/money.h"
#include "engine/accountmask.h"
#include "engine/entrytotals.h"

#include <QString>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct IncomeStatementOptions {
    QString month;          // "01".."12": the entry file's month and the chart's fields read
    bool accumulated = false;  // the balances (true) or the month's movement (false)
    QString revenueGroup, expenseGroup;  // first digits of the revenue and expense groups
};

// What one chart record gives, in chart order (every record has one entry: the report's
// page check comes before each).
struct IncomeStatementRow {
    enum class Kind {
        None,     // not a result account, or an analytic one without figures
        Group,    // a synthetic account (levels 0 to 3) with its roll-up
        Account,  // an analytic account with its own figure (printed in the detailed list)
    };
    Kind kind = Kind::None;
    QString grau;    // first character of P_GRAU
    QString code;    // the masked classified code, trimmed
    QString name;    // P_NOME
    bool shown = false;    // Group: its roll-up has figures to show
    base::Money amount;    // Group: the roll-up's closing figure; Account: its own figure
};

struct IncomeStatement {
    std::vector<IncomeStatementRow> rows;
    base::Money result, revenues, expenses;  // of the shown first-level groups
};

// Walks the chart (tag plano3) and the month's entries (tags on CONTAD and CONTAC as
// orders 3 and 4; the chart's tag on P_CODIGO as its order 2).
IncomeStatement walkIncomeStatement(xbase::Table& chart, xbase::Table& entries, const Mask& mask,
                                    const IncomeStatementOptions& options);

} // namespace pemk::engine
