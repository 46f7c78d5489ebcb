/*
 * Runs the undo of a year-end closing from the menu: a warning that restoring overwrites the
 * current accounts, a year prompt, then engine::undoYearClose for that year, with every table
 * closed afterwards.
 */
#include "bookkeeping/yearundo.h"

#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "bookkeeping/yearclose.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "engine/yearundo.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <exception>
#include <stdexcept>

namespace pemk::bookkeeping {

namespace {

// The warning before the undo; false after Cancel.
bool warningDialog()
{
    kit::Dialog dlg(QStringLiteral("INFORMAÇÃO IMPORTANTE"), 385, 180);
    dlg.group(5, 5, 370, 125);
    const QString lines[] = {
        QStringLiteral("Quando você restaurar o ano que deseja, irá sobrepor todas as"),
        QStringLiteral("contas já existentes pelos valores e nomeclaturas  utilizadas"),
        QStringLiteral("no  ano  em  que  está  sendo  restaurado,  caso haja\u00A0 contas"),
        QStringLiteral("cadastradas tomar cuidado com as nomeclaturas sobrepostas..."),
    };
    int row = 20;
    for (const QString& text : lines) {
        dlg.say(row, 15, text).font = kit::Font{QStringLiteral("Arial"), 0, true};
        row += 25;
    }
    dlg.okButton(140, 120);
    dlg.cancelButton(140, 215);
    // Only the Ok button goes on; Cancel or closing the dialog ends the operation before any year
    // is asked for.
    return dlg.exec() == kit::IdOk;
}

} // namespace

void RESTAANO(const engine::Session& session, const engine::Period& year)
{
    core::ScreenNotices notices;
    engine::undoYearClose(session, year.year(), notices);
    core::CLOSEALL();
}

void RESTANO1()
{
    // The session is copied before the dialogs, so the undo works on the company that was open
    // when the action started.
    const engine::Session session = core::App::get().session();
    if (!warningDialog())
        return;
    const auto year = FPEGAANO();
    // An empty result from FPEGAANO ends the run without calling RESTAANO.
    if (!year)
        return;
    RESTAANO(session, *year);
}

} // namespace pemk::bookkeeping
