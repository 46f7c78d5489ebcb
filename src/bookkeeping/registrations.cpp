#include "bookkeeping/registrations.h"

#include "bookkeeping/baseyear.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_extras.h"
#include "bookkeeping/grid.h"
#include "bookkeeping/period.h"
#include "bookkeeping/posting.h"
#include "bookkeeping/postundo.h"
#include "bookkeeping/resultclose.h"
#include "bookkeeping/yearclose.h"
#include "bookkeeping/yearundo.h"
#include "registers/histrepair.h"

namespace pemk::bookkeeping {

void registerAll()
{
    registerEntryRoutines();
    registerPeriodOperations();
    registerEntryScreenRoutines();
    registerEntryScreenOperations();
    registerPostingEntryRoutines();
    registerPostingOperations();
    registerPostUndoEntryRoutines();
    registerPostUndoOperations();
    registerResultCloseEntryRoutines();
    registerResultCloseOperations();
    registerBaseYearEntryRoutines();
    registerBaseYearOperations();
    registerYearCloseEntryRoutines();
    registerYearCloseOperations();
    registerYearUndoEntryRoutines();
    registerYearUndoOperations();
    registerEntryExtrasOperations();
    registerGridOperations();
    // The standard-text repair of the registers asks the year with the books' dialog.
    registers::registerHistRepairRoutines([] { return FPEGAANO(); });
    registers::registerHistRepairOperations([] { return FPEGAANO(); });
}

} // namespace pemk::bookkeeping
