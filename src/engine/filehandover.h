#pragma once
// Hand-over of a file that other users may read (exports): it is written to a uniquely
// named temporary in its target folder, created exclusively, and renamed into place
// only when complete, so nobody ever sees half a file and two runs never share one.
#include <QFile>
#include <QString>
#include <QStringList>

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

    QFile& file() { return file_; }
    const QString& finalPath() const { return finalPath_; }
    const QString& tempPath() const { return tempPath_; }

    // Flushes and closes the temporary and renames it into place, replacing an older
    // file of that name. On failure the temporary is kept (what was written stays there)
    // and *error names both paths.
    bool commit(QString* error);
    // Closes the temporary and leaves it where it is (a run that failed half-way keeps
    // what it wrote).
    void keep();
    // Removes the temporary (a run that ends without a file).
    void abandon();

private:
    FileHandover() = default;
    QFile file_;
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
