/*
 * Undoes a month's posting. The period dialog in mode "R" pre-fills the last posted month, and the
 * engine's undo then runs with the screen's progress, notices and run steps.
 */
#include "bookkeeping/postundo.h"

#include "bookkeeping/period.h"
#include "bookkeeping/runscreen.h"
#include "core/app.h"
#include "core/tables.h"
#include "engine/postundo.h"

namespace pemk::bookkeeping {

void RESTAU1()
{
    const engine::Session session = core::App::get().session();
    const auto period = SPMESANO(u"R");
    if (!period)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::undoPosting(session, *period, progress, notices, monthRunSteps(session, *period));
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
