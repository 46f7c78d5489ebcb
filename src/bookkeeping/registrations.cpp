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
#include "core/entryroutines.h"
#include "kit/messages.h"
#include "registers/control.h"
#include "registers/histrepair.h"

namespace pemk::bookkeeping {

void registerAll()
{
    // The standard-text repair of the registers asks the year with the books' dialog.
    const registers::YearAsker askYear = [] { return FPEGAANO(); };
    // The menu items and bar buttons, and the driver's operations of the same names.
    const core::Routine routines[] = {
        {"CONTROLECONSERTO", [] { registers::CONTROLECONSERTO(FPEGAANO); }, core::onCompany},
        {"CADLOT1", &CADLOT1},  // its operation below
        {"CADLOT2", &CADLOT2, core::onCompany},
        {"PRO_CES1", &PRO_CES1, core::onCompany},
        {"RESTAU1", &RESTAU1, core::onCompany},
        {"ENCONTAS1",
         [] {
             kit::WaitBox box(QStringLiteral("Aguarde, processando informações do encerramento..."));
             ENCONTAS1(box);
         }},  // its operation below
        {"BASECONT1", &BASECONT1},  // its operation below
        {"FINALANO1", &FINALANO1, core::onCompany},
        {"RESTANO1", &RESTANO1, core::onCompany},
        {"VERIFICARHISTORICO", [askYear] { registers::VERIFICARHISTORICO(askYear); }},  // its operation below
        {"CORRIGIRHISTORICO", [askYear] { registers::CORRIGIRHISTORICO(askYear); }},    // its operation below
    };
    core::registerRoutines(routines);
    // The operations that differ from their menu items (exit codes, the wait box, a fresh start).
    registerEntryScreenOperations();
    registerResultCloseOperations();
    registerBaseYearOperations();
    registers::registerHistRepairOperations(askYear);
    // The driver's own operations.
    registerPeriodOperations();
    registerEntryExtrasOperations();
}

} // namespace pemk::bookkeeping
