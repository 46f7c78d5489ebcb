#pragma once
// An account's entries of a year: every keyed entry of the year's entry files
// (LOTE01yy .. LOTE12yy, those that exist) that names the account's reduced code on
// either side, in date order within each month, with the account's running balance and
// the year's debit and credit totals. A month whose entry file is empty gives one
// placeholder row ("Em Branco Mes:mm/yy"). The running balance starts at the account's
// January opening balance when January's entry file has entries, else at zero.
#include "base/money.h"
#include "engine/notices.h"
#include "engine/session.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace pemk::engine {

struct AccountEntryRow {
    QString lancam;      // entry number ("0" for a placeholder)
    QString date;        // "dd/mm/yyyy" ("  /  /    " for a placeholder)
    QString debit;       // debit account (reduced code)
    QString credit;      // credit account
    base::Money debitAmount, creditAmount;
    base::Money balance;  // the account's running balance after this entry
    QString histor;      // standard-text code
    QString comple;      // complement
    uint32_t recno = 0;  // the entry's record number (0 for a placeholder)
    bool placeholder = false;
};

struct AccountEntries {
    QString code;  // the account's reduced code
    QString codcta;  // its classified code
    QString name;
    std::vector<AccountEntryRow> rows;
    base::Money debits, credits;  // the amounts on the account's own side
    int files = 0;                // entry files read
    QString lastMonth;            // the last month looked at ("01".."12")
};

enum class AccountEntriesOutcome {
    Listed,
    NoValues,      // every balance field but January's opening balance is zero
    InUse,         // a month's entry file is held exclusively elsewhere
    IndexMissing,  // a month's entry file has no index file
    NoFiles,       // no entry file of the year exists
};

// The entries of the chart record `chartRecno` of PLANO in year `yy` (two digits).
// `progress` shows "Aguarde somando resultados" in one phase and "Recuperando
// Lotes:mmyy" per file; the refusals go to `notices`.
AccountEntriesOutcome accountEntries(const Session& session, const QString& yy, uint32_t chartRecno,
                                     Progress& progress, Notices& notices, AccountEntries& out);

} // namespace pemk::engine
