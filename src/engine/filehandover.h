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

class FileHandover {
public:
    // Makes the target folder where missing and creates the temporary in it. The final
    // name must be a plain file name whose path stays inside the folder. On failure
    // returns null and sets *error to a text naming the path.
    static std::unique_ptr<FileHandover> begin(const QString& folder, const QString& finalName,
                                               QString* error);
    ~FileHandover();
    FileHandover(const FileHandover&) = delete;
    FileHandover& operator=(const FileHandover&) = delete;

    // Appends to the temporary; false when this or an earlier write failed.
    bool write(const char* data, std::size_t size);
    const QString& finalPath() const { return finalPath_; }
    const QString& tempPath() const { return tempPath_; }
    // The system's error number of the call that failed; 0 while none did.
    int error() const { return error_; }

    // Takes what was written to the disk (so that the file is whole under any name it is
    // given afterwards) and closes the temporary; on failure removes it.
    bool finish();
    // finish(), then renames the temporary into place, replacing an older file of that
    // name, and takes the folder's new entry to the disk. On failure the temporary is
    // removed, an older file stays as it was, and *error names the final path.
    bool commit(QString* error);
    // The temporary now has its final name (a set put in place by handOverSet): nothing
    // of it is left to remove.
    void placed() { done_ = true; }
    // Removes the temporary (a run that ends without a file).
    void abandon();

private:
    FileHandover() = default;
    bool failed();
    int fd_ = -1;
    std::uint64_t size_ = 0;
    int error_ = 0;
    QString finalPath_;
    QString tempPath_;
    bool done_ = false;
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
bool handOverSet(const QString& folder, const std::vector<SetMove>& moves, const QStringList& formerNames,
                 QString* failed);

// A piece of text made safe as part of a file name: path separators, "..", reserved
// and control characters replaced, cut to maxLength characters.
QString fileNamePart(const QString& text, int maxLength);

} // namespace pemk::engine
