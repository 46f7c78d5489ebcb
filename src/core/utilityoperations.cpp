/*
 * Registers the utility routines with the test driver under their names. Each one is wrapped as an
 * operation that starts from fresh process-wide values, runs with the driver's arguments and
 * returns an exit code.
 */
#include "core/utilityoperations.h"

#include "core/app.h"
#include "core/periodtwin.h"
#include "core/startup.h"
#include "core/tables.h"
#include "core/useraccess.h"
#include "core/utilities.h"
#include "core/webservices.h"
#include "kit/messages.h"
#include "kit/operations.h"

#include <functional>

namespace pemk::core {

namespace {

using Routine = std::function<void(const QStringList& args)>;

kit::Operation operation(Routine routine)
{
    return [routine](const kit::OperationContext& ctx) {
        // The user is set after the reset and the startup values, on top of the fresh state.
        App::reset();
        setStartupValues();
        App::get().USUARIO = qEnvironmentVariable("PEMK_USER");
        int code = 0;
        try {
            routine(ctx.args);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        // Runs after a normal end and after ProgramExit alike, so tables a routine left open do
        // not carry into the next operation.
        CLOSEALL();
        return code;
    };
}

// The routine's logical answer shown as the driver's last record.
void answer(bool value)
{
    kit::MsgInfo(value ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("Resultado"));
}

} // namespace

void registerUtilityOperations()
{
    // Missing arguments arrive as empty strings through QStringList::value, so a routine receives
    // blanks instead of an index error. MENDISP, ACEMOD3, TELA_DADOS, CHATMSN and MAPSGOOGLE show
    // no "Resultado" record.
    const auto reg = [](const char* name, Routine r) { kit::registerOperation(QString::fromLatin1(name), operation(std::move(r))); };
    reg("CPF", [](const QStringList& a) { answer(CPF(a.value(0))); });
    reg("NEGATIV", [](const QStringList& a) { answer(NEGATIV(a.value(0).toDouble())); });
    reg("MENDISP", [](const QStringList& a) { MENDISP(a.value(0)); });
    reg("VELL_SPMESANO", [](const QStringList&) { answer(VELL_SPMESANO().has_value()); });
    reg("PERMITIR", [](const QStringList& a) { answer(PERMITIR(a.value(0))); });
    reg("AUTORIZAR", [](const QStringList&) { answer(AUTORIZAR()); });
    reg("ACEMOD3", [](const QStringList& a) { ACEMOD3(a.value(0)); });
    reg("CONSULTARCEP", [](const QStringList& a) { answer(CONSULTARCEP(a.value(0))); });
    reg("TELA_DADOS", [](const QStringList&) { TELA_DADOS(); });
    reg("CONFIG_MAIL", [](const QStringList&) { answer(CONFIG_MAIL()); });
    reg("ENVIA_MAIL", [](const QStringList& a) { answer(ENVIA_MAIL({a.value(0), a.value(1), a.value(2)})); });
    reg("CHATMSN", [](const QStringList&) { CHATMSN(); });
    reg("MAPSGOOGLE", [](const QStringList& a) { MAPSGOOGLE(a.value(0), a.value(1), a.value(2), a.value(3), a.value(4)); });
    reg("VALIDIE", [](const QStringList& a) { answer(VALIDIE(a.value(0), a.value(1))); });
}

} // namespace pemk::core
