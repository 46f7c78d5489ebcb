#include "bookkeeping/posting.h"

#include "bookkeeping/period.h"
#include "bookkeeping/runscreen.h"
#include "core/app.h"
#include "core/tables.h"
#include "engine/posting.h"
#include "kit/messages.h"
#include "registers/periodfinder.h"

namespace pemk::bookkeeping {

std::string postingJournalWorkPath(const QString& tmes, const QString& tano)
{
    return core::App::get().session().workingPath(engine::DIAR(tmes.toStdString(), tano.toStdString()));
}

void PRO_CES1()
{
    core::App& app = core::App::get();
    const registers::WorkingPeriod found = registers::IDENTIFICA_MES_ANO(app.session(), u"G");
    if (found.TMES == QLatin1String("13")) {
        kit::MsgInfo(QStringLiteral("Já foi gerado todos os mesês do ano de ") + fourDigitYear(found.TANO)
                         + QStringLiteral(" não é mais possivel gerar mais algum mês. Finalize o ano!"),
                     QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    const auto period = SPMESANO(u"G");
    if (!period)
        return;
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    engine::postMonth(app.session(), *period, progress, notices, monthRunSteps(app.session(), *period));
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping
