#include "exchange/registrations.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/opening.h"
#include "core/tables.h"

#include "exchange/backup.h"
#include "exchange/cashrestore.h"
#include "exchange/email.h"
#include "exchange/entryimport.h"
#include "exchange/supportupload.h"
#include "exchange/ziplib.h"

namespace pemk::exchange {
namespace {

// The driver's forms of the copies: fresh values with the driver's folder as the data
// root, the routine, every table closed after; exit code 0.
kit::Operation onDataRoot(std::function<void()> routine)
{
    return [routine = std::move(routine)](const kit::OperationContext& ctx) {
        core::App::reset();
        core::setDataRoot(ctx.root);
        routine();
        core::CLOSEALL();
        return 0;
    };
}

// The same with the company of the first word ("01" when none) open; exit 2 when it is
// no company number.
kit::Operation onOpenCompany(std::function<void()> routine)
{
    return [routine = std::move(routine)](const kit::OperationContext& ctx) {
        core::App::reset();
        core::setDataRoot(ctx.root);
        const QString nn = ctx.args.value(0, QStringLiteral("01"));
        if (!base::isCompanyNumber(nn))
            return 2;
        core::selectCompany(nn);
        routine();
        core::CLOSEALL();
        return 0;
    };
}

} // namespace

void registerAll()
{
    // The menu items and bar buttons, and the driver's operations of the same names.
    const core::Routine routines[] = {
        {"COPIASEG1", &COPIASEG1, onDataRoot},
        {"COPIASEG2", &COPIASEG2, onOpenCompany},
        {"COPIARES1", &COPIARES1, onDataRoot},
        {"COPIARES2", &COPIARES2, onOpenCompany},
    };
    core::registerRoutines(routines);
    // The driver's own operations.
    registerEntryImportOperations();
    registerCashRestoreOperations();
    registerEmailOperations();
    registerFtpOperations();
    registerZipLibraryOperations();
}

} // namespace pemk::exchange
