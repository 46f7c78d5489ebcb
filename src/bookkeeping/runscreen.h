#pragma once
// The screens' steps inside the engine's month runs: the index rebuilds of the month's
// files in their progress dialogs, and the day-balance check's dialog.
#include "core/enginescreen.h"
#include "engine/monthrun.h"
#include "engine/period.h"
#include "engine/session.h"

namespace pemk::bookkeeping {

// The steps of a run of `period` on the company of `session`: its month's files are the
// ones rebuilt or made.
engine::RunSteps monthRunSteps(const engine::Session& session, const engine::Period& period);

} // namespace pemk::bookkeeping
