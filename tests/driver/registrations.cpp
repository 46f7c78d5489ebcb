// The driver's operations: the kit's own demonstration screens, then
// everything the program installs (program::registerAll, one line per folder;
// explicit calls keep the linker from dropping the folders' object files).
#include "registrations.h"

#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "program/program.h"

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
    // Menu items, bar buttons, listings and every folder's operations, as the
    // program installs them.
    program::registerAll();
}

} // namespace pemk::driver
