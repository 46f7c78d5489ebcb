#pragma once
// The month posting ("Gerar Mês"), the screen side: the working-period finder, the period
// dialog, then the engine's run (engine/posting.h) with its messages and progress dialogs
// shown by the kit, the index rebuild and the day-balance check in their own dialogs.
#include "engine/period.h"
#include "engine/session.h"

#include <string>

namespace pemk::bookkeeping {

// The whole operation (menu item and button "Gerar Mês").
void PRO_CES1();

// The file the journal of `period` is written to while the posting runs (the company
// folder of `session`).
std::string postingJournalWorkPath(const engine::Session& session, const engine::Period& period);

} // namespace pemk::bookkeeping
