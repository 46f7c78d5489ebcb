#include "bookkeeping/baseyear.h"

#include "base/paths.h"
#include "bookkeeping/period.h"
#include "bookkeeping/runscreen.h"
#include "engine/baseyear.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

namespace pemk::bookkeeping {

namespace {

// The year dialog of the set-up; false after Cancel.
bool baseYearDialog(QString& year)
{
    kit::Dialog dlg(QStringLiteral("Gerar Base Contabilidade"), 320, 110);
    dlg.group(5, 5, 305, 65);
    dlg.say(15, 20, QStringLiteral("Informe o Ano que você vai contabilizar"));
    dlg.say(37, 90, QStringLiteral("Ano:"));
    kit::Get& g = dlg.get(34, 130, kit::bind(year, 2), QStringLiteral("99"), 30, 14);
    g.valid = [&year] { return !year.trimmed().isEmpty(); };
    g.font = kit::Font{QStringLiteral("Arial"), 16, true};
    dlg.okButton(80, 95);
    dlg.cancelButton(80, 175);
    return dlg.exec() == kit::IdOk;
}

} // namespace

bool BASECONT1()
{
    const engine::Session session = core::App::get().session();
    QString year = QStringLiteral("  ");
    if (!baseYearDialog(year) || !base::isDigits(year.trimmed())) {
        core::CLOSEALL();
        return false;
    }
    // December of the year before; the year before 00 is 99, as the period chain wraps.
    const int previous = (year.trimmed().toInt() + 99) % 100;
    const engine::Period period(12, previous);
    // The last month looked at.
    setPeriod(period.mm(), period.yy());

    core::ScreenNotices notices;
    engine::setUpBaseYear(session, period, notices, monthRunSteps(session, period));
    core::CLOSEALL();
    return true;
}

void registerBaseYearOperations()
{
    kit::registerOperation(QStringLiteral("BASECONT1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        return BASECONT1() ? 0 : 1;
    });
}

} // namespace pemk::bookkeeping
