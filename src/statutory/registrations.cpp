#include "statutory/registrations.h"

#include "core/entryroutines.h"
#include "statutory/fcont.h"
#include "statutory/sinco.h"
#include "statutory/sped.h"

namespace pemk::statutory {

void registerAll()
{
    // The menu items and bar buttons, and the driver's operations of the same names.
    const core::Routine routines[] = {
        {"SPED2", &SPED2, core::onCompanyThenClose},
        {"EXPOSINC1", &EXPOSINC1, core::onCompany},
        {"FCONT1", &FCONT1, core::onCompany},
    };
    core::registerRoutines(routines);
}

} // namespace pemk::statutory
