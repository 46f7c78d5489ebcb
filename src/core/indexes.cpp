#include "core/indexes.h"

#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/indexrebuild.h"
#include "engine/period.h"
#include "kit/messages.h"

namespace pemk::core {

namespace {

const QString kAlert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! ");

// The rebuild in its progress dialog, its failures told through `notices`; a table in use
// elsewhere ends the program.
bool rebuild(const engine::IndexGroup& group, const QString& alert, engine::Notices& notices)
{
    const engine::Session session = App::get().session();
    CLOSEALL();
    ScreenProgress progress;
    const engine::IndexRebuild outcome = engine::rebuildIndexes(session, group, progress, notices);
    App::get().EXCLUSIVE = true;
    CLOSEALL();
    if (outcome == engine::IndexRebuild::InUse) {
        kit::MsgAlert(alert, QStringLiteral("Atenção "));
        throw ProgramExit{0};
    }
    return outcome == engine::IndexRebuild::Done;
}

bool rebuild(const engine::IndexGroup& group, const QString& alert)
{
    ScreenNotices notices;
    return rebuild(group, alert, notices);
}

bool check(const engine::IndexGroup& group, const QString& alert, engine::Notices& notices)
{
    if (!engine::indexesMissing(App::get().session(), group))
        return true;
    return rebuild(group, alert, notices);
}

bool check(const engine::IndexGroup& group, const QString& alert)
{
    ScreenNotices notices;
    return check(group, alert, notices);
}

const QString companyAlert() { return kAlert + QStringLiteral("01"); }
const QString journalAlert() { return QStringLiteral("Arquivos sendo organizados, Aguarde sistema será finalizado !!! "); }

} // namespace

bool CRIACDX() { return check(engine::sharedIndexes(), kAlert); }
bool CRIACDXEMP() { return check(engine::companyIndexes(), companyAlert()); }
bool CRIACDXLOT(const engine::Period& period) { return check(engine::entryIndexes(period), kAlert); }
bool CRIACDXDIAR(const engine::Period& period) { return check(engine::journalIndexes(period), journalAlert()); }
bool CRIACDXEMP(engine::Notices& notices) { return check(engine::companyIndexes(), companyAlert(), notices); }
bool CRIACDXLOT(const engine::Period& period, engine::Notices& notices)
{
    return check(engine::entryIndexes(period), kAlert, notices);
}
bool CRIACDXDIAR(const engine::Period& period, engine::Notices& notices)
{
    return check(engine::journalIndexes(period), journalAlert(), notices);
}

bool INDEXAR() { return rebuild(engine::sharedIndexes(), kAlert); }
// The exclusive test comes before anything is erased, so a chart that another station has
// open keeps its index file.
bool INDEXAREMP() { return rebuild(engine::companyIndexes(), companyAlert()); }
bool INDEXARLOT(const engine::Period& period) { return rebuild(engine::entryIndexes(period), kAlert); }
bool INDEXARDIAR(const engine::Period& period) { return rebuild(engine::journalIndexes(period), journalAlert()); }

} // namespace pemk::core
