#include "reports/registrations.h"

#include "core/entryroutines.h"
#include "core/startup.h"
#include "reports/accountledger.h"
#include "reports/balancesheet.h"
#include "reports/duplicatecodes.h"
#include "reports/menulistings.h"
#include "reports/chartlisting.h"
#include "reports/complisting.h"
#include "reports/entrylisting.h"
#include "reports/contlisting.h"
#include "reports/histlisting.h"
#include "reports/income.h"
#include "reports/journal.h"
#include "reports/ledger.h"
#include "reports/munlisting.h"
#include "reports/reflisting.h"
#include "reports/reportrun.h"
#include "reports/terms.h"
#include "reports/trialbalance.h"
#include "reports/txtpreview.h"
#include "reports/yearledger.h"

namespace pemk::reports {

void registerAll()
{
    // The listings the register screens print.
    installHistorListing();
    installRefListing();
    installMunicipListing();
    installContadorListing();
    installChartListing();
    installCompanyListing();
    installAccountLedgerPrint();
    installEntryListing();
    // The menu items and bar buttons, and the driver's operations of the same names.
    const core::Routine routines[] = {
        {"RDIARIO1", &RDIARIO1, core::onCompany},
        {"RTERMOS1", &RTERMOS1, core::onCompany},
        {"RRAZAO1", &RRAZAO1, core::onCompany},
        {"RBALCT1", &RBALCT1, core::onCompanyThenClose},
        {"RBALCT2", &RBALCT2, core::onCompanyThenClose},
        {"RBALCT3", &RBALCT3, core::onCompanyThenClose},
        {"RBALCT4", &RBALCT4, core::onCompanyThenClose},
        {"RDEMRESU1", &RDEMRESU1},  // its operation below
        {"RBALANCO1", &RBALANCO1},  // its operation below
        {"RHISTOR1", &RHISTOR1, core::onCompanyThenClose},
        {"RPLACON1", &RPLACON1, core::onCompanyThenClose},
        {"RPLACLI1", &RPLACLI1, core::onCompanyThenClose},
        {"RPLADUP1", &RPLADUP1, core::onCompanyThenClose},
        {"RRAZAOANUAL", &RRAZAOANUAL, core::onCompanyThenClose},
    };
    core::registerRoutines(routines);
    // The statements take their switch from the driver's words: "RDEMRESU1" [NN] [A]
    // (monthly unless A), "RBALANCO1" [NN] [M] (accumulated unless M).
    registerStatementOperation(QStringLiteral("RDEMRESU1"), QStringLiteral("A"), true, &RDEMRESU1);
    registerStatementOperation(QStringLiteral("RBALANCO1"), QStringLiteral("M"), false, &RBALANCO1);
    core::textPreviewSetup() = [] { SETMTXTPREVIEW(true, 5, 2, false, true); };
}

} // namespace pemk::reports
