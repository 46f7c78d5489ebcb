#pragma once
// The screens' steps inside the engine's month runs: the index rebuilds of the month's
// files in their progress dialogs, and the day-balance check's dialog.
#include "core/enginescreen.h"
#include "engine/monthrun.h"

namespace pemk::bookkeeping {

engine::RunSteps monthRunSteps();

} // namespace pemk::bookkeeping
