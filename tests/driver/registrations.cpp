// Every folder that offers operations to the driver has one registration
// function; add its call here (explicit calls keep the linker from dropping
// the folder's object files).
#include "registrations.h"

#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "program/program.h"
#include "bookkeeping/baseyear.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/period.h"
#include "bookkeeping/posting.h"
#include "bookkeeping/postundo.h"
#include "bookkeeping/resultclose.h"
#include "bookkeeping/yearclose.h"
#include "bookkeeping/yearundo.h"
#include "core/coreoperations.h"
#include "core/accents.h"
#include "core/utilityoperations.h"
#include "bookkeeping/entries_extras.h"
#include "exchange/ziplib.h"
#include "registers/histrepair.h"
#include "exchange/backup.h"
#include "exchange/cashrestore.h"
#include "exchange/email.h"
#include "exchange/entryimport.h"
#include "exchange/supportupload.h"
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
#include "reports/terms.h"
#include "reports/ledger.h"
#include "reports/income.h"
#include "reports/trialbalance.h"
#include "statutory/fcont.h"
#include "statutory/sinco.h"
#include "statutory/sped.h"

namespace pemk::driver {

namespace {

// A small screen of the kit itself, for checking scripts and the driver:
// month and year fields, the month checked as 1 to 12.
int kitDemo(const kit::OperationContext&)
{
    QString month = "  ", year = "  ";
    kit::Dialog dlg("Selecionar Mês/Ano", 320, 110);
    dlg.say(20, 20, "Mês:");
    kit::Get& m = dlg.get(20, 60, kit::bind(month), "99", 30, 20);
    m.valid = [&] {
        const int v = month.trimmed().toInt();
        if (!month.trimmed().isEmpty() && (v < 1 || v > 12)) {
            kit::MsgInfo("Mês invalido.", "Informação");
            return false;
        }
        return true;
    };
    dlg.say(50, 20, "Ano:");
    dlg.get(50, 60, kit::bind(year), "99", 30, 20);
    dlg.okButton(80, 100);
    dlg.cancelButton(80, 170);
    if (dlg.exec() != kit::IdOk)
        return 1;
    kit::MsgInfo("Período " + month + "/" + year, "Resultado");
    return 0;
}

// Ends the run from deep inside, as the program's own exit does.
struct DemoExit {
    int code;
};

} // namespace

void registerAll()
{
    kit::registerOperation("KIT_DEMO", kitDemo);
    kit::registerOperation("KIT_DEMO_EXIT", [](const kit::OperationContext& ctx) -> int {
        kit::MsgStop("Saindo", "Fim");
        throw DemoExit{ctx.args.value(0, "5").toInt()};
    });
    kit::registerExitTranslator([](std::exception_ptr e) -> std::optional<int> {
        try {
            std::rethrow_exception(e);
        } catch (const DemoExit& x) {
            return x.code;
        } catch (...) {
            return std::nullopt;
        }
    });
    // Menu items, bar buttons and listings, as the program installs them.
    program::installProgramRoutines();
    registers::registerOpeningOperations();
    registers::registerHistorOperations();
    registers::registerRefChartOperations();
    registers::registerChartImportOperations();
    registers::registerMunicipOperations();
    registers::registerContadorOperations();
    registers::registerChartOperations();
    registers::registerCompanyOperations();
    reports::registerJournalOperations();
    reports::registerTermsOperations();
    reports::registerLedgerOperations();
    reports::registerTrialBalanceOperations();
    reports::registerIncomeOperations();
    statutory::registerSpedOperations();
    registers::registerControlOperations();
    bookkeeping::registerPeriodOperations();
    bookkeeping::registerEntryScreenOperations();
    bookkeeping::registerPostingOperations();
    bookkeeping::registerPostUndoOperations();
    bookkeeping::registerResultCloseOperations();
    bookkeeping::registerBaseYearOperations();
    bookkeeping::registerYearCloseOperations();
    bookkeeping::registerYearUndoOperations();
    exchange::registerBackupOperations();
    exchange::registerEntryImportOperations();
    exchange::registerCashRestoreOperations();
    exchange::registerEmailOperations();
    exchange::registerFtpOperations();
    core::registerAccentOperations();
    statutory::registerSincoOperations();
    statutory::registerFcontOperations();
    registers::registerHistRepairOperations([] { return bookkeeping::FPEGAANO(); });
    core::registerOperations();
    core::registerUtilityOperations();
    bookkeeping::registerEntryExtrasOperations();
    exchange::registerZipLibraryOperations();
}

} // namespace pemk::driver
