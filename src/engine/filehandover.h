#pragma once
// Hand-over of a file that other users may read (exports): it is written to a uniquely
// named temporary in its target folder, created exclusively, and renamed into place
// only when complete, so nobody ever sees half a file and two runs never share one.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pemk::engine {

// Every temporary carries the 16 hex digits of its run's liveness file (".pemk-live-<digits>"
// beside it), made before the temporary and held locked for the hand-over's life: the
// temporary itself is let go once it is whole, so that it can be renamed or erased where an
// open file cannot be, and a later run tells it from one a killed run left by that lock.
class FileHandover {
public:
    // Makes the target folder where missing and creates the temporary in it
    // (".pemk-<16 hex digits>.tmp"; settleHandOvers() erases one whose run is dead). The final
    // name must be a plain file name whose path stays inside the folder. On failure
    // returns null and sets *error to a text naming the path.
    static std::unique_ptr<FileHandover> begin(const QString& folder, const QString& finalName,
                                               QString* error);
    // The same with a temporary named after the final file ("<name>.pemk-<16 hex digits>"):
    // removeDeadHeld() of a later run tells it from one a killed run left behind.
    static std::unique_ptr<FileHandover> beginHeld(const QString& folder, const QString& finalName,
                                                   QString* error);
    // Removes from `folder` the held temporaries whose run is dead.
    static void removeDeadHeld(const QString& folder);
    ~FileHandover();
    FileHandover(const FileHandover&) = delete;
    FileHandover& operator=(const FileHandover&) = delete;

    // Appends to the temporary; false when this or an earlier write failed.
    bool write(const char* data, std::size_t size);
    // Writes at an offset of the temporary (a format that goes back to fill in a header);
    // false when this or an earlier write failed.
    bool writeAt(const char* data, std::size_t size, std::uint64_t offset);
    const QString& finalPath() const { return finalPath_; }
    const QString& tempPath() const { return tempPath_; }
    // The system's error number of the call that failed; 0 while none did.
    int error() const { return error_; }

    // Takes what was written to the disk (so that the file is whole under any name it is
    // given afterwards) and closes the temporary; the run's liveness file stays held until
    // the temporary is renamed or removed. On failure removes it.
    bool finish();
    // finish(), then renames the temporary into place, replacing an older file of that
    // name, and takes the folder's new entry to the disk. On failure the temporary is
    // removed, an older file stays as it was, and *error names the final path.
    bool commit(QString* error);
    // The temporary now has its final name (a set put in place by handOverSet): nothing
    // of it is left to remove.
    void placed()
    {
        done_ = true;
        close();
        letGoLive();
    }
    // Removes the temporary (a run that ends without a file).
    void abandon();

private:
    FileHandover() = default;
    static std::unique_ptr<FileHandover> make(const QString& folder, const QString& finalName, bool held,
                                              QString* error);
    bool failed();
    void close();
    void letGoLive();
    int fd_ = -1;
    int live_ = -1;  // the run's liveness file
    QString livePath_;
    std::uint64_t size_ = 0;
    int error_ = 0;
    QString finalPath_;
    QString tempPath_;
    bool done_ = false;
    bool synced_ = false;
};

// One finished temporary of a set and the name it takes.
struct SetMove {
    QString temp;
    QString finalPath;
};

// Puts a set of finished temporaries of `folder` in place as one: either every file takes
// its final name, or the folder is left as it was. The files already at the final names,
// and those of `formerNames` (older names of the set, found without regard to case, which
// a hand-over erases), are moved aside first and go only after the last rename; any
// failure takes the new files back to their temporaries and puts the former ones back.
// False on failure, with *failed naming the path that could not be moved.
//
// Before its first rename the hand-over writes and flushes a note of the set in the folder
// (".pemk-set-<16 hex digits>": each former file and where it waits, each temporary and
// its name), alive while the liveness file of those digits is held; once every new file
// has its name on the disk, the note says so before the first former file is erased. A
// hand-over killed half-way is settled from that note by the next one in the folder
// (settleHandOvers): put back before that mark, finished after it, so that no name of the
// set is left without its file. While another hand-over's run in the folder is alive, it is
// refused before its first rename.
bool handOverSet(const QString& folder, const std::vector<SetMove>& moves, const QStringList& formerNames,
                 QString* failed);

// Settles every hand-over of `folder` that was stopped half-way (its note left and its run
// dead): one whose note says its new files all took their names is finished (the
// former files erased), any other is put back (the former files under their names again, the new ones
// erased); the note goes last. Then the temporaries of files killed runs were writing go.
// False when one could not be settled (a rename failed): its note and its temporaries stay
// for the next run, and the caller must not hand over a set there.
bool settleHandOvers(const QString& folder);

// A file that tells a run is alive: made under `path` (refused when something has the name),
// locked, found still there and not taken by a run settling leftovers meanwhile. The
// descriptor, or -1 with errno set; -2 when such a run took the file (draw another name).
// Let go with letGo(): it is never renamed, and erased only once closed.
int makeHeldFile(const std::string& path);
// A held file that no live run holds: its descriptor, locked and marked taken, for the
// caller to remove what it stands for, then let it go (letGo: closed, then erased); -1 when
// a run holds it (this process included) or it is gone.
int takeDeadFile(const std::string& path);
// Closes a held file made or taken here, then erases it unless told not to; false when the
// erasure failed.
bool letGo(const std::string& path, int fd, bool erase = true);

// A piece of text made safe as part of a file name: path separators, "..", reserved
// and control characters replaced, cut to maxLength characters.
QString fileNamePart(const QString& text, int maxLength);

} // namespace pemk::engine
