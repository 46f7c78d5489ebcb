#pragma once
// The undo of a month's posting ("Restaurar Mês"), the screen side: the period dialog, then
// the engine's run (engine/postundo.h) with its messages and progress dialogs shown by the
// kit, the index rebuilds and the day-balance check in their own dialogs.
namespace pemk::bookkeeping {

// The whole operation.
void RESTAU1();

} // namespace pemk::bookkeeping
