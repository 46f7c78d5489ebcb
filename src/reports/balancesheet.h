#pragma once
// The balance sheet ("Balanço Patrimônial") of the working month: the accounts of the
// balance groups in code order down to the fourth level, each with its closing balance
// (accumulated) or the month's movement, optionally with the deeper accounts in detail,
// printed as pages of the legal book. The first page number is the book's page after
// December's journal (DIAPAGFN of the control record), which the options dialog may
// change; it is never written back.

namespace pemk::reports {

// The whole operation; accumulated: the closing balance, otherwise the month's movement.
bool RBALANCO1(bool accumulated = true);

} // namespace pemk::reports
