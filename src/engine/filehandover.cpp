#include "engine/filehandover.h"

#include "base/paths.h"
#include "xbase/osfile.h"
#include "xbase/path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace pemk::engine {

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

std::unique_ptr<FileHandover> FileHandover::begin(const QString& folder, const QString& finalName,
                                                  QString* error)
{
    const auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return nullptr;
    };
    if (finalName.isEmpty() || finalName.contains(QLatin1Char('/')) || finalName.contains(QLatin1Char('\\'))
        || finalName == QLatin1String(".") || finalName == QLatin1String(".."))
        return fail(finalName);
    if (!QDir().mkpath(folder))
        return fail(folder);
    const QString target = base::pathInside(folder, finalName);
    if (target.isEmpty())
        return fail(QDir(folder).filePath(finalName));

    std::unique_ptr<FileHandover> h(new FileHandover);
    h->finalPath_ = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".pemk-%1.tmp")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        h->tempPath_ = QDir(QFileInfo(target).absolutePath()).filePath(name);
        h->fd_ = xbase::os::openFile(local(h->tempPath_), xbase::os::Create::New);
        if (h->fd_ >= 0)
            return h;
        if (xbase::os::lastError() == EEXIST)
            continue;  // a name another run took: draw again
        break;
    }
    h->done_ = true;  // nothing was made
    return fail(target);
}

FileHandover::~FileHandover()
{
    if (!done_)
        abandon();
}

bool FileHandover::failed()
{
    if (error_ == 0)
        error_ = xbase::os::lastError() ? xbase::os::lastError() : EIO;
    return false;
}

bool FileHandover::write(const char* data, std::size_t size)
{
    if (error_ != 0 || fd_ < 0)
        return false;
    while (size > 0) {
        const int64_t n = xbase::os::writeAt(fd_, data, size, size_);
        if (n <= 0) {
            if (n == 0)
                error_ = ENOSPC;
            return failed();
        }
        data += n;
        size -= std::size_t(n);
        size_ += std::uint64_t(n);
    }
    return true;
}

bool FileHandover::finish()
{
    if (fd_ < 0)
        return error_ == 0;
    const bool ok = error_ == 0 && xbase::os::syncFile(fd_);
    xbase::os::closeFile(fd_);
    fd_ = -1;
    if (!ok) {
        failed();
        abandon();
    }
    return ok;
}

bool FileHandover::commit(QString* error)
{
    bool ok = finish();
    if (ok && !xbase::os::renameFile(local(tempPath_), local(finalPath_))) {
        ok = failed();
        abandon();
    }
    if (!ok) {
        if (error)
            *error = finalPath_;
        return false;
    }
    done_ = true;
    // The file is whole on the disk already: an older file or this one stands under the
    // name whatever the folder's own flush says.
    xbase::os::syncFolder(local(QFileInfo(finalPath_).absolutePath()));
    return true;
}

void FileHandover::abandon()
{
    done_ = true;
    if (fd_ >= 0) {
        xbase::os::closeFile(fd_);
        fd_ = -1;
    }
    xbase::os::removeFile(local(tempPath_));
}

namespace {

// A name of the folder that nothing holds, for a file moved aside.
QString asideName(const QString& folder)
{
    for (;;) {
        const QString name = QDir(folder).filePath(
            QStringLiteral(".pemk-aside-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        if (!xbase::os::pathExists(local(name)))
            return name;
    }
}

} // namespace

bool handOverSet(const QString& folder, const std::vector<SetMove>& moves, const QStringList& formerNames,
                 QString* failed)
{
    // The former files: those at the final names, then the older names of the set.
    QStringList former;
    for (const SetMove& m : moves)
        former << m.finalPath;
    for (const QString& name : formerNames)
        if (const auto found = xbase::findNoCase(local(QDir(folder).filePath(name))))
            former << QFile::decodeName(QByteArray::fromStdString(*found));
    former.removeDuplicates();

    std::vector<std::pair<QString, QString>> aside;  // (former path, where it waits)
    std::vector<const SetMove*> placed;
    const auto undo = [&](const QString& path) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            xbase::os::renameFile(local((*it)->finalPath), local((*it)->temp));
        for (auto it = aside.rbegin(); it != aside.rend(); ++it)
            xbase::os::renameFile(local(it->second), local(it->first));
        xbase::os::syncFolder(local(folder));
        if (failed)
            *failed = path;
        return false;
    };
    for (const QString& path : former) {
        // A folder in the way stays: its rename fails below and the set goes back.
        std::error_code ec;
        const auto kind = std::filesystem::symlink_status(std::filesystem::path(local(path)), ec).type();
        if (ec || kind == std::filesystem::file_type::not_found || kind == std::filesystem::file_type::directory)
            continue;
        const QString to = asideName(folder);
        if (!xbase::os::renameFile(local(path), local(to)))
            return undo(path);
        aside.emplace_back(path, to);
    }
    for (const SetMove& m : moves) {
        if (!xbase::os::renameFile(local(m.temp), local(m.finalPath)))
            return undo(m.finalPath);
        placed.push_back(&m);
    }
    xbase::os::syncFolder(local(folder));
    for (const auto& a : aside)
        xbase::os::removeFile(local(a.second));
    return true;
}

QString fileNamePart(const QString& text, int maxLength)
{
    QString s = base::safeFileName(text);
    while (s.contains(QLatin1String("..")))
        s.replace(QLatin1String(".."), QLatin1String("_"));
    if (s.size() > maxLength)
        s.truncate(maxLength);
    return s;
}

} // namespace pemk::engine
