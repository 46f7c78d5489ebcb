/*
 * Runs the SINCO export for one bookkeeping year. The year comes from bookkeeping::FPEGAANO, and
 * nothing happens when it gives none. The engine prepares first. A folder dialog follows, where
 * the field and the picker button share one 60-column string. The engine's export then runs into
 * the resolved folder inside a wait box. Every path after the year is known ends with CLOSEALL.
 * Once the dialog is accepted, the period is set to month 12 of that year whether or not the
 * folder could be resolved.
 */
#include "statutory/sinco.h"

#include "base/paths.h"
#include "base/settings.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/sinco.h"
#include "kit/dialog.h"
#include "kit/messages.h"

#include <QDir>

namespace pemk::statutory {

namespace {

const QString kDefaultFolder = QStringLiteral("c:\\Sinco");

// A folder as the user writes it ("c:\Sinco", or a folder of this system) made a
// file-system path; empty when its drive is not available.
QString folderPath(const QString& written)
{
    // Trimmed first, so the 60-column padding of the dialog's field never reaches the drive
    // resolver.
    return base::resolveDrivePath(written.trimmed(), base::Settings());
}

} // namespace

void EXPOSINC1()
{
    const engine::Session session = core::App::get().session();
    const auto year = bookkeeping::FPEGAANO();
    if (!year)
        return;
    const QString yy = year->yy();
    core::ScreenNotices notices;
    // A failed preparation ends the screen before any dialog, with the tables closed.
    if (!engine::sinco::prepare(session, yy, notices)) {
        core::CLOSEALL();
        return;
    }
    // The default folder is created ahead only when its drive resolves; an empty result skips the
    // creation silently.
    if (const QString def = folderPath(kDefaultFolder); !def.isEmpty())
        QDir().mkpath(def);

    // Padded to the width of 60 the field is bound with, so the field shows and edits a full-width
    // value.
    QString folder = kDefaultFolder.leftJustified(60);
    kit::Dialog dlg(QStringLiteral("Exportar Arquivos SINCO Contábil"), 530, 100);
    dlg.say(15, 10, QStringLiteral("Pasta Gravação:"), 90, 14);
    kit::Get& field = dlg.get(13, 100, kit::bind(folder, 60), QString(), 330, 16);
    field.setName(QStringLiteral("Pasta Gravação:"));
    kit::Button& pick = dlg.button(13, 435, QString(), 20, 16, [&] {
        if (const auto chosen = kit::chooseFolder(QStringLiteral("Pasta para Gravação"), folderPath(QStringLiteral("c:\\")))) {
            // The picked folder is padded the same way, then load() and refresh() put it into the
            // visible field.
            folder = chosen->leftJustified(60);
            field.load();
            dlg.refresh();
        }
    });
    pick.bitmap = QStringLiteral("RES_LUPA2");
    pick.setName(QStringLiteral("PASTA"));
    pick.tabStop = false;
    dlg.okButton(50, 180);
    dlg.cancelButton(50, 260);
    if (dlg.exec() != kit::IdOk) {
        core::CLOSEALL();
        return;
    }

    // Resolved again after the dialog, since the user may have typed a folder on a drive that is
    // not available.
    const QString target = folderPath(folder);
    if (target.isEmpty()) {
        kit::MsgAlert(QStringLiteral("Não foi possível criar a pasta ") + folder.trimmed(), QStringLiteral("Atenção"));
    } else {
        kit::MsgRun(QStringLiteral("Aguarde Gerando os Registros !! , Aguarde..."),
                    QStringLiteral("Sinco Contábeis - Aguarde Gerando..."),
                    [&] { engine::sinco::exportSinco(session, yy, target, notices); });
    }
    // The journal walk leaves the last month looked at at December of the year.
    bookkeeping::setPeriod(QStringLiteral("12"), yy);
    core::CLOSEALL();
}

} // namespace pemk::statutory
