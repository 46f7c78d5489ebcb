#pragma once
// The chart screen's "&Lançamentos": every keyed entry of the working year that names
// the current account, with its running balance (engine::accountEntries), and its
// analytic ledger for a range of dates.
#include "base/date.h"
#include "engine/accountentries.h"
#include "engine/accountmask.h"
#include "engine/session.h"

#include <functional>

namespace pemk::xbase { class Table; }

namespace pemk::registers {

// The view of the account on the current record of `pla` ("Lançamentos da
// Contabilidade") of the company `session`, its code shown with the account mask `mask`.
// The program's working period is left at the working year and the last month looked at.
void CONSUPLA1LAN(const engine::Session& session, xbase::Table& pla, const engine::Mask& mask);

// "Razão Lançamentos": the range of dates (from the first row's date to the last
// row's), then the ledger of `session`'s company printed through the hook. False when
// left without printing.
bool RAZAO_LANCAMENTO(const engine::Session& session, const engine::AccountEntries& entries, const engine::Mask& mask);

// The ledger's printing lives with the reports and is handed in at start-up: it prints
// the rows dated within [from, to], asking for the printer itself, the account's code
// shown with the account mask `mask`.
using AccountLedgerPrint = std::function<void(const engine::Session& session, const engine::AccountEntries& entries,
                                              const engine::Mask& mask, const base::Date& from, const base::Date& to)>;
void setAccountLedgerPrint(AccountLedgerPrint fn);
const AccountLedgerPrint& accountLedgerPrint();

} // namespace pemk::registers
