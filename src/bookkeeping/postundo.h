#pragma once
// The undo of a month's posting ("Restaurar Mês"), the screen side: the period dialog, then
// the engine's run (engine/postundo.h) with its messages and progress dialogs shown by the
// kit, the index rebuilds and the day-balance check in their own dialogs.
#include <functional>

namespace pemk::bookkeeping {

// The whole operation.
void RESTAU1();

// Called after each record the undo changes; a test can throw from it to stand for
// a failure half-way. Empty by default.
void setUndoRecordObserver(std::function<void()> observer);

// Registers "RESTAU1" as a menu entry routine, and the driver operation "RESTAU1"
// (args may start with the company number, default 01).
void registerPostUndoEntryRoutines();
void registerPostUndoOperations();

} // namespace pemk::bookkeeping
