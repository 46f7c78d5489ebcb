#pragma once
// The analytic ledger of an account's entries of the year (the chart screen's entry
// view): always printed through the kit's printer with its preview, whatever road the
// chosen printer would take.
#include "base/date.h"
#include "engine/accountentries.h"
#include "engine/accountmask.h"
#include "engine/session.h"

namespace pemk::reports {

// Asks for the printer (cancelled: nothing), then prints the rows dated within
// [from, to], both included, with the page heading, the balance before each page's
// first row and the account's totals; the account's code is shown with the mask `mask`,
// the heading names `session`'s company.
void printAccountLedger(const engine::Session& session, const engine::AccountEntries& entries,
                        const engine::Mask& mask, const base::Date& from, const base::Date& to);

// Hands printAccountLedger to the chart screen.
void installAccountLedgerPrint();

} // namespace pemk::reports
