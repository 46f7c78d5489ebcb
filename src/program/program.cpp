#include "program/program.h"

#include "bookkeeping/baseyear.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/period.h"
#include "bookkeeping/posting.h"
#include "bookkeeping/postundo.h"
#include "bookkeeping/resultclose.h"
#include "bookkeeping/yearclose.h"
#include "bookkeeping/yearundo.h"
#include "core/startup.h"
#include "core/accents.h"
#include "registers/histrepair.h"
#include "exchange/backup.h"
#include "registers/chart.h"
#include "registers/chartimport.h"
#include "registers/company.h"
#include "registers/companylookup.h"
#include "registers/contador.h"
#include "registers/control.h"
#include "registers/histor.h"
#include "registers/municip.h"
#include "registers/refcharts.h"
#include "reports/chartlisting.h"
#include "reports/complisting.h"
#include "reports/contlisting.h"
#include "reports/histlisting.h"
#include "reports/journal.h"
#include "reports/terms.h"
#include "reports/ledger.h"
#include "reports/munlisting.h"
#include "reports/reflisting.h"
#include "reports/income.h"
#include "reports/trialbalance.h"
#include "reports/txtpreview.h"
#include "statutory/fcont.h"
#include "statutory/sinco.h"
#include "statutory/sped.h"

namespace pemk::program {

void installProgramRoutines()
{
    registers::installCompanyLookup();
    registers::registerHistorRoutines();
    reports::installHistorListing();
    registers::registerRefChartRoutines();
    reports::installRefListing();
    registers::registerChartImportRoutines();
    registers::registerMunicipRoutines();
    reports::installMunicipListing();
    registers::registerContadorRoutines();
    reports::installContadorListing();
    registers::registerChartRoutines();
    reports::installChartListing();
    registers::registerCompanyRoutines();
    reports::installCompanyListing();
    reports::registerJournalEntryRoutines();
    reports::registerTermsEntryRoutines();
    reports::registerLedgerEntryRoutines();
    registers::registerEntryRoutines();
    bookkeeping::registerEntryRoutines();
    bookkeeping::registerEntryScreenRoutines();
    bookkeeping::registerPostingEntryRoutines();
    bookkeeping::registerPostUndoEntryRoutines();
    bookkeeping::registerResultCloseEntryRoutines();
    bookkeeping::registerBaseYearEntryRoutines();
    bookkeeping::registerYearCloseEntryRoutines();
    bookkeeping::registerYearUndoEntryRoutines();
    exchange::registerBackupRoutines();
    reports::registerTrialBalanceRoutines();
    reports::registerIncomeRoutines();
    statutory::registerSpedRoutines();
    core::registerAccentRoutines();
    statutory::registerSincoEntryRoutines();
    statutory::registerFcontEntryRoutines();
    registers::registerHistRepairRoutines([] { return bookkeeping::FPEGAANO(); });
    core::textPreviewSetup() = [] { reports::SETMTXTPREVIEW(true, 5, 2, false, true); };
}

} // namespace pemk::program
