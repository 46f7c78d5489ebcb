#pragma once
// What puts the books back when a run that changes several records or files stops half-way,
// whether it failed, was killed or the machine went down.
//
// Before a run changes a file for the first time it copies the file into its recovery record
// (a table's index file goes with it); before it makes a file it notes that the file was not
// there. The copies and the record are flushed to disk (files and folder) before the change
// is made. When the run is over, every file it changed or made is flushed, the record is
// marked done (a last line, flushed), and only then is it removed: a record marked done is
// never put back, whether or not it could be removed. The record stays locked while the
// run is alive, so the next process that finds it unlocked knows the run died:
// recoverLeftovers() then writes every copy back over its file, erases the files the run
// made, and removes the record; the work files of the folder go with it.
//
//   engine::Recovery rec(companyFolder);          // before the run opens its tables
//   if (!rec.willChange(plano) || !rec.willCreate(newTable)) { refuse: nothing changed }
//   ... the changes, tables closed at the end ...
//   rec.commit();                                  // false: the files could not be flushed
//
// A Recovery that goes away without commit() puts the files back itself: declare it before
// the tables of the run, so that they are closed first. The record lives in the folder given
// (the company folder); the files may be anywhere (the data root's tables too).
//
// Files: ".pemk-recovery-<id>" (the record: one line per file, each with its checksum) and
// ".pemk-recovery-<id>.<n>" (the copies).
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace pemk::engine {

class Recovery {
public:
    explicit Recovery(std::string folder);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // Before the first change of `path`: its copy written and flushed (a ".DBF" takes its
    // ".CDX" along; a missing file counts as made by the run). A file already listed is
    // left as it is. False when the record could not be written (a full disk, a folder
    // that cannot be written): nothing of the file may change. The copies made by the call
    // are gone by then, and so is the record when it listed nothing before (the run has
    // changed nothing); a record that lists files already stays for the put-back of those
    // (restore(), or the Recovery going away), which the run does before it tells of the
    // refusal.
    bool willChange(const std::string& path);
    // Before the run makes `path` (a ".DBF" with its ".CDX"): put back means erased.
    bool willCreate(const std::string& path);

    // The run is over: every file listed that exists is flushed, then their folders, then
    // the record is marked done (flushed) and removed. False when a flush or the mark
    // failed (the record stays: the files are put back, by restore() or the next run). A
    // record marked done that cannot be removed is never put back: the next put-back only
    // removes it with its copies, so the run counts as done from its mark on.
    bool commit();
    // Whether every index file listed is clear of the mark a change in progress sets: one
    // left marked (once the run's tables are closed) is the trace of a last write that
    // failed, and the run must not count as done.
    bool indexesClear() const;
    // Puts every file listed back as it was and removes the record with every copy. False
    // when a file is held by another process or could not be written (the record stays for
    // the next run).
    bool restore();
    // Removes the record without putting anything back (a run that put its files back
    // itself).
    void discard();

    // Why the last willChange() or commit() that gave false failed: the system's error
    // number (EIO where the system gave none).
    int error() const { return error_ ? error_ : EIO; }
    // The file (or folder) whose flush made the last commit() give false (the folder of the
    // record when its mark could not be written).
    const std::string& unflushed() const { return unflushed_; }

    bool active() const { return fd_ >= 0; }
    // The files listed so far (absolute paths, a table's index file after it).
    const std::vector<std::string>& files() const { return files_; }
    const std::string& recordPath() const { return record_; }

    // Tests: called at the moments of a run where a stop matters most ("recorded" after
    // each file's copy is flushed, "flushed" before the record goes, "removed" when the
    // record is gone and its copies not yet), and by RunGuard.
    static std::function<void(const char*)>& checkpoint();
    static void at(const char* moment);

private:
    enum class Making { Done, Failed, Taken };
    bool start();
    // One attempt at making the record; Taken when a put-back of another process took the
    // file being made for a leftover.
    Making make();
    // Notes `error` (errno of the call that just failed) as the reason of the failure.
    void noteError(int error) { error_ = error ? error : EIO; }
    bool addLine(const std::string& body);
    bool listed(const std::string& path) const;
    bool addCopy(const std::string& path);
    bool addMade(const std::string& path);
    // A willChange() that failed: the copies it made (those past `copiesBefore`) go, the
    // record too when it lists nothing.
    void dropUnlisted(int copiesBefore, bool linesWritten);
    void discard(const std::vector<std::string>& copies);

    std::string folder_;
    std::string id_;
    std::string record_;
    int fd_ = -1;
    uint64_t size_ = 0;
    int copies_ = 0;
    std::vector<std::string> files_;  // absolute paths listed, in order
    bool ended_ = false;
    bool done_ = false;  // marked done: the record is only removed
    int error_ = 0;
    std::string unflushed_;
};

enum class LeftoverOutcome {
    None,     // no leftover record (or only those of runs still alive)
    Restored, // at least one interrupted run was put back
    InUse,    // a file to put back is held by another process: nothing may go on yet
    Failed,   // a file could not be written back (the record stays)
};

// The file that stopped a put-back (InUse, Failed) and the system's error.
struct LeftoverStop {
    std::string file;
    int error = 0;
};

// Puts back every run recorded in `folder` that is no longer alive, oldest first, and
// then removes the folder's work files ("~" tables of runs, restore temporaries) when no
// run is alive there; one that a run still going lists (runGoingLists) stays. A put-back
// that could not finish names what stopped it in `stop`, when given.
LeftoverOutcome recoverLeftovers(const std::string& folder, LeftoverStop* stop = nullptr);

// Whether a run still going, of this process or another, lists `path` (a file it makes or
// changes) in its record: in the folder of `path` or, for a company folder (EMPnn), in the
// data root, where the restore of a backup keeps its record while its temporaries lie in
// the company folder.
bool runGoingLists(const std::string& path);

} // namespace pemk::engine
