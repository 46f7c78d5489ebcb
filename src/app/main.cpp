// Pemk: the program's entry. The data root is the working directory.
#include "bookkeeping/baseyear.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/period.h"
#include "bookkeeping/posting.h"
#include "bookkeeping/postundo.h"
#include "bookkeeping/resultclose.h"
#include "bookkeeping/yearclose.h"
#include "bookkeeping/yearundo.h"
#include "core/errorsys.h"
#include "core/startup.h"
#include "core/tables.h"
#include "exchange/backup.h"
#include "kit/qtbackend.h"
#include "registers/companylookup.h"
#include "registers/control.h"
#include "registers/chartimport.h"
#include "registers/histor.h"
#include "registers/refcharts.h"
#include "registers/municip.h"
#include "registers/contador.h"
#include "registers/chart.h"
#include "registers/company.h"
#include "reports/histlisting.h"
#include "reports/reflisting.h"
#include "reports/munlisting.h"
#include "reports/contlisting.h"
#include "reports/chartlisting.h"
#include "reports/complisting.h"
#include "reports/journal.h"
#include "reports/trialbalance.h"
#include "reports/txtpreview.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pemk::core::ERRORSYS();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemk"));
    pemk::kit::QtBackend qt;
    pemk::kit::ScopedBackend scope(qt);
    pemk::registers::installCompanyLookup();
    pemk::registers::registerHistorRoutines();
    pemk::reports::installHistorListing();
    pemk::registers::registerRefChartRoutines();
    pemk::reports::installRefListing();
    pemk::registers::registerChartImportRoutines();
    pemk::registers::registerMunicipRoutines();
    pemk::reports::installMunicipListing();
    pemk::registers::registerContadorRoutines();
    pemk::reports::installContadorListing();
    pemk::registers::registerChartRoutines();
    pemk::reports::installChartListing();
    pemk::registers::registerCompanyRoutines();
    pemk::reports::installCompanyListing();
    pemk::reports::registerJournalEntryRoutines();
    pemk::registers::registerEntryRoutines();
    pemk::bookkeeping::registerEntryRoutines();
    pemk::bookkeeping::registerEntryScreenRoutines();
    pemk::bookkeeping::registerPostingEntryRoutines();
    pemk::bookkeeping::registerPostUndoEntryRoutines();
    pemk::bookkeeping::registerResultCloseEntryRoutines();
    pemk::bookkeeping::registerBaseYearEntryRoutines();
    pemk::bookkeeping::registerYearCloseEntryRoutines();
    pemk::bookkeeping::registerYearUndoEntryRoutines();
    pemk::exchange::registerBackupRoutines();
    pemk::reports::registerTrialBalanceRoutines();
    pemk::core::textPreviewSetup() = [] { pemk::reports::SETMTXTPREVIEW(true, 5, 2, false, true); };
    const int code = pemk::core::runProtected([] { pemk::core::MAIN(); });
    pemk::core::CLOSEALL();
    return code;
}
