/*
 * Runs the month posting from the screen. The working-period finder in mode "G" is asked first,
 * and a fully posted year ends with a message. Otherwise the month is taken from the period dialog
 * and given to the engine's posting, with the screen's progress, notices and run steps. Tables are
 * closed on every path.
 */
#include "bookkeeping/posting.h"

#include "bookkeeping/period.h"
#include "bookkeeping/runscreen.h"
#include "core/app.h"
#include "core/tables.h"
#include "engine/posting.h"
#include "kit/messages.h"
#include "registers/periodfinder.h"

namespace pemk::bookkeeping {

std::string postingJournalWorkPath(const engine::Session& session, const engine::Period& period)
{
    return session.workingPath(engine::DIAR(period.mmStd(), period.yyStd()));
}

void PRO_CES1()
{
    const engine::Session session = core::App::get().session();
    const registers::WorkingPeriod found = registers::IDENTIFICA_MES_ANO(session, u"G");
    // A month of "13" from the finder means every month of the year is posted, so the dialog never
    // opens.
    if (found.TMES == QLatin1String("13")) {
        kit::MsgInfo(QStringLiteral("Já foi gerado todos os mesês do ano de ") + fourDigitYear(found.TANO)
                         + QStringLiteral(" não é mais possivel gerar mais algum mês. Finalize o ano!"),
                     QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    // A cancel returns without CLOSEALL, because SPMESANO has already closed every table.
    const auto period = SPMESANO(u"G");
    if (!period)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::postMonth(session, *period, progress, notices, monthRunSteps(session, *period));
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
