#include "reports/registrations.h"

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
    registerJournalEntryRoutines();
    registerJournalOperations();
    registerTermsEntryRoutines();
    registerTermsOperations();
    registerLedgerEntryRoutines();
    registerLedgerOperations();
    registerTrialBalanceRoutines();
    registerTrialBalanceOperations();
    registerIncomeRoutines();
    registerIncomeOperations();
    registerBalanceSheetRoutines();
    registerBalanceSheetOperations();
    registerMenuListingRoutines();
    registerMenuListingOperations();
    registerDuplicateCodeRoutines();
    registerDuplicateCodeOperations();
    registerYearLedgerRoutines();
    registerYearLedgerOperations();
    core::textPreviewSetup() = [] { SETMTXTPREVIEW(true, 5, 2, false, true); };
}

} // namespace pemk::reports
