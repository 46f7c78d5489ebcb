/*
 * Copies the working chart of another company, picked by number, into the open company's chart. A
 * dialog asks for the company number, checked against SEMPRE09 by CHECKEMP, with PESQEMP available
 * as a lookup; both fill the shared CompanyPick. The company table is released before
 * engine::copyChart runs, and every table is closed afterwards. When the copy ends as Declined,
 * the company's indexes are rebuilt.
 */
#include "registers/chartcopy.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/indexes.h"
#include "core/opening.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/chartcopy.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/companylookup.h"
#include "registers/registerscreen.h"
#include "xbase/table.h"

namespace pemk::registers {

void CAPIPLA1()
{
    // The session is taken before CLOSEALL.
    const engine::Session session = core::App::get().session();
    core::CLOSEALL();
    core::TablePtr emp = core::USE(core::SEMPRE09(), false);
    if (!emp) {
        kit::MsgInfo(kInUseExclusive, QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    // The dialog's own company number and name, filled by the validator and the lookup.
    core::CompanyPick pick;
    pick.emp = emp.get();
    kit::Dialog dlg(QStringLiteral("Capturar Plano"), 420, 150);
    kit::Say& head = dlg.say(10, 10, QStringLiteral("Informe a Empresa onde está o Plano de Contas Requerido"), 400, 16);
    head.font.bold = true;
    dlg.say(45, 10, QStringLiteral("Empresa Nº"), 70, 16);
    kit::Get& number = dlg.get(45, 85, kit::bind(pick.number, 2), QStringLiteral("99"), 30, 18);
    number.setName(QStringLiteral("Empresa Nº"));
    // An empty number fails the check without a lookup; otherwise CHECKEMP decides.
    number.valid = [&pick] {
        if (pick.number.trimmed().isEmpty())
            return false;
        return CHECKEMP(pick);
    };
    kit::Button& lupa = dlg.button(45, 118, QStringLiteral("..."), 20, 18, [&pick] { PESQEMP(pick); });
    lupa.bitmap = QStringLiteral("RES_lupa2");
    lupa.setName(QStringLiteral("Pesquisar"));
    lupa.cancel = true;
    lupa.tabStop = false;
    kit::Say& name = dlg.say(45, 145, QString(), 265, 18);
    name.setName(QStringLiteral("Razão Social"));
    name.source = [&pick] { return pick.name; };
    pick.numberField = &number;
    pick.nameLabel = &name;
    dlg.okButton(100, 120);
    dlg.cancelButton(100, 220);
    // Pressing OK is not enough: the number must also pass isCompanyNumber, or nothing is copied.
    if (dlg.exec() != kit::IdOk || !base::isCompanyNumber(pick.number)) {
        core::CLOSEALL();
        return;
    }
    // SEMPRE09 is released here so the copy runs without this screen holding it.
    emp.reset();
    core::ScreenNotices notices;
    const engine::ChartCopyOutcome outcome = engine::copyChart(session, pick.number, notices);
    core::CLOSEALL();
    // A rebuild that failed has said so.
    if (outcome == engine::ChartCopyOutcome::Declined)
        core::INDEXAREMP();
}

} // namespace pemk::registers
