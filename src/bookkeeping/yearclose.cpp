#include "bookkeeping/yearclose.h"

#include "base/paths.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/yearclose.h"

namespace pemk::bookkeeping {

std::string closingChartWorkPath(const QString& tano)
{
    return core::App::get().session().workingPath(engine::PLANOyy(tano.toStdString()));
}

std::string closingControlWorkPath(const QString& tano)
{
    return core::App::get().session().workingPath(engine::CONTROyy(tano.toStdString()));
}

void FINALANO1()
{
    core::App& app = core::App::get();
    const auto year = FPEGAANO();
    if (!year)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::closeYear(app.session(), year->year(), progress, notices);
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
