#pragma once
// The figure walk of the ledger of a month: the journal in account order (tag diario2)
// from a first to a last classified code, optionally one day only; per account its name
// and opening balance from the chart, its lines with the running balance, and the totals.
// The walk reads the tables only; the report lays the lines out and pages them.
#include "base/money.h"

#include <QString>
#include <string>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct LedgerSelection {
    QString first, last;  // classified codes, trailing blanks removed
    int day = 0;          // 0: every day
};

struct LedgerLine {
    std::string date;     // DATADI as "yyyymmdd"
    QString contra, lancam, histor;
    // The texts: the standard text and the complement, or the complement alone when the
    // line has no standard-text code, cut as the report prints them.
    QString first, second, cont1, cont2;
    base::Money debit, credit;
    base::Money balance;  // after the line
};

struct LedgerAccount {
    QString code;     // CODCTA without trailing blanks
    QString reduced;  // CONTAS
    QString name;     // from the chart; empty when the chart lacks the account
    base::Money opening;
    std::vector<LedgerLine> lines;
    base::Money debits, credits;
    bool moreFollow = false;  // journal lines (listed or not) follow the account's last
};

struct Ledger {
    std::vector<LedgerAccount> accounts;
    base::Money debits, credits;
    long count = 0;
};

// What the walk hands on as it reads the journal (in one pass): an account's heading
// (lines and totals still empty), each of its lines (the account's totals so far include
// it), then the account's end (its totals and moreFollow). Nothing of the month is kept.
class LedgerSink {
public:
    virtual ~LedgerSink() = default;
    virtual void account(const LedgerAccount& a) = 0;
    virtual void line(const LedgerAccount& a, const LedgerLine& l) = 0;
    virtual void accountEnd(const LedgerAccount& a) = 0;
};

// `journal` needs its tag diario2, `chart` plano3, `histor` histori1; the chart's fields
// P<mm>SI give the opening balances. Returns the totals and count (no accounts).
Ledger walkLedger(xbase::Table& journal, xbase::Table& chart, xbase::Table& histor, const QString& mm,
                  const LedgerSelection& selection, LedgerSink& sink);
// The same with every account and line gathered.
Ledger walkLedger(xbase::Table& journal, xbase::Table& chart, xbase::Table& histor, const QString& mm,
                  const LedgerSelection& selection);

} // namespace pemk::engine
