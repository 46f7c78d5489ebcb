/*
 * Starts the year-end closing from the screen and names the working files of its archives. The
 * year dialog gives the year as its December. The engine then closes that year with the screen's
 * progress and notices, and every table is closed.
 */
#include "bookkeeping/yearclose.h"

#include "base/paths.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/yearclose.h"

namespace pemk::bookkeeping {

std::string closingChartWorkPath(const engine::Session& session, const engine::Period& year)
{
    return session.workingPath(engine::PLANOyy(year.yyStd()));
}

std::string closingControlWorkPath(const engine::Session& session, const engine::Period& year)
{
    return session.workingPath(engine::CONTROyy(year.yyStd()));
}

void FINALANO1()
{
    const engine::Session session = core::App::get().session();
    const auto year = FPEGAANO();
    if (!year)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::closeYear(session, year->year(), progress, notices);
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
