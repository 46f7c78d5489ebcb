#include "statutory/registrations.h"

#include "statutory/fcont.h"
#include "statutory/sinco.h"
#include "statutory/sped.h"

namespace pemk::statutory {

void registerAll()
{
    registerSpedRoutines();
    registerSpedOperations();
    registerSincoEntryRoutines();
    registerSincoOperations();
    registerFcontEntryRoutines();
    registerFcontOperations();
}

} // namespace pemk::statutory
