#include "bookkeeping/runscreen.h"

#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"

namespace pemk::bookkeeping {

engine::RunSteps monthRunSteps()
{
    engine::RunSteps steps;
    // The rebuilds read the working period and the company from the shell's values, which
    // the period dialog set before the run.
    steps.rebuildIndex = [](const engine::TableDef& def) {
        if (def.file.rfind("LOTE", 0) == 0)
            core::CRIACDXLOT();
        else if (def.file.rfind("DIAR", 0) == 0)
            core::CRIACDXDIAR();
        else if (def.file == core::PLANO().file)
            core::CRIACDXEMP();
        else
            engine::rebuildIndex(core::App::get().session(), def);
    };
    // The creators check and repair in their progress dialogs; they too read the shell's period.
    steps.createTable = [](const engine::TableDef& def) {
        if (def.file.rfind("LOTE", 0) == 0)
            core::CRIADBFL();
        else if (def.file.rfind("DIAR", 0) == 0)
            core::CRIADBFD();
        else if (def.file.rfind("PLANO", 0) == 0)
            core::CRIADBFP();
        else if (def.file.rfind("CONTRO", 0) == 0)
            core::CRIADBFC();
        else
            engine::createTableStep({}, core::App::get().session(), def);
    };
    steps.dayCheck = [](xbase::Table& lote) {
        CADLOTCHK(lote);
        return core::App::get().TEMDIFE;
    };
    return steps;
}

} // namespace pemk::bookkeeping
