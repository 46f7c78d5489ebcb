#include "engine/filehandover.h"

#include "base/paths.h"
#include "xbase/lock.h"
#include "xbase/osfile.h"
#include "xbase/path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace pemk::engine {

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString hex16() { return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')); }

// The byte a live run holds on its held files: far beyond any of their data.
constexpr std::uint64_t kHeldByte = xbase::lockbytes::kBase;

const QString kHeldTemp = QStringLiteral(".pemk-");
const QString kSetNote = QStringLiteral(".pemk-set-");
// A run's liveness file, beside the files that carry its 16 hex digits.
const QString kLive = QStringLiteral(".pemk-live-");

// The held files this process holds: a settling here takes none of them for a dead run's,
// without touching them.
std::mutex heldMutex;
std::set<std::string>& heldHere()
{
    static std::set<std::string> paths;
    return paths;
}

bool isHeldHere(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(heldMutex);
    return heldHere().count(path) != 0;
}

QString livePath(const QString& folder, const QString& hex) { return QDir(folder).filePath(kLive + hex); }

// The run of the 16 hex digits `hex` in `folder`, taken for the caller to remove its files
// (the descriptor of its liveness file, to be let go with letGo), when no live run holds it:
// one whose liveness file is gone is taken by making that file anew. -1 while a run holds it.
int takeRun(const QString& folder, const QString& hex)
{
    const std::string live = local(livePath(folder, hex));
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const int fd = takeDeadFile(live); fd >= 0)
            return fd;
        if (isHeldHere(live) || xbase::os::pathExists(live))
            return -1;
        const int fd = makeHeldFile(live);
        if (fd >= 0)
            return fd;
        if (fd == -1 && xbase::os::lastError() != EEXIST)
            return -1;
    }
    return -1;
}

// Removes the liveness files of runs that are dead and left nothing else in the folder
// (killed after their last file took its name or went, or whose erasure of it failed).
void removeDeadLiveFiles(const QString& folder)
{
    static const QRegularExpression liveName(QStringLiteral("^\\.pemk-live-([0-9a-f]{16})$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto m = liveName.match(name);
        if (!m.hasMatch())
            continue;
        const QString hex = m.captured(1);
        const bool more = std::any_of(names.begin(), names.end(), [&](const QString& other) {
            return other != name && other.contains(hex);
        });
        if (more)
            continue;
        const std::string path = local(QDir(folder).filePath(name));
        if (const int fd = takeDeadFile(path); fd >= 0)
            letGo(path, fd);
    }
}

} // namespace

int makeHeldFile(const std::string& path)
{
    const int fd = xbase::os::openFile(path, xbase::os::Create::New);
    if (fd < 0)
        return -1;
    // A run settling leftovers that opened the file as it was made took it for a dead run's:
    // it holds it still, or it marked it before it let it go (and erases it). One that
    // erased it before this lock leaves it without a name.
    char mark = 0;
    const bool locked = xbase::tryLockRange(fd, kHeldByte, 1, xbase::LockKind::Write);
    const int64_t read = locked ? xbase::os::readAt(fd, &mark, 1, 0) : 0;
    if (read < 0) {
        // The system would not read it: a failure (told with its reason), not a file taken.
        xbase::os::closeFile(fd);
        return -1;
    }
    if (!locked || read != 0 || !xbase::os::pathExists(path)) {
        xbase::os::closeFile(fd);
        return -2;
    }
    const std::lock_guard<std::mutex> guard(heldMutex);
    heldHere().insert(path);
    return fd;
}

int takeDeadFile(const std::string& path)
{
    if (isHeldHere(path))
        return -1;
    const int fd = xbase::os::openFile(path);
    if (fd < 0)
        return -1;
    // Marked taken while it is locked: a run that made it just now, and locks it only once
    // this lets it go, finds the mark and draws another name.
    static const char mark = 'x';
    if (!xbase::tryLockRange(fd, kHeldByte, 1, xbase::LockKind::Write) || xbase::os::writeAt(fd, &mark, 1, 0) != 1) {
        xbase::os::closeFile(fd);
        return -1;
    }
    return fd;
}

bool letGo(const std::string& path, int fd, bool erase)
{
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        heldHere().erase(path);
    }
    xbase::os::closeFile(fd);
    return !erase || xbase::os::removeFile(path);
}

std::unique_ptr<FileHandover> FileHandover::begin(const QString& folder, const QString& finalName,
                                                  QString* error)
{
    return make(folder, finalName, false, error);
}

std::unique_ptr<FileHandover> FileHandover::beginHeld(const QString& folder, const QString& finalName,
                                                      QString* error)
{
    return make(folder, finalName, true, error);
}

void FileHandover::removeDeadHeld(const QString& folder)
{
    static const QRegularExpression held(QStringLiteral("^.+\\.pemk-([0-9a-f]{16})$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = held.match(name);
        if (!m.hasMatch())
            continue;
        const int live = takeRun(folder, m.captured(1));
        if (live < 0)
            continue;  // a hand-over going on
        xbase::os::removeFile(local(dir.filePath(name)));
        letGo(local(livePath(folder, m.captured(1))), live);
    }
    removeDeadLiveFiles(folder);
}

std::unique_ptr<FileHandover> FileHandover::make(const QString& folder, const QString& finalName, bool held,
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
    const QString at = QFileInfo(target).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The run's liveness file first, held for the hand-over's life; the temporary
        // carries its digits, so that a later run tells it from one a killed run left.
        const QString hex = hex16();
        h->livePath_ = livePath(at, hex);
        h->live_ = makeHeldFile(local(h->livePath_));
        if (h->live_ == -2)
            continue;
        if (h->live_ < 0) {
            if (xbase::os::lastError() == EEXIST || errno == EEXIST)
                continue;  // a name another run took: draw again
            break;
        }
        const QString name = held ? QFileInfo(target).fileName() + kHeldTemp + hex : kHeldTemp + hex + QStringLiteral(".tmp");
        h->tempPath_ = QDir(at).filePath(name);
        h->fd_ = xbase::os::openFile(local(h->tempPath_), xbase::os::Create::New);
        if (h->fd_ >= 0)
            return h;
        const int error = xbase::os::lastError();
        h->letGoLive();
        if (error != EEXIST)
            break;
    }
    h->done_ = true;  // nothing was made
    return fail(target);
}

void FileHandover::letGoLive()
{
    // One whose erasure failed (a run settling leftovers held it just then, say) is let go
    // already: it is taken and erased as any dead run's.
    if (live_ >= 0 && !letGo(local(livePath_), live_))
        removeDeadLiveFiles(QFileInfo(livePath_).absolutePath());
    live_ = -1;
}

FileHandover::~FileHandover()
{
    if (!done_)
        abandon();
    close();
    letGoLive();
}

bool FileHandover::failed()
{
    if (error_ == 0)
        error_ = xbase::os::lastError() ? xbase::os::lastError() : EIO;
    return false;
}

bool FileHandover::write(const char* data, std::size_t size)
{
    const std::uint64_t at = size_;
    return writeAt(data, size, at);
}

bool FileHandover::writeAt(const char* data, std::size_t size, std::uint64_t offset)
{
    if (error_ != 0 || fd_ < 0)
        return false;
    while (size > 0) {
        const int64_t n = xbase::os::writeAt(fd_, data, size, offset);
        if (n <= 0) {
            if (n == 0)
                error_ = ENOSPC;
            return failed();
        }
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
        size_ = std::max(size_, offset);
    }
    return true;
}

void FileHandover::close()
{
    if (fd_ >= 0)
        xbase::os::closeFile(fd_);
    fd_ = -1;
}

bool FileHandover::finish()
{
    if (fd_ < 0 || synced_)
        return error_ == 0 && synced_;
    // Once whole on the disk the temporary is let go: it is renamed or erased closed, and
    // its run's liveness file keeps it from other runs' settling meanwhile.
    const bool ok = error_ == 0 && xbase::os::syncFile(fd_);
    if (!ok) {
        failed();
        abandon();
        return false;
    }
    synced_ = true;
    close();
    return true;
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
    letGoLive();
    return true;
}

void FileHandover::abandon()
{
    done_ = true;
    close();
    xbase::os::removeFile(local(tempPath_));
    letGoLive();
}

namespace {

// A name of the folder that nothing holds, for a file moved aside.
QString asideName(const QString& folder)
{
    for (;;) {
        const QString name = QDir(folder).filePath(QStringLiteral(".pemk-aside-") + hex16());
        if (!xbase::os::pathExists(local(name)))
            return name;
    }
}

// A hand-over of a set as its note tells it: file names of its folder.
struct SetPlan {
    QString folder;
    std::vector<std::pair<QString, QString>> aside;  // (former name, where it waits)
    std::vector<std::pair<QString, QString>> moves;  // (temporary, final name)
    bool whole = false;                              // the note was read to its end
    bool placed = false;                             // every new file took its name, on the disk
};

bool exists(const SetPlan& plan, const QString& name)
{
    return xbase::os::pathExists(local(QDir(plan.folder).filePath(name)));
}

bool rename(const SetPlan& plan, const QString& from, const QString& to)
{
    return xbase::os::renameFile(local(QDir(plan.folder).filePath(from)), local(QDir(plan.folder).filePath(to)));
}

// Whether the new file of a move took its final name, in a hand-over whose former files all
// wait aside or are back (not yet marked placed): its temporary is gone and the name holds a
// file, and the former file of that name, if the set had one, waits aside (once it is back,
// the name holds it again).
bool placed(const SetPlan& plan, const std::pair<QString, QString>& move)
{
    if (exists(plan, move.first) || !exists(plan, move.second))
        return false;
    for (const auto& [former, at] : plan.aside)
        if (former == move.second)
            return exists(plan, at);
    return true;
}

QByteArray noteText(const SetPlan& plan)
{
    QByteArray text;
    for (const auto& [former, at] : plan.aside)
        text += "A\t" + former.toUtf8() + '\t' + at.toUtf8() + '\n';
    for (const auto& [temp, name] : plan.moves)
        text += "P\t" + temp.toUtf8() + '\t' + name.toUtf8() + '\n';
    return text + "E\n";
}

SetPlan readNote(const QString& folder, int fd)
{
    SetPlan plan;
    plan.folder = folder;
    QByteArray text;
    char buf[4096];
    for (;;) {
        const int64_t n = xbase::os::readAt(fd, buf, sizeof buf, std::uint64_t(text.size()));
        if (n <= 0)
            break;
        text.append(buf, qsizetype(n));
    }
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 1 && f[0] == "E") {
            plan.whole = true;
            continue;
        }
        if (f.size() == 1 && f[0] == "D" && plan.whole) {
            plan.placed = true;
            break;
        }
        if (plan.whole)
            break;
        if (f.size() != 3)
            break;
        const QString a = QString::fromUtf8(f[1]), b = QString::fromUtf8(f[2]);
        // Names of the folder only: a note naming anything else (a path of either system, a
        // drive) is none of ours.
        const auto plain = [](const QString& n) {
            return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\'))
                   && !n.contains(QLatin1Char(':'));
        };
        if (!plain(a) || !plain(b))
            break;
        if (f[0] == "A")
            plan.aside.emplace_back(a, b);
        else if (f[0] == "P")
            plan.moves.emplace_back(a, b);
        else
            break;
    }
    return plan;
}

// Puts the folder back as it was before the hand-over: the new files that took their names
// back to their temporaries, then the former files back under their names. Each step can
// be taken again after a stop. False when a rename failed.
bool putBack(const SetPlan& plan, QString* failedPath)
{
    bool ok = true;
    for (auto it = plan.moves.rbegin(); it != plan.moves.rend(); ++it)
        if (placed(plan, *it) && !rename(plan, it->second, it->first) && ok) {
            ok = false;
            if (failedPath)
                *failedPath = QDir(plan.folder).filePath(it->second);
        }
    for (auto it = plan.aside.rbegin(); it != plan.aside.rend(); ++it)
        if (exists(plan, it->second) && !rename(plan, it->second, it->first) && ok) {
            ok = false;
            if (failedPath)
                *failedPath = QDir(plan.folder).filePath(it->first);
        }
    return xbase::os::syncFolder(local(plan.folder)) && ok;
}

// The new set stands: the former files go. False when one could not be erased (the note
// stays, so that the next hand-over erases it).
bool finishForward(const SetPlan& plan)
{
    bool ok = true;
    for (const auto& a : plan.aside) {
        const std::string path = local(QDir(plan.folder).filePath(a.second));
        if (xbase::os::pathExists(path) && !xbase::os::removeFile(path))
            ok = false;
    }
    return ok;
}

// Erases a note whose hand-over is settled (`fd`, open for writing, which this closes),
// emptied first: a note whose erasure fails acts no more on the folder, where later sets
// take the names it lists.
void dropSettled(const QString& path, int fd)
{
    if (xbase::os::truncateFile(fd, 0))
        xbase::os::syncFile(fd);
    xbase::os::closeFile(fd);
    xbase::os::removeFile(local(path));
}

// The plan of a note, read from the file (empty when it cannot be opened).
SetPlan readNoteFile(const QString& folder, const QString& note)
{
    const int fd = xbase::os::openReadOnly(local(QDir(folder).filePath(note)));
    if (fd < 0)
        return SetPlan{folder, {}, {}, false, false};
    SetPlan plan = readNote(folder, fd);
    xbase::os::closeFile(fd);
    return plan;
}

// Settles the hand-over of a note whose run the caller took (holding its liveness file);
// the note goes when the folder is settled. False when it could not be.
bool settle(const QString& folder, const QString& note)
{
    const SetPlan plan = readNoteFile(folder, note);
    bool ok = true;
    if (!plan.whole) {
        // Stopped while its note was written: no file was renamed yet.
        for (const auto& m : plan.moves)
            xbase::os::removeFile(local(QDir(folder).filePath(m.first)));
    } else if (plan.placed) {
        // The set stands whatever is left of the former one: nothing keeps a new hand-over.
        if (!finishForward(plan))
            return true;
    } else {
        ok = putBack(plan, nullptr);
        if (ok)
            for (const auto& m : plan.moves)
                xbase::os::removeFile(local(QDir(folder).filePath(m.first)));
    }
    if (ok) {
        const QString path = QDir(folder).filePath(note);
        if (const int fd = xbase::os::openFile(local(path)); fd >= 0)
            dropSettled(path, fd);
        xbase::os::syncFolder(local(folder));
    }
    return ok;
}

const QRegularExpression& noteName()
{
    static const QRegularExpression notes(QStringLiteral("^\\.pemk-set-([0-9a-f]{16})$"));
    return notes;
}

} // namespace

bool settleHandOvers(const QString& folder)
{
    static const QRegularExpression temps(QStringLiteral("^\\.pemk-([0-9a-f]{16})\\.tmp$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    bool ok = true;
    QStringList kept;  // the temporaries of a note that stays
    for (const QString& name : names) {
        const auto m = noteName().match(name);
        if (!m.hasMatch())
            continue;
        if (const int live = takeRun(folder, m.captured(1)); live >= 0) {
            const bool settled = settle(folder, name);
            const std::string livePathName = local(livePath(folder, m.captured(1)));
            if (settled) {
                // The liveness file goes after the note (one whose erasure failed stays).
                letGo(livePathName, live, !xbase::os::pathExists(local(dir.filePath(name))));
                continue;
            }
            ok = false;
            letGo(livePathName, live, false);
        }
        // A hand-over going on, or one that could not be settled.
        for (const auto& move : readNoteFile(folder, name).moves)
            kept << move.first;
    }
    // The temporaries of files killed runs were writing.
    for (const QString& name : names) {
        const auto m = temps.match(name);
        if (!m.hasMatch() || kept.contains(name))
            continue;
        if (const int live = takeRun(folder, m.captured(1)); live >= 0) {
            xbase::os::removeFile(local(dir.filePath(name)));
            letGo(local(livePath(folder, m.captured(1))), live);
        }
    }
    removeDeadLiveFiles(folder);
    return ok;
}

bool handOverSet(const QString& folder, const std::vector<SetMove>& moves, const QStringList& formerNames,
                 QString* failed)
{
    const auto fail = [failed](const QString& path) {
        if (failed)
            *failed = path;
        return false;
    };
    // A hand-over stopped here before is settled first: its names are free again.
    if (!settleHandOvers(folder))
        return fail(moves.empty() ? folder : moves.front().finalPath);

    // The former files: those at the final names, then the older names of the set.
    QStringList former;
    for (const SetMove& m : moves)
        former << m.finalPath;
    for (const QString& name : formerNames)
        if (const auto found = xbase::findNoCase(local(QDir(folder).filePath(name))))
            former << QFile::decodeName(QByteArray::fromStdString(*found));
    former.removeDuplicates();

    SetPlan plan;
    plan.folder = folder;
    for (const QString& path : former) {
        // A folder in the way stays: its rename fails below and the set goes back.
        std::error_code ec;
        const auto kind = std::filesystem::symlink_status(std::filesystem::path(local(path)), ec).type();
        if (ec || kind == std::filesystem::file_type::not_found || kind == std::filesystem::file_type::directory)
            continue;
        plan.aside.emplace_back(QFileInfo(path).fileName(), QFileInfo(asideName(folder)).fileName());
    }
    for (const SetMove& m : moves)
        plan.moves.emplace_back(QFileInfo(m.temp).fileName(), QFileInfo(m.finalPath).fileName());

    // The run's liveness file, held while the hand-over lives, then the note of the set,
    // which carries its digits, on the disk with its name before the first rename. The note
    // is never renamed: it stays open up to its erasure, and is closed before it.
    QString notePath, liveName;
    int live = -1, note = -1;
    for (int attempt = 0; attempt < 100 && note < 0; ++attempt) {
        const QString hex = hex16();
        liveName = livePath(folder, hex);
        live = makeHeldFile(local(liveName));
        if (live == -2 || (live == -1 && xbase::os::lastError() == EEXIST))
            continue;
        if (live < 0)
            break;
        notePath = QDir(folder).filePath(kSetNote + hex);
        note = xbase::os::openFile(local(notePath), xbase::os::Create::New);
        if (note < 0) {
            const int error = xbase::os::lastError();
            letGo(local(liveName), live);
            live = -1;
            if (error != EEXIST)
                break;
        }
    }
    if (note < 0)
        return fail(moves.empty() ? folder : moves.front().finalPath);
    const QByteArray text = noteText(plan);
    const bool noted = xbase::os::writeAt(note, text.constData(), size_t(text.size()), 0) == text.size()
                       && xbase::os::syncFile(note) && xbase::os::syncFolder(local(folder));
    const auto dropNote = [&] {
        dropSettled(notePath, note);
        if (!letGo(local(liveName), live))
            removeDeadLiveFiles(folder);
    };
    // A note that stays, for the next hand-over here to settle once this run let it go.
    const auto keepNote = [&] {
        xbase::os::closeFile(note);
        letGo(local(liveName), live, false);
    };
    if (!noted) {
        dropNote();
        return fail(moves.empty() ? folder : moves.front().finalPath);
    }
    // One hand-over at a time in a folder: while another one's run is alive (it goes on,
    // maybe between its renames, or it settles that one), this one changes nothing. Of two
    // that note their sets at once, at least the later one sees the other. One stopped since
    // the settling above is settled now; where that put files back under the set's names,
    // which this one's note does not list, this one changes nothing either.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        const auto m = noteName().match(name);
        if (!m.hasMatch() || path == notePath)
            continue;
        const int other = takeRun(folder, m.captured(1));
        if (other >= 0) {
            const SetPlan otherPlan = readNoteFile(folder, name);
            const bool settled = settle(folder, name);
            letGo(local(livePath(folder, m.captured(1))), other, settled && !xbase::os::pathExists(local(path)));
            if (settled && !(otherPlan.whole && !otherPlan.placed))
                continue;
        }
        if (other >= 0 || xbase::os::pathExists(local(path))) {
            dropNote();
            return fail(moves.empty() ? folder : moves.front().finalPath);
        }
    }

    // On a failure the folder is put back; a note that could not be (a rename of the
    // put-back failed too) stays for the next hand-over here to settle.
    const auto undo = [&](const QString& path) {
        QString ignored;
        if (putBack(plan, &ignored))
            dropNote();
        else
            keepNote();
        return fail(path);
    };
    for (const auto& [name, at] : plan.aside) {
        if (!rename(plan, name, at))
            return undo(QDir(folder).filePath(name));
    }
    for (const auto& [temp, name] : plan.moves) {
        if (!rename(plan, temp, name))
            return undo(QDir(folder).filePath(name));
    }
    // Every new file has its name on the disk: the note says so before the first former
    // file goes, and from then on a stop finishes the hand-over.
    static const QByteArray placedLine = "D\n";
    if (!xbase::os::syncFolder(local(folder))
        || xbase::os::writeAt(note, placedLine.constData(), size_t(placedLine.size()), std::uint64_t(text.size()))
               != placedLine.size()
        || !xbase::os::syncFile(note))
        return undo(QDir(folder).filePath(plan.moves.empty() ? QString() : plan.moves.back().second));
    if (finishForward(plan))
        dropNote();
    else
        keepNote();
    xbase::os::syncFolder(local(folder));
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
