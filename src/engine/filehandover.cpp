#include "engine/filehandover.h"

#include "base/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace pemk::engine {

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
        h->file_.setFileName(h->tempPath_);
        if (h->file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return h;
        if (QFileInfo::exists(h->tempPath_))
            continue;  // a name another run took: draw again
        break;
    }
    return fail(target);
}

FileHandover::~FileHandover()
{
    if (!done_)
        abandon();
}

bool FileHandover::commit(QString* error)
{
    done_ = true;
    bool ok = file_.flush();
    ok = file_.error() == QFileDevice::NoError && ok;
    file_.close();
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(tempPath_).toStdString()),
                                std::filesystem::path(QFile::encodeName(finalPath_).toStdString()), ec);
        ok = !ec;
    }
    if (!ok && error)
        *error = finalPath_;
    return ok;
}

void FileHandover::keep()
{
    done_ = true;
    if (file_.isOpen())
        file_.close();
}

void FileHandover::abandon()
{
    done_ = true;
    if (file_.isOpen())
        file_.close();
    QFile::remove(tempPath_);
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
