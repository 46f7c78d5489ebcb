#include "registers/registrations.h"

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
    registerOpeningOperations();
    registerHistorRoutines();
    registerHistorOperations();
    registerRefChartRoutines();
    registerRefChartOperations();
    registerChartImportRoutines();
    registerChartImportOperations();
    registerChartCopyOperations();
    registerMunicipRoutines();
    registerMunicipOperations();
    registerContadorRoutines();
    registerContadorOperations();
    registerChartRoutines();
    registerChartOperations();
    registerCompanyRoutines();
    registerCompanyOperations();
    registerEntryRoutines();
    registerControlOperations();
}

} // namespace pemk::registers
