#include "core/indexes.h"

#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/indexrebuild.h"
#include "engine/period.h"
#include "kit/messages.h"
#include "xbase/path.h"

#include <QDir>
#include <cerrno>
#include <cstring>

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

void rebuildInterruptedIndex(const std::string& tablePath)
{
    CLOSEALL();
    const size_t slash = tablePath.find_last_of('/');
    const auto def = engine::tableDefOfFile(slash == std::string::npos ? tablePath : tablePath.substr(slash + 1));
    // A table outside the schema: its next open finds the index missing, and its own check
    // makes it anew.
    if (!def || def->tags.empty())
        return;
    const engine::Session session = App::get().session();
    if (xbase::resolvePath(session.tablePath(*def)) == xbase::resolvePath(tablePath)) {
        // The check's rebuild of the table's group, as for a missing index file.
        const auto isShared = [&] {
            for (const engine::TableDef* d : engine::sharedTables())
                if (d->file == def->file)
                    return true;
            return false;
        };
        if (isShared())
            rebuild(engine::sharedIndexes(), kAlert);
        else if (def->file == engine::PLANO().file)
            rebuild(engine::companyIndexes(), companyAlert());
        else if (def->file.rfind("DIAR", 0) == 0)
            rebuild(engine::tableIndexes(*def), journalAlert());
        else
            rebuild(engine::tableIndexes(*def), kAlert);
        return;
    }
    // A table of another folder (another company's chart, a closed year's archive read
    // there): made anew on its own.
    const engine::IndexRebuildResult result = engine::rebuildIndexAt({}, tablePath, *def);
    if (result.outcome == engine::IndexRebuild::InUse) {
        kit::MsgAlert(kAlert, QStringLiteral("Atenção "));
        throw ProgramExit{0};
    }
    ScreenNotices notices;
    engine::tellIndexRebuild(notices, result);
}

bool remakeIndexBeside(const engine::Period& period)
{
    const engine::Session session = App::get().session();
    ScreenProgress progress;
    ScreenNotices notices;
    const engine::IndexRebuild outcome = engine::rebuildIndexes(session, engine::entryIndexes(period), progress, notices);
    if (outcome == engine::IndexRebuild::InUse) {
        kit::MsgAlert(kAlert, QStringLiteral("Atenção "));
        throw ProgramExit{0};
    }
    return outcome == engine::IndexRebuild::Done;
}

void tellReadFailed(const std::string& file, int error)
{
    // The index code names no file; the tables name theirs and their index files'.
    const QString shown = file.empty() ? QStringLiteral("de índice") : QDir::toNativeSeparators(QString::fromStdString(file));
    kit::MsgStop(QStringLiteral("Não foi possível ler o arquivo %1 (%2).")
                     .arg(shown,
                          QString::fromLocal8Bit(std::strerror(error ? error : EIO))),
                 QStringLiteral("Atenção"));
}

bool INDEXAR() { return rebuild(engine::sharedIndexes(), kAlert); }
// The exclusive test comes before anything is erased, so a chart that another station has
// open keeps its index file.
bool INDEXAREMP() { return rebuild(engine::companyIndexes(), companyAlert()); }
bool INDEXARLOT(const engine::Period& period) { return rebuild(engine::entryIndexes(period), kAlert); }
bool INDEXARDIAR(const engine::Period& period) { return rebuild(engine::journalIndexes(period), journalAlert()); }

} // namespace pemk::core
