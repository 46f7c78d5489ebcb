#include "core/registrations.h"

#include "core/accents.h"
#include "core/coreoperations.h"
#include "core/enginescreen.h"
#include "core/entryroutines.h"
#include "core/utilityoperations.h"
#include "engine/tablegate.h"

#include <memory>

namespace pemk::core {

void registerAll()
{
    // No table is written while an interrupted run's record lists it: every open first puts
    // back the runs of a station that is gone, and says so as the company's opening does.
    engine::guardTables(std::make_shared<ScreenNotices>());
    // The menu items and bar buttons of the folders' kind; the window's own (the calendar,
    // the calculator, leaving) are registerCoreEntryRoutines'.
    const Routine routines[] = {
        {"TROCCHAR1", &TROCCHAR1},  // its operation below
    };
    registerRoutines(routines);
    registerAccentOperations();
    registerOperations();
    registerUtilityOperations();
}

} // namespace pemk::core
