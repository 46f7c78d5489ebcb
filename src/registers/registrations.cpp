#include "registers/registrations.h"

#include "core/entryroutines.h"
#include "registers/chart.h"
#include "registers/chartcopy.h"
#include "registers/chartimport.h"
#include "registers/company.h"
#include "registers/companylookup.h"
#include "registers/contador.h"
#include "registers/control.h"
#include "registers/histor.h"
#include "registers/municip.h"
#include "registers/refcharts.h"

namespace pemk::registers {

void registerAll()
{
    installCompanyLookup();
    // The menu items and bar buttons, and the driver's operations of the same names.
    const core::Routine routines[] = {
        {"CADHIS1", &CADHIS1, onDataRoot},
        {"PLANOREF1", &PLANOREF1},  // its operation below
        {"PLANOECF1", &PLANOECF1},  // its operation below
        {"IMPORTARPLANOREFERENCIAL", &IMPORTARPLANOREFERENCIAL, onCompanyRoot},
        {"IMPORTARPLANOREFERENCIALECF", &IMPORTARPLANOREFERENCIALECF, onCompanyRoot},
        {"IMPORTARPLANODECONTAS", &IMPORTARPLANODECONTAS, onCompanyRoot},
        {"CAPIPLA1", &CAPIPLA1, onCompanyRootThenClose},
        {"CONSUMUN1", &CONSUMUN1, onDataRoot},
        {"CONTADOR1", &CONTADOR1, onDataRoot},
        {"CONSUPLA1", &CONSUPLA1, onCompanyRootThenClose},
        {"CONSUEMP1", &CONSUEMP1, onDataRoot},
        {"CADCON1", &CADCON1},  // its operation below
    };
    core::registerRoutines(routines);
    // The operations that differ from their menu items (other arguments, exit codes).
    registerRefChartOperations();
    registerControlOperations();
    // The driver's own operations.
    registerOpeningOperations();
    registerHistorOperations();
    registerMunicipOperations();
}

} // namespace pemk::registers
