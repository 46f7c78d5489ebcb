#pragma once
// The undo of a month's posting ("Restaurar Mês"): erases the month's journal and sets
// the month's debits, credits and closing balance of every account to zero, with the
// next month's opening balance (not in December). Only the last posted month of an
// open year can be undone; the entry file is not touched.
//
// The run checks the period chain and takes the journal's and the chart's file locks
// before it changes anything. A failure half-way puts every journal line and chart
// field back, so the month stays posted as it was; the month only counts as open once
// its journal file is gone.
#include <functional>

namespace pemk::kit {
class Meter;
class Say;
} // namespace pemk::kit
namespace pemk::xbase { class Table; }

namespace pemk::bookkeeping {

// The whole operation.
void RESTAU1();

// The two passes, each in its progress dialog ("Restaurando Lançamentos",
// "Restaurando Saldos"): every journal line deleted; the month's chart fields zeroed.
void RESTAU1LAN(xbase::Table& dia);
void RESTAU1SAL(xbase::Table& pla);
void RESTAURAL(xbase::Table& dia, kit::Meter& meter, kit::Say& text);
void RESTAURAS(xbase::Table& pla, kit::Meter& meter, kit::Say& text);

// Called after each record a pass changes; a test can throw from it to stand for
// a failure half-way. Empty by default.
void setUndoRecordObserver(std::function<void()> observer);

// Registers "RESTAU1" as a menu entry routine, and the driver operation "RESTAU1"
// (args may start with the company number, default 01).
void registerPostUndoEntryRoutines();
void registerPostUndoOperations();

} // namespace pemk::bookkeeping
