#include "core/registrations.h"

#include "core/accents.h"
#include "core/coreoperations.h"
#include "core/entryroutines.h"
#include "core/utilityoperations.h"

namespace pemk::core {

void registerAll()
{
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
