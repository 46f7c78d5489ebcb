#pragma once
// The one guard of a run that changes the books: the tables it opens, the locks it takes,
// the files it writes under working names, and how it puts things back when it fails.
//
//   RunGuard run(session);
//   xbase::Table* lote = run.open(session.tablePath(LOTE(mm, yy)), xbase::OpenMode::Exclusive);
//   if (!lote) { notices...; return Outcome::InUse; }      // nothing changed yet
//   xbase::Table* dia = run.createWorking(DIAR(mm, yy));    // "~DIARmmyy", published at commit
//   run.onRollback([&] { ...put the chart's month back... });
//   ... the passes ...
//   if (!run.commit()) { ...the working files could not take their names: rolled back... }
//
// A guard that goes away without commit() (a refusal found half-way, an exception) rolls
// the run back: the rollback steps run newest first with the tables still open, then every
// table of the run is closed and the working files are erased. A failing rollback step does
// not stop the others. The passes hold no catch-all of their own.
//
// Every change a run makes goes through tables it opened here. willChange() marks the
// moment a table is about to change for the first time: the table (with its index) is
// copied into the run's recovery record (engine/recovery.h), and so is the absence of every
// working file and of the file it will become. The record goes when commit() has flushed
// every file of the run; a run killed half-way is put back by the next run on the company
// (putBackInterrupted, the first thing every run does) or by the company's opening.
#include "engine/notices.h"
#include "engine/recovery.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "xbase/table.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemk::engine {

class RunGuard {
public:
    explicit RunGuard(Session session);
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    const Session& session() const { return session_; }

    // Opens a table for the run. Null when another process holds it in a way that prevents
    // the mode asked for. A missing or unreadable table throws (xbase::XbaseError).
    xbase::Table* open(const std::string& path, xbase::OpenMode mode);
    // The same for a table of the schema, whose index must hold every tag the schema
    // names: a damaged one is made anew first, as a missing one is; null when another
    // process keeps that from happening.
    xbase::Table* open(const TableDef& def, xbase::OpenMode mode);
    // Takes the file lock of a table of the run (shared mode); released when the run ends.
    bool lockFile(xbase::Table& t) { return t.lockFile(); }

    // A table of the schema written under its working name ("~" + its file name, in its
    // folder): created empty with the schema's fields and tags (a leftover of a killed run is
    // replaced) and opened exclusively. It takes its real name at commit(); a run that does
    // not commit leaves no trace of it.
    xbase::Table* createWorking(const TableDef& def);
    // The working path createWorking uses for `def`.
    std::string workingPath(const TableDef& def) const { return session_.workingPath(def); }

    // A step that puts back something the run changed. Steps run newest first when the
    // run ends without commit, before the tables are closed.
    void onRollback(std::function<void()> step);

    // Marks a table of the run as about to change (see the header comment); also a file of
    // the company by its path (one the run will erase or make). Throws xbase::XbaseError
    // when the recovery record cannot be written: nothing has changed yet.
    void willChange(xbase::Table& t);
    void willChange(const std::string& path);
    const std::vector<std::string>& changedFiles() const { return changed_; }

    // Ends the run: writes every table of the run, closes the working ones and gives each
    // its real name, in the order they were made (index first, then table, whose presence
    // is what counts), then closes the others. When one cannot take its name, those already
    // renamed are erased, the run is rolled back (the other tables still open) and false
    // returned.
    bool commit();
    // The first half of commit(): writes every table, closes the working ones and gives them
    // their names; the run stays open. False when one could not take its name (those
    // already renamed are erased again): the run is still to be rolled back, by rollback()
    // or by the guard going away, after the caller's own visible roll-back if it has one.
    bool publish();
    // Ends the run now as failed (what the destructor does when commit() was not called).
    void rollback();
    bool ended() const { return ended_; }

private:
    struct Working {
        std::string workPath;
        std::string finalPath;
        xbase::Table* table = nullptr;
    };
    void closeTables();
    void discardWorking();

    Session session_;
    std::vector<std::unique_ptr<xbase::Table>> tables_;
    std::vector<Working> working_;
    std::vector<std::function<void()>> rollback_;
    std::vector<std::string> changed_;
    Recovery recovery_;
    bool ended_ = false;
    bool published_ = false;
    std::vector<std::string> publishedFiles_;
};

// The first thing of every run on a company: a run of it that was interrupted (killed, the
// machine switched off) is put back, with the notice "A última operação foi interrompida;
// os arquivos foram restaurados ao estado anterior.". False (with a notice) when it could
// not be put back because a file of it is in use or could not be written: the run must not
// go on.
bool putBackInterrupted(const Session& session, Notices& notices);
// The same for the runs recorded in one folder only (a run that works on the tables of a
// single folder: the data root's, before any company is chosen).
bool putBackInterrupted(const std::string& folder, Notices& notices);

} // namespace pemk::engine
