#include "core/coreoperations.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/opening.h"
#include "core/startup.h"
#include "core/tables.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/field.h"

#include <functional>

namespace pemk::core {

namespace {

// Fresh values for the data root (the driver's working folder).
void freshStart()
{
    App::reset();
    setStartupValues();
}

// 1 when the routine says it failed (a rebuild that could not write its files).
int guarded(const std::function<bool()>& fn)
{
    int code = 0;
    try {
        code = fn() ? 0 : 1;
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    CLOSEALL();
    return code;
}

// A company operation: the company number (two digits, default "01") names the folder.
kit::Operation companyOperation(const std::function<bool()>& routine)
{
    return [routine](const kit::OperationContext& ctx) {
        const QString number = ctx.args.value(0, QStringLiteral("01"));
        if (number.size() != 2 || !base::isDigits(number))
            return 2;
        freshStart();
        selectCompany(number);
        return guarded(routine);
    };
}

kit::Operation rootOperation(const std::function<bool()>& routine)
{
    return [routine](const kit::OperationContext&) {
        freshStart();
        return guarded(routine);
    };
}

} // namespace

void registerOperations()
{
    kit::registerExitTranslator([](std::exception_ptr e) -> std::optional<int> {
        try {
            std::rethrow_exception(e);
        } catch (const ProgramExit& x) {
            return x.code;
        } catch (const xbase::TornTable& x) {
            // As from the menu: the damaged table is named and the program goes on; it was
            // refused before anything was written to it.
            kit::MsgStop(QString::fromStdString(x.what()));
            return 0;
        } catch (const xbase::IndexDamaged& x) {
            // As from the menu: the index another station left half-written, or found
            // damaged, is made anew.
            try {
                rebuildInterruptedIndex(x.table());
            } catch (const ProgramExit& end) {
                return end.code;
            }
            return 0;
        } catch (const xbase::ReadFailed& x) {
            // As from the menu: told with the system's reason.
            tellReadFailed(x.file(), x.error());
            return 0;
        } catch (...) {
            return std::nullopt;
        }
    });
    kit::registerOperation(QStringLiteral("MAIN"), [](const kit::OperationContext&) {
        App::reset();
        return guarded([] {
            MAIN();
            return true;
        });
    });
    kit::registerOperation(QStringLiteral("CRIADBFE"), rootOperation([] {
                               CRIADBFE();
                               return true;
                           }));
    kit::registerOperation(QStringLiteral("CRIACDX"), rootOperation(&CRIACDX));
    kit::registerOperation(QStringLiteral("CRIADBFF"), companyOperation([] {
                               CRIADBFF();
                               return true;
                           }));
    kit::registerOperation(QStringLiteral("CRIACDXEMP"), companyOperation([] { return CRIACDXEMP(); }));
    kit::registerOperation(QStringLiteral("INDEXAREMP"), companyOperation(&INDEXAREMP));
}

void selectCompanyFromArgs(const kit::OperationContext& ctx)
{
    QString number = QStringLiteral("01");
    if (!ctx.args.isEmpty() && base::isCompanyNumber(ctx.args.first()))
        number = ctx.args.first();
    selectCompanyAt(ctx.root, number);
}

void selectCompanyAt(const QString& root, const QString& number)
{
    App::get().TMAE = root;
    selectCompany(number);
}

} // namespace pemk::core
