#pragma once
// The one guard of a run that changes the books: the tables it opens, the locks it takes,
// the files it writes under working names, and how it puts things back when it fails.
//
//   RunGuard run(session);
//   xbase::Table* lote = run.open(session.tablePath(LOTE(mm, yy)), xbase::OpenMode::Exclusive);
//   if (!lote) { notices...; return Outcome::InUse; }      // nothing changed yet
//   xbase::Table* dia = run.createWorking(DIAR(mm, yy));    // "~DIARmmyy", published at commit
//   if (!run.willChange(*lote)) { refuseUnrecorded(...); }  // nothing changed yet
//   if (!run.attempt([&] { ...the passes... }) || !run.commit()) { tellNotWritten(notices, run); }
//
// willChange() marks the moment a table is about to change for the first time: the table
// (with its index) is copied into the run's recovery record (engine/recovery.h), and so is
// the absence of every working file and of the file it will become. Whatever ends the run
// without commit() (a refusal found half-way, a file that cannot be written, an exception)
// puts those copies back: every table of the run is closed, the working files are erased
// and each file the run changed is again, byte for byte, what it was. The record goes when
// commit() has flushed every file of the run; a run killed half-way is put back by the
// next run on the company (putBackInterrupted, the first thing every run does) or by the
// company's opening.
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
    // process keeps that from happening, and null with the run over and put back when the
    // rebuild's recovery record or its files could not be written (unrecorded(), failed()).
    xbase::Table* open(const TableDef& def, xbase::OpenMode mode);
    // Takes the file lock of a table of the run (shared mode); released when the run ends.
    bool lockFile(xbase::Table& t) { return t.lockFile(); }

    // A table of the schema written under its working name ("~" + its file name, in its
    // folder): created empty with the schema's fields and tags (a leftover of a killed run is
    // replaced) and opened exclusively. It takes its real name at commit(); a run that does
    // not commit leaves no trace of it. Null when it is held elsewhere, or see unrecorded().
    xbase::Table* createWorking(const TableDef& def);
    // The working path createWorking uses for `def`.
    std::string workingPath(const TableDef& def) const { return session_.workingPath(def); }

    // Marks a table of the run as about to change (see the header comment); also a file of
    // the company by its path (one the run will erase or make). False when the recovery
    // record could not be written: the run is over and already put back (its tables closed,
    // its record and every copy gone), and nothing may change.
    [[nodiscard]] bool willChange(xbase::Table& t);
    [[nodiscard]] bool willChange(const std::string& path);
    const std::vector<std::string>& changedFiles() const { return changed_; }
    // createWorking() or open() returned null because a recovery record could not be
    // written, or because a file could not be written (failed()); either way the run is
    // over, put back. Null too once the run is over.
    bool unrecorded() const { return unrecorded_; }
    // Why the recovery record could not be written, after willChange() gave false or with
    // unrecorded(): the system's error number.
    int unrecordedError() const { return unrecordedError_; }
    bool failed() const { return !failure_.isEmpty(); }

    // Runs the changes of the run. A file that cannot be written (xbase::IoError) ends the
    // run as failed (put back, see failure()) and gives false.
    bool attempt(const std::function<void()>& changes);

    // Ends the run: writes every table of the run, closes the working ones and gives each
    // its real name, in the order they were made (index first, then table, whose presence
    // is what counts), closes the others and flushes every file of the run to disk. When
    // any of it fails (a name that cannot be taken, a write or a flush refused, an index
    // left marked as being changed) the run is put back and false returned.
    [[nodiscard]] bool commit();
    // Ends the run now as failed (what the destructor does when commit() was not called).
    void rollback();
    bool ended() const { return ended_; }
    // Why the run's files could not be written: the system's reason, after attempt() or
    // commit() gave false.
    const QString& failure() const { return failure_; }

private:
    struct Working {
        std::string workPath;
        std::string finalPath;
        xbase::Table* table = nullptr;
    };
    bool publish();
    bool closeTables();
    bool indexesUnmarked();
    void discardWorking();
    void noteFailure(int error);

    Session session_;
    std::vector<std::unique_ptr<xbase::Table>> tables_;
    std::vector<Working> working_;
    std::vector<std::string> changed_;
    Recovery recovery_;
    bool ended_ = false;
    bool unrecorded_ = false;
    int unrecordedError_ = 0;
    QString failure_;
    std::vector<std::string> publishedFiles_;
};

// The first thing of every run on a company: a run of it that was interrupted (killed, the
// machine switched off) is put back, with the notice "A última operação foi interrompida;
// os arquivos foram restaurados ao estado anterior.". False (with a notice naming the file
// that stopped it, in use at another station or not written with the system's reason) when
// it could not be put back: the run must not go on. The record waits for the next opening,
// which finishes the put-back once that file is free.
bool putBackInterrupted(const Session& session, Notices& notices);
// The same for the runs recorded in one folder only (a run that works on the tables of a
// single folder: the data root's, before any company is chosen).
bool putBackInterrupted(const std::string& folder, Notices& notices);

// The refusal of a run whose recovery record could not be written, before any change:
// "Não foi possível gravar o arquivo de recuperação (<the system's reason>); " +
// `nothingChanged`.
void refuseUnrecorded(Notices& notices, const RunGuard& run, const QString& nothingChanged);
// The same text for the system's error number `error` (EIO when 0): for runs that keep
// their own recovery record (Recovery::error()).
QString unrecordedText(int error, const QString& nothingChanged);
inline const QString kNoEntryChanged = QStringLiteral("nenhum lançamento foi alterado.");
inline const QString kNothingChanged = QStringLiteral("nada foi alterado.");
// The failure of a run whose files could not be written and were put back:
// "Não foi possível gravar os arquivos (<the system's reason>); nada foi alterado.".
void tellNotWritten(Notices& notices, const RunGuard& run);
// After opens that gave null: when they ended the run (an index made anew whose recovery
// record or files could not be written), its refusal or failure told as above and true;
// false when a table was only in use.
bool tellEndedByOpen(Notices& notices, const RunGuard& run, const QString& nothingChanged);
// The same text for the system's error number `error` (EIO when 0), ending in
// `nothingChanged`: for runs of the screens that keep their own recovery record.
QString notWrittenText(int error, const QString& nothingChanged);

} // namespace pemk::engine
