#include "engine/runguard.h"

#include "engine/monthrun.h"
#include "xbase/field.h"
#include "xbase/path.h"

#include <algorithm>

namespace pemk::engine {

namespace {

void eraseTable(const std::string& path)
{
    xbase::eraseFile(xbase::Table::indexPath(path));
    xbase::eraseFile(path);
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
    if (!rebuildIndex(session_, def))
        return nullptr;
    return open(path, mode);
}

xbase::Table* RunGuard::createWorking(const TableDef& def)
{
    const std::string work = session_.workingPath(def);
    // Neither name is there before the run: putting the run back erases both.
    willChange(work);
    willChange(session_.tablePath(def));
    working_.push_back({work, session_.tablePath(def), nullptr});
    xbase::Table::create(work, def.fields);
    xbase::Table* t = open(work, xbase::OpenMode::Exclusive);
    if (!t)
        return nullptr;
    working_.back().table = t;
    if (!def.tags.empty()) {
        std::vector<std::pair<std::string, std::string>> tags;
        for (const auto& tag : def.tags)
            tags.emplace_back(tag.name, tag.expr);
        t->createTags(tags);
        t->setOrder(0);
    }
    return t;
}

void RunGuard::onRollback(std::function<void()> step) { rollback_.push_back(std::move(step)); }

void RunGuard::willChange(xbase::Table& t)
{
    if (std::find(changed_.begin(), changed_.end(), t.path()) == changed_.end())
        changed_.push_back(t.path());
    willChange(t.path());
}

void RunGuard::willChange(const std::string& path)
{
    if (!recovery_.willChange(path))
        throw xbase::XbaseError("cannot write the recovery record of the run beside " + path);
}

void RunGuard::closeTables()
{
    // Closing writes what is buffered; a table that cannot be written is closed all the same.
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
        try {
            if ((*it)->isOpen())
                (*it)->close();
        } catch (...) {
        }
    }
    tables_.clear();
}

void RunGuard::discardWorking()
{
    for (const Working& w : working_)
        eraseTable(w.workPath);
    working_.clear();
}

bool RunGuard::publish()
{
    if (ended_)
        return false;
    if (published_)
        return true;
    for (auto& t : tables_)
        if (t->isOpen())
            t->commit();
    // The working tables close to take their names; the others stay open until the end,
    // so that a failed rename can still be rolled back through them.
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
    published_ = true;
    return true;
}

bool RunGuard::commit()
{
    if (ended_)
        return false;
    if (!publish()) {
        rollback();
        return false;
    }
    closeTables();
    rollback_.clear();
    publishedFiles_.clear();
    ended_ = true;
    if (!recovery_.commit()) {
        // The files of the run could not be flushed to disk: they are put back as they were.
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
    bool stepFailed = false;
    for (auto it = rollback_.rbegin(); it != rollback_.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // One step that fails does not keep the others from putting back their part.
            stepFailed = true;
        }
    }
    rollback_.clear();
    closeTables();
    discardWorking();
    // Files already given their names by publish() go too: the run did not happen.
    for (const std::string& p : publishedFiles_)
        eraseTable(p);
    publishedFiles_.clear();
    // The steps put the run's changes back; when one of them failed, the copies taken
    // before the first change do it (a file held elsewhere leaves the record to the next run).
    if (stepFailed)
        recovery_.restore();
    else
        recovery_.discard();
}

namespace {

bool tell(LeftoverOutcome outcome, Notices& notices)
{
    switch (outcome) {
    case LeftoverOutcome::None:
        return true;
    case LeftoverOutcome::Restored:
        notices.alert(QStringLiteral("A última operação foi interrompida; os arquivos foram restaurados ao estado "
                                     "anterior."),
                      QStringLiteral("Atenção"));
        return true;
    case LeftoverOutcome::InUse:
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        return false;
    case LeftoverOutcome::Failed:
        break;
    }
    notices.stop(QStringLiteral("A última operação foi interrompida e os arquivos não puderam ser restaurados."),
                 QStringLiteral("Atenção"));
    return false;
}

} // namespace

bool putBackInterrupted(const Session& session, Notices& notices)
{
    LeftoverOutcome outcome = recoverLeftovers(session.companyPath().toStdString());
    if (outcome == LeftoverOutcome::None || outcome == LeftoverOutcome::Restored) {
        // Runs on the data root's own tables keep their record there.
        const LeftoverOutcome root = recoverLeftovers(session.root.toStdString());
        if (root != LeftoverOutcome::None)
            outcome = root;
    }
    return tell(outcome, notices);
}

bool putBackInterrupted(const std::string& folder, Notices& notices)
{
    return tell(recoverLeftovers(folder), notices);
}

} // namespace pemk::engine
