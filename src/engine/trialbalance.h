#pragma once
// The figure walk of the trial balances: the chart read once in code order (or in name
// order for the alphabetical list), each account's own figures of the period added to
// the grand total, its roll-up over the accounts below it, and the lines the report
// prints: the account's row (unless its roll-up is all zero) and the blank lines around
// the synthetic accounts. The walk reads the chart only; the report lays the lines out.
#include "base/money.h"
#include "engine/accountmask.h"
#include "engine/chartfigures.h"

#include <QString>
#include <functional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct TrialBalanceOptions {
    ChartPeriod period;
    // The list in name order (tag plano1) between two classified codes, from and to
    // compared padded to 15 characters; otherwise the whole chart in code order (plano3).
    bool alphabetical = false;
    QString from, to;
    // Levels shown: P_GRAU up to level - 1.
    int level = 5;
    // The analysis figures (assets, liabilities, expenses, revenues) are taken: the
    // closing roll-up of the first account of each group with a non-zero one. The
    // groups of expenses and revenues are the first digits of these codes.
    bool groupFigures = false;
    QString expenseGroup, revenueGroup;
};

// A line of the report: blank, or an account's row with its roll-up.
struct TrialBalanceLine {
    bool blank = true;
    QString code;  // the masked classified code, trimmed
    QString name;  // the name cut to 30 (an analytic account's reduced code "99999-9" before it)
    PeriodFigures figures;
};

struct TrialBalance {
    // One entry per account that passed the zero test (a synthetic one, or one with an
    // opening balance, debits or credits), with the lines it gives (possibly none): the
    // report's page check comes before each.
    std::vector<std::vector<TrialBalanceLine>> accounts;
    PeriodFigures grand;  // the sum of the accounts' own figures
    base::Money assets, liabilities, expenses, revenues;
};

// Walks the chart (tags plano1 and plano3). onAccount, when given, is told each account's
// classified code as it is read (the wait dialog names it).
TrialBalance walkTrialBalance(xbase::Table& chart, const Mask& mask, const TrialBalanceOptions& options,
                              const std::function<void(const QString& codcta)>& onAccount = {});

} // namespace pemk::engine
