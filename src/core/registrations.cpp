#include "core/registrations.h"

#include "core/accents.h"
#include "core/coreoperations.h"
#include "core/utilityoperations.h"

namespace pemk::core {

void registerAll()
{
    registerAccentRoutines();
    registerAccentOperations();
    registerOperations();
    registerUtilityOperations();
}

} // namespace pemk::core
