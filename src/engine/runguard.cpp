#include "engine/runguard.h"
#include "engine/tablegate.h"

#include "engine/indexrebuild.h"
#include "engine/monthrun.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/tablegate.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace pemk::engine {

namespace {

void eraseTable(const std::string& path)
{
    xbase::eraseFile(xbase::Table::indexPath(path));
    xbase::eraseFile(path);
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error ? error : EIO)); }

QString notWrittenFor(const QString& reason, const QString& nothingChanged)
{
    return QStringLiteral("Não foi possível gravar os arquivos (") + reason + QStringLiteral("); ") + nothingChanged;
}

} // namespace

RunGuard::RunGuard(Session session)
    : session_(std::move(session)), recovery_(session_.companyPath().toStdString())
{
}

RunGuard::~RunGuard()
{
    if (!ended_)
        rollback();
}

xbase::Table* RunGuard::open(const std::string& path, xbase::OpenMode mode)
{
    auto r = xbase::Table::open(path, mode);
    if (r.inUse() || !r.table)
        return nullptr;
    tables_.push_back(std::move(r.table));
    return tables_.back().get();
}

xbase::Table* RunGuard::open(const TableDef& def, xbase::OpenMode mode)
{
    const std::string path = session_.tablePath(def);
    xbase::Table* t = open(path, mode);
    if (!t || indexUsable(*t, def))
        return t;
    tables_.pop_back();
    // Made anew under a recovery record of its own. One that cannot be recorded or written
    // ends the run as refused or failed (unrecorded(), failed()), its tables put back.
    const IndexRebuildResult made =
        rebuildIndexAt(QFile::encodeName(session_.folderOf(def)).toStdString(), path, def);
    switch (made.outcome) {
    case IndexRebuild::Done:
        t = open(path, mode);
        if (t && !indexUsable(*t, def)) {
            tables_.pop_back();
            return nullptr;
        }
        return t;
    case IndexRebuild::InUse:
        return nullptr;
    case IndexRebuild::NotRecorded:
        unrecorded_ = true;
        unrecordedError_ = made.error;
        break;
    case IndexRebuild::NotWritten:
        noteFailure(made.error);
        break;
    }
    rollback();
    return nullptr;
}

xbase::Table* RunGuard::createWorking(const TableDef& def)
{
    if (ended_)
        return nullptr;
    const std::string work = session_.workingPath(def);
    // Neither name is there before the run: putting the run back erases both.
    if (!willChange(work) || !willChange(session_.tablePath(def))) {
        unrecorded_ = true;
        return nullptr;
    }
    working_.push_back({work, session_.tablePath(def), nullptr});
    xbase::Table* t = nullptr;
    const bool made = attempt([&] {
        xbase::Table::create(work, def.fields);
        t = open(work, xbase::OpenMode::Exclusive);
        if (!t)
            return;
        working_.back().table = t;
        if (!def.tags.empty()) {
            std::vector<std::pair<std::string, std::string>> tags;
            for (const auto& tag : def.tags)
                tags.emplace_back(tag.name, tag.expr);
            t->createTags(tags);
            t->setOrder(0);
        }
    });
    return made ? t : nullptr;
}

bool RunGuard::willChange(xbase::Table& t)
{
    if (std::find(changed_.begin(), changed_.end(), t.path()) == changed_.end())
        changed_.push_back(t.path());
    return willChange(t.path());
}

bool RunGuard::willChange(const std::string& path)
{
    if (ended_)
        return false;
    if (recovery_.willChange(path))
        return true;
    unrecordedError_ = recovery_.error();
    // The run refuses: it is put back now, so that none of its copies is left in the folder
    // while the refusal is told (on a full disk they take the room the user needs).
    rollback();
    return false;
}

void RunGuard::noteFailure(int error)
{
    if (failure_.isEmpty())
        failure_ = systemReason(error);
}

bool RunGuard::attempt(const std::function<void()>& changes)
{
    if (ended_)
        return false;
    try {
        changes();
        return true;
    } catch (const xbase::IoError& e) {
        noteFailure(e.error());
    }
    rollback();
    return false;
}

bool RunGuard::closeTables()
{
    // Closing writes what is buffered; a table that cannot be written is closed all the same.
    // The closed tables live as long as the guard: a run that ended early may still hold them.
    bool ok = true;
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
        try {
            if ((*it)->isOpen())
                (*it)->close();
        } catch (const xbase::IoError& e) {
            noteFailure(e.error());
            ok = false;
        } catch (...) {
            noteFailure(xbase::os::lastError());
            ok = false;
        }
    }
    return ok;
}

// Every index file of the run is left clear of the mark a change in progress sets: one
// left marked is the trace of a last write that failed.
bool RunGuard::indexesUnmarked()
{
    if (recovery_.indexesClear())
        return true;
    noteFailure(xbase::os::lastError());
    return false;
}

void RunGuard::discardWorking()
{
    for (const Working& w : working_)
        eraseTable(w.workPath);
    working_.clear();
}

bool RunGuard::publish()
{
    for (auto& t : tables_)
        if (t->isOpen())
            t->commit();
    // The working tables close to take their names.
    for (const Working& w : working_)
        if (w.table && w.table->isOpen())
            w.table->close();
    std::vector<std::string> published;
    for (const Working& w : working_) {
        const std::string finalCdx = xbase::Table::indexPath(w.finalPath);
        const std::string workCdx = xbase::Table::indexPath(w.workPath);
        xbase::eraseFile(finalCdx);
        bool ok = !xbase::fileExists(workCdx) || xbase::renameFile(workCdx, finalCdx);
        ok = ok && xbase::renameFile(w.workPath, w.finalPath);
        if (!ok) {
            noteFailure(xbase::os::lastError());
            xbase::eraseFile(finalCdx);
            for (const std::string& p : published)
                eraseTable(p);
            return false;
        }
        published.push_back(w.finalPath);
        Recovery::at("renamed");
    }
    working_.clear();
    publishedFiles_ = std::move(published);
    return true;
}

bool RunGuard::commit()
{
    if (ended_)
        return false;
    bool ok = false;
    try {
        ok = publish();
    } catch (const xbase::IoError& e) {
        noteFailure(e.error());
    }
    ok = ok && closeTables() && indexesUnmarked();
    if (!ok) {
        rollback();
        return false;
    }
    publishedFiles_.clear();
    ended_ = true;
    if (!recovery_.commit()) {
        // The files of the run could not be flushed to disk: they are put back as they were.
        noteFailure(recovery_.error());
        recovery_.restore();
        return false;
    }
    return true;
}

void RunGuard::rollback()
{
    if (ended_)
        return;
    ended_ = true;
    closeTables();
    discardWorking();
    // Files already given their names by publish() go too: the run did not happen.
    for (const std::string& p : publishedFiles_)
        eraseTable(p);
    publishedFiles_.clear();
    // Every file the run changed or made goes back to the copy taken before its first
    // change (a file held elsewhere leaves the record to the next run).
    recovery_.restore();
}

void refuseUnrecorded(Notices& notices, const RunGuard& run, const QString& nothingChanged)
{
    notices.stop(unrecordedText(run.unrecordedError(), nothingChanged), QStringLiteral("Atenção"));
}

QString unrecordedText(int error, const QString& nothingChanged)
{
    return QStringLiteral("Não foi possível gravar o arquivo de recuperação (") + systemReason(error)
        + QStringLiteral("); ") + nothingChanged;
}

void tellNotWritten(Notices& notices, const RunGuard& run)
{
    notices.stop(notWrittenFor(run.failure(), kNothingChanged), QStringLiteral("Atenção"));
}

bool tellEndedByOpen(Notices& notices, const RunGuard& run, const QString& nothingChanged)
{
    if (run.unrecorded())
        refuseUnrecorded(notices, run, nothingChanged);
    else if (run.failed())
        tellNotWritten(notices, run);
    else
        return false;
    return true;
}

QString notWrittenText(int error, const QString& nothingChanged)
{
    return notWrittenFor(systemReason(error), nothingChanged);
}

namespace {

// The put-back that could not finish told last (its file and error): the check of each
// table does not tell it again, one open after the other, until a put-back is done.
std::mutex& toldMutex()
{
    static std::mutex m;
    return m;
}

std::string& lastToldStop()
{
    static std::string told;
    return told;
}

QString shownPath(const std::string& file) { return QDir::toNativeSeparators(QString::fromStdString(file)); }

// Tells what a put-back did; `again` false leaves out the failure told last.
bool tell(LeftoverOutcome outcome, const LeftoverStop& stop, Notices& notices, bool again)
{
    if (outcome == LeftoverOutcome::Restored) {
        std::lock_guard<std::mutex> hold(toldMutex());
        lastToldStop().clear();
    }
    switch (outcome) {
    case LeftoverOutcome::None:
        return true;
    case LeftoverOutcome::Restored:
        notices.alert(QStringLiteral("A última operação foi interrompida; os arquivos foram restaurados ao estado "
                                     "anterior."),
                      QStringLiteral("Atenção"));
        return true;
    case LeftoverOutcome::InUse:
    case LeftoverOutcome::Failed:
        break;
    }
    {
        const std::string key = stop.file + '\n' + std::to_string(stop.error) + '\n' + std::to_string(int(outcome));
        std::lock_guard<std::mutex> hold(toldMutex());
        const bool told = lastToldStop() == key;
        lastToldStop() = key;
        if (told && !again)
            return false;
    }
    const QString text = QStringLiteral("A última operação foi interrompida e os arquivos não puderam ser restaurados");
    if (stop.file.empty())
        notices.stop(text + QLatin1Char('.'), QStringLiteral("Atenção"));
    else if (outcome == LeftoverOutcome::InUse)
        notices.stop(text + QStringLiteral(": o arquivo ") + shownPath(stop.file)
                         + QStringLiteral(" está em uso em outra estação."),
                     QStringLiteral("Atenção"));
    else
        notices.stop(text + QStringLiteral(" (") + shownPath(stop.file) + QStringLiteral(": ")
                         + systemReason(stop.error) + QStringLiteral(")."),
                     QStringLiteral("Atenção"));
    return false;
}

} // namespace

bool putBackInterrupted(const Session& session, Notices& notices)
{
    LeftoverStop stop;
    LeftoverOutcome outcome = recoverLeftovers(session.companyPath().toStdString(), &stop);
    if (outcome == LeftoverOutcome::None || outcome == LeftoverOutcome::Restored) {
        // Runs on the data root's own tables keep their record there.
        const LeftoverOutcome root = recoverLeftovers(session.root.toStdString(), &stop);
        if (root != LeftoverOutcome::None)
            outcome = root;
    }
    return tell(outcome, stop, notices, true);
}

bool putBackInterrupted(const std::string& folder, Notices& notices)
{
    LeftoverStop stop;
    const LeftoverOutcome outcome = recoverLeftovers(folder, &stop);
    return tell(outcome, stop, notices, true);
}

void guardTables(std::shared_ptr<Notices> notices)
{
    xbase::setTableGate([notices](const std::string& path, bool forChange) {
        const TableGateAnswer gate = gateTable(path, forChange);
        // A table in use is refused without a word here: the caller tells it as in use.
        if (notices && gate.putBack != LeftoverOutcome::InUse)
            tell(gate.putBack, gate.stop, *notices, false);
        return gate.go;
    });
}

} // namespace pemk::engine
