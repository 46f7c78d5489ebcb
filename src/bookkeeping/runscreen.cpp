#include "bookkeeping/runscreen.h"

#include "bookkeeping/period.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"

namespace pemk::bookkeeping {

engine::RunSteps monthRunSteps(const engine::Session& session, const engine::Period& period)
{
    engine::RunSteps steps;
    // The rebuilds take the company and the month of the run, in their progress dialogs; a
    // failed one has said so, and the run ends.
    steps.rebuildIndex = [session, period](const engine::TableDef& def, engine::Notices& notices) {
        if (def.file.rfind("LOTE", 0) == 0)
            return core::CRIACDXLOT(period, notices);
        if (def.file.rfind("DIAR", 0) == 0)
            return core::CRIACDXDIAR(period, notices);
        if (def.file == core::PLANO().file)
            return core::CRIACDXEMP(notices);
        return engine::rebuildIndexStep({}, session, def, notices);
    };
    // The creators check and repair in their progress dialogs, with the run's period too.
    steps.createTable = [session, period](const engine::TableDef& def) {
        if (def.file.rfind("LOTE", 0) == 0)
            core::CRIADBFL(period);
        else if (def.file.rfind("DIAR", 0) == 0)
            core::CRIADBFD(period);
        else if (def.file.rfind("PLANO", 0) == 0)
            core::CRIADBFP(period);
        else if (def.file.rfind("CONTRO", 0) == 0)
            core::CRIADBFC(period);
        else
            engine::createTableStep({}, session, def);
    };
    steps.dayCheck = [period](xbase::Table& lote) { return showDayCheck(lote, period); };
    return steps;
}

} // namespace pemk::bookkeeping
