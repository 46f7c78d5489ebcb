#include "bookkeeping/postundo.h"

#include "bookkeeping/period.h"
#include "bookkeeping/runscreen.h"
#include "core/app.h"
#include "core/tables.h"
#include "engine/postundo.h"

namespace pemk::bookkeeping {

void RESTAU1()
{
    core::App& app = core::App::get();
    const auto period = SPMESANO(u"R");
    if (!period)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::undoPosting(app.session(), *period, progress, notices, monthRunSteps(app.session(), *period));
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
