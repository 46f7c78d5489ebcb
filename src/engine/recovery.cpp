#include "engine/recovery.h"
#include "engine/tablegate.h"

#include "xbase/cdx.h"
#include "xbase/lock.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace pemk::engine {

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = ".pemk-recovery-";
const std::string kHeader = "PEMK-RECOVERY 1";
// The last line of a record whose run is over, its files kept (or put back already): the
// record is then only removed, with its copies, never put back.
const std::string kDone = "D";

fs::path fsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8(const fs::path& p)
{
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fsPath(path), ec);
    return utf8((ec ? fsPath(path) : p).lexically_normal());
}

std::string parentOf(const std::string& path) { return utf8(fsPath(path).parent_path()); }

bool endsWithNoCase(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i], b = suffix[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

std::string hex32(uint32_t v)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

uint32_t checksum(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// One line of a record: the body, then " #" and the body's checksum.
std::string sealed(const std::string& body) { return body + " #" + hex32(checksum(body)) + "\n"; }

bool writeAll(int fd, const std::string& data, uint64_t offset)
{
    size_t put = 0;
    while (put < data.size()) {
        const int64_t n = xbase::os::writeAt(fd, data.data() + put, data.size() - put, offset + put);
        if (n == 0)
            errno = EIO;  // nothing written, and the system gave no reason
        if (n <= 0)
            return false;
        put += size_t(n);
    }
    return true;
}

std::string readWhole(int fd)
{
    uint64_t size = 0;
    if (!xbase::os::fileSize(fd, size))
        return {};
    std::string data(size_t(size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        const int64_t n = xbase::os::readAt(fd, data.data() + got, data.size() - got, got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    data.resize(got);
    return data;
}

// The files a change of `path` covers: the file, and for a table its index file.
std::vector<std::string> filesOf(const std::string& path)
{
    std::vector<std::string> out{absolute(xbase::resolvePath(path))};
    if (endsWithNoCase(path, ".DBF"))
        out.push_back(absolute(xbase::Table::indexPath(out.front())));
    return out;
}

struct Entry {
    bool copy = false;  // a copy to write back; otherwise a file to erase
    std::string copyName;
    uint64_t size = 0;
    std::string file;   // absolute
};

// The complete lines of a record, up to the first one that is torn or damaged, or up to the
// line that marks it done (`done`). `end`: where the last complete line read ends.
std::vector<Entry> readEntries(const std::string& data, const std::string& folder, bool& headerOk,
                               bool* done = nullptr, size_t* end = nullptr)
{
    std::vector<Entry> out;
    headerOk = false;
    if (done)
        *done = false;
    if (end)
        *end = 0;
    size_t pos = 0;
    bool first = true;
    while (pos < data.size()) {
        const size_t nl = data.find('\n', pos);
        if (nl == std::string::npos)
            break;
        const std::string line = data.substr(pos, nl - pos);
        pos = nl + 1;
        const size_t mark = line.rfind(" #");
        if (mark == std::string::npos || line.size() - mark != 10)
            break;
        const std::string body = line.substr(0, mark);
        if (line.substr(mark + 2) != hex32(checksum(body)))
            break;
        if (first) {
            if (body != kHeader)
                break;
            headerOk = true;
            first = false;
            if (end)
                *end = pos;
            continue;
        }
        if (body == kDone) {
            if (done)
                *done = true;
            break;
        }
        Entry e;
        std::string rel;
        if (body.rfind("C ", 0) == 0) {
            const size_t a = body.find(' ', 2);
            const size_t b = a == std::string::npos ? a : body.find(' ', a + 1);
            if (b == std::string::npos)
                break;
            e.copy = true;
            e.copyName = body.substr(2, a - 2);
            e.size = std::stoull(body.substr(a + 1, b - a - 1));
            rel = body.substr(b + 1);
        } else if (body.rfind("A ", 0) == 0) {
            rel = body.substr(2);
        } else {
            break;
        }
        e.file = utf8((fsPath(folder) / fsPath(rel)).lexically_normal());
        out.push_back(std::move(e));
        if (end)
            *end = pos;
    }
    return out;
}

enum class PutBack { Done, InUse, Failed };

// What a put-back did, and the file that stopped one that could not finish, with the
// system's error.
struct PutBackResult {
    PutBack done = PutBack::Done;
    std::string file;
    int error = 0;
};

PutBackResult stopped(PutBack done, const std::string& file, int error)
{
    return {done, file, error ? error : EIO};
}

// An erasure refused because a process has the file open (a share's server refuses it).
bool refusedAsOpen(int error) { return error == EBUSY || error == EACCES || error == EPERM; }

// Writes every copy back over its file and erases the files made, newest first. The tables
// concerned are taken whole (open shared and file lock) while it is done, so that no other
// process is writing them; a table to erase is let go just before (no open file is erased),
// so that a process that opened it meanwhile keeps it from being erased where the server
// refuses that, and the record waits for it.
PutBackResult putBack(const std::vector<Entry>& entries, const std::string& recordPath)
{
    namespace lb = xbase::lockbytes;
    std::map<std::string, int> held;  // table file -> descriptor holding its locks
    struct Release {
        std::map<std::string, int>& h;
        ~Release()
        {
            for (auto& [path, fd] : h)
                xbase::os::closeFile(fd);
        }
    } release{held};
    for (const Entry& e : entries) {
        if (!endsWithNoCase(e.file, ".DBF") || held.count(e.file) || !xbase::os::pathExists(e.file))
            continue;
        const int fd = xbase::os::openFile(e.file);
        if (fd < 0)
            return stopped(PutBack::Failed, e.file, xbase::os::lastError());
        held[e.file] = fd;
        if (!xbase::tryLockRange(fd, lb::kOpen, 1, xbase::LockKind::Read)
            || !xbase::tryLockRange(fd, lb::kFileStart, lb::kFileLength, xbase::LockKind::Write))
            return stopped(PutBack::InUse, e.file, EBUSY);
    }
    std::set<std::string> folders;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        folders.insert(parentOf(it->file));
        if (!it->copy) {
            if (!xbase::os::pathExists(it->file))
                continue;
            if (const auto h = held.find(it->file); h != held.end()) {
                xbase::os::closeFile(h->second);
                held.erase(h);
            }
            if (!xbase::os::removeFile(it->file)) {
                const int error = xbase::os::lastError();
                return stopped(refusedAsOpen(error) ? PutBack::InUse : PutBack::Failed, it->file, error);
            }
            continue;
        }
        const int from = xbase::os::openReadOnly(recordPath + "." + it->copyName);
        if (from < 0)
            return stopped(PutBack::Failed, recordPath + "." + it->copyName, xbase::os::lastError());
        uint64_t size = 0;
        const int to = xbase::os::openFile(it->file, xbase::os::Create::Keep);
        bool ok = to >= 0 && xbase::os::fileSize(from, size);
        int error = ok ? 0 : xbase::os::lastError();
        if (ok && size != it->size) {
            ok = false;
            error = EIO;  // a copy cut short
        }
        if (ok && !(xbase::os::copyData(from, to, size) && xbase::os::truncateFile(to, size) && xbase::os::syncFile(to))) {
            ok = false;
            error = xbase::os::lastError();
        }
        xbase::os::closeFile(from);
        if (to >= 0)
            xbase::os::closeFile(to);
        if (!ok)
            return stopped(PutBack::Failed, it->file, error);
    }
    // The erasures reach the disk before the put-back counts as done (and its record is
    // marked so): one lost to a power cut would leave a file of the run for good.
    for (const std::string& f : folders)
        if (!xbase::os::syncFolder(f))
            return stopped(PutBack::Failed, f, xbase::os::lastError());
    return {};
}

// Marks the record open on `fd` done, its last line written from `at` (where its last whole
// line ends) and flushed, while it is still locked: whoever reads it from then on (a
// station that opened it just before, a record that cannot be erased) removes it and never
// puts it back. False when the line could not be written and flushed; what of it was
// written is cut off again, as far as the system lets it.
bool markDone(int fd, uint64_t at)
{
    if (writeAll(fd, sealed(kDone), at) && xbase::os::syncFile(fd))
        return true;
    const int error = errno;
    xbase::os::truncateFile(fd, at);
    errno = error;
    return false;
}

// Removes a record (one not marked done while it is still held open and locked, closed
// first only where an open file cannot be erased), then its copies: a record without its copies is never left, but
// for one marked `done`, whose copies go whether it could be erased or not. Closes `fd`.
void removeRecord(const std::string& folder, const std::string& recordPath, int fd, const std::vector<std::string>& copies,
                  bool done)
{
    // One marked done is let go first (an open file is not erased): whoever opens it
    // meanwhile puts nothing back.
    bool gone = !done && xbase::os::removeFile(recordPath);
    xbase::os::closeFile(fd);
    gone = gone || xbase::os::removeFile(recordPath) || !xbase::os::pathExists(recordPath);
    xbase::os::syncFolder(folder);
    if (!gone && !done)
        return;
    if (gone)
        Recovery::at("removed");
    for (const std::string& c : copies)
        xbase::os::removeFile(recordPath + "." + c);
}

std::vector<std::string> copyNames(const std::vector<Entry>& entries)
{
    std::vector<std::string> out;
    for (const Entry& e : entries)
        if (e.copy)
            out.push_back(e.copyName);
    return out;
}

// The records this process keeps (absolute paths): their runs are alive, and they are
// locked by this process itself, so a lock test says nothing about them here.
std::mutex& ownMutex()
{
    static std::mutex m;
    return m;
}

std::set<std::string>& ownRecords()
{
    static std::set<std::string> s;
    return s;
}

void noteOwn(const std::string& record, bool own)
{
    std::lock_guard<std::mutex> hold(ownMutex());
    if (own)
        ownRecords().insert(record);
    else
        ownRecords().erase(record);
}

bool isOwn(const std::string& record)
{
    std::lock_guard<std::mutex> hold(ownMutex());
    return ownRecords().count(record) != 0;
}

// The names of the records in `folder` (not their copies, nor records being made). `strays`
// (when given) tells whether the folder holds a copy, or a record being made, beside no
// record of its name: what a run left when it was over but could not remove, or what a
// run killed as it made its record left.
std::vector<std::string> recordNames(const std::string& folder, bool* strays = nullptr)
{
    std::vector<std::string> out;
    std::set<std::string> owners;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8(it->path().filename());
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        const size_t dot = name.find('.', kPrefix.size());
        if (dot == std::string::npos)
            out.push_back(name);
        else
            owners.insert(name.substr(0, dot));
    }
    if (strays) {
        *strays = false;
        for (const std::string& owner : owners)
            *strays = *strays || std::find(out.begin(), out.end(), owner) == out.end();
    }
    return out;
}

enum class Owner { Gone, Alive, Own };

struct Listing {
    Owner owner = Owner::Gone;
    bool lists = false;  // the record lists one of the files asked about
};

// Each record of `folder` with its owner, and whether it lists one of `files` (for this
// process's own records only when `readOwn`); `strays` as recordNames gives it.
std::vector<Listing> listings(const std::string& folder, const std::vector<std::string>& files, bool* strays = nullptr,
                              bool readOwn = false)
{
    std::vector<Listing> out;
    for (const std::string& name : recordNames(folder, strays)) {
        const std::string path = utf8(fsPath(folder) / fsPath(name));
        Listing l;
        if (isOwn(path)) {
            l.owner = Owner::Own;
            if (!readOwn) {
                out.push_back(l);
                continue;
            }
        }
        const int fd = xbase::os::openFile(path);
        if (fd < 0)
            continue;  // gone meanwhile
        if (l.owner != Owner::Own)
            l.owner = xbase::tryLockRange(fd, 0, 1, xbase::LockKind::Write) ? Owner::Gone : Owner::Alive;
        // A record marked done puts nothing back: it holds no file.
        // Held no longer than the lock test and one read: a run over meanwhile erases it.
        const std::string data = readWhole(fd);
        xbase::os::closeFile(fd);
        bool headerOk = false, done = false;
        const std::vector<Entry> entries = readEntries(data, folder, headerOk, &done);
        for (const Entry& e : entries)
            l.lists = l.lists || (!done && std::find(files.begin(), files.end(), e.file) != files.end());
        out.push_back(l);
    }
    return out;
}

// The folders whose records may list the files of `folder`: the folder itself and, for a
// company's folder (EMPnn), the data root it lies in, whose runs (the restore of a backup)
// list the company's tables too.
std::vector<std::string> recordFolders(const std::string& folder)
{
    std::vector<std::string> folders{folder};
    const std::string name = utf8(fsPath(folder).filename());
    if (name.size() > 3 && (name[0] == 'E' || name[0] == 'e') && (name[1] == 'M' || name[1] == 'm')
        && (name[2] == 'P' || name[2] == 'p'))
        folders.push_back(parentOf(folder));
    return folders;
}

std::string newId()
{
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llx-%lld-%u",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                  static_cast<long long>(QCoreApplication::applicationPid()), counter++);
    return buf;
}

} // namespace

std::function<void(const char*)>& Recovery::checkpoint()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void Recovery::at(const char* moment)
{
    if (checkpoint())
        checkpoint()(moment);
}

Recovery::Recovery(std::string folder) : folder_(absolute(folder)) {}

Recovery::~Recovery()
{
    if (!ended_ && active())
        restore();
    if (fd_ >= 0) {
        // A record left for the next run (its put-back was refused) is no longer this
        // process's from here on: its run is over.
        xbase::os::closeFile(fd_);
        noteOwn(record_, false);
    }
}

bool Recovery::start()
{
    if (fd_ >= 0)
        return true;
    // The passing name of a record being made is, until it is locked, what a put-back in
    // another process takes for the leftover of a run killed there and erases: the record
    // is then made again under a new name.
    for (int attempt = 1;; ++attempt) {
        const Making made = make();
        if (made != Making::Taken)
            return made == Making::Done;
        if (attempt == 3) {
            noteError(EAGAIN);
            return false;
        }
    }
}

Recovery::Making Recovery::make()
{
    // The record is made under a passing name, locked, and only then given the name the
    // next runs look for: none of them can take it for the record of a dead run.
    id_ = newId();
    record_ = utf8(fsPath(folder_) / fsPath(kPrefix + id_));
    const std::string making = record_ + ".0";
    const int fd = xbase::os::openFile(making, xbase::os::Create::Truncate);
    if (fd < 0) {
        noteError(errno);
        return Making::Failed;
    }
    if (!xbase::tryLockRange(fd, 0, 1, xbase::LockKind::Write)) {
        xbase::os::closeFile(fd);  // held by the put-back that erases it
        return Making::Taken;
    }
    const std::string head = sealed(kHeader);
    if (!(writeAll(fd, head, 0) && xbase::os::syncFile(fd))) {
        noteError(errno);
        xbase::os::closeFile(fd);
        xbase::os::removeFile(making);
        return Making::Failed;
    }
    // Let go to be renamed (a share's server refuses to rename an open file), then opened and
    // locked again under its name. A put-back elsewhere that took it meanwhile (erased it, or
    // holds it, or marked it as over) leaves it to be made again under a new name: it lists
    // nothing yet, so nothing of the run is lost.
    xbase::os::closeFile(fd);
    if (!xbase::os::renameFile(making, record_)) {
        const int error = errno;
        if (error == ENOENT && !xbase::os::pathExists(making))
            return Making::Taken;  // erased by a put-back before it was renamed
        noteError(error);
        xbase::os::removeFile(making);
        return Making::Failed;
    }
    const int held = xbase::os::openFile(record_);
    if (held < 0) {
        if (errno == ENOENT)
            return Making::Taken;
        noteError(errno);
        xbase::os::removeFile(record_);
        return Making::Failed;
    }
    uint64_t size = 0;
    if (!xbase::tryLockRange(held, 0, 1, xbase::LockKind::Write) || !xbase::os::fileSize(held, size)
        || size != head.size()) {
        xbase::os::closeFile(held);
        return Making::Taken;
    }
    if (!xbase::os::syncFolder(folder_)) {
        noteError(errno);
        xbase::os::closeFile(held);
        xbase::os::removeFile(record_);
        return Making::Failed;
    }
    fd_ = held;
    size_ = head.size();
    noteOwn(record_, true);
    return Making::Done;
}

bool Recovery::listed(const std::string& path) const
{
    return std::find(files_.begin(), files_.end(), path) != files_.end();
}

bool Recovery::willCreate(const std::string& path) { return willChange(path); }

bool Recovery::willChange(const std::string& path)
{
    if (ended_)
        return false;
    std::vector<std::string> files;
    for (const std::string& f : filesOf(path)) {
        // Something else in the way of a name (a folder) is nothing the run can change.
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(fsPath(f), ec);
        if (!listed(f) && (!fs::exists(st) || fs::is_regular_file(st)))
            files.push_back(f);
    }
    if (files.empty())
        return true;
    if (!start())
        return false;
    // The copies first, flushed with their folder; then their lines, flushed: a line is
    // only ever read back with its copy whole.
    const int copiesBefore = copies_;
    std::string lines;
    bool copied = false;
    for (const std::string& f : files) {
        const std::string rel = utf8(fsPath(f).lexically_relative(fsPath(folder_)));
        if (!xbase::os::pathExists(f)) {
            lines += sealed("A " + rel);
            continue;
        }
        const std::string name = std::to_string(++copies_);
        const std::string copyPath = record_ + "." + name;
        const int from = xbase::os::openReadOnly(f);
        const int to = from >= 0 ? xbase::os::openFile(copyPath, xbase::os::Create::Truncate) : -1;
        uint64_t size = 0;
        const bool ok = to >= 0 && xbase::os::fileSize(from, size) && xbase::os::copyData(from, to, size)
            && xbase::os::syncFile(to);
        if (!ok)
            noteError(errno);
        if (from >= 0)
            xbase::os::closeFile(from);
        if (to >= 0)
            xbase::os::closeFile(to);
        if (!ok) {
            dropUnlisted(copiesBefore, false);
            return false;
        }
        copied = true;
        lines += sealed("C " + name + " " + std::to_string(size) + " " + rel);
    }
    if (copied && !xbase::os::syncFolder(folder_)) {
        noteError(errno);
        dropUnlisted(copiesBefore, false);
        return false;
    }
    if (!writeAll(fd_, lines, size_) || !xbase::os::syncFile(fd_)) {
        noteError(errno);
        dropUnlisted(copiesBefore, true);
        return false;
    }
    size_ += lines.size();
    files_.insert(files_.end(), files.begin(), files.end());
    at("recorded");
    return true;
}

void Recovery::dropUnlisted(int copiesBefore, bool linesWritten)
{
    if (files_.empty()) {
        // Nothing listed: nothing of the run has changed, and the record goes whole.
        discard();
        ended_ = false;
        done_ = false;
        copies_ = 0;
        size_ = 0;
        return;
    }
    // The lines written past the last whole one go before their copies, so that the record
    // never names a copy that is gone; where they cannot go, the copies stay with them (the
    // put-back of the run removes both).
    if (linesWritten && !(xbase::os::truncateFile(fd_, size_) && xbase::os::syncFile(fd_)))
        return;
    for (int n = copiesBefore + 1; n <= copies_; ++n)
        xbase::os::removeFile(record_ + "." + std::to_string(n));
    copies_ = copiesBefore;
}

bool Recovery::commit()
{
    if (ended_)
        return false;
    ended_ = true;
    if (!active())
        return true;
    bool ok = true;
    std::set<std::string> folders;
    for (const std::string& f : files_) {
        folders.insert(parentOf(f));
        if (!xbase::os::pathExists(f))
            continue;
        const int fd = xbase::os::openReadOnly(f);
        if (fd < 0 || !xbase::os::syncFile(fd)) {
            if (ok) {
                noteError(errno);
                unflushed_ = f;
            }
            ok = false;
        }
        if (fd >= 0)
            xbase::os::closeFile(fd);
    }
    for (const std::string& f : folders)
        if (!xbase::os::syncFolder(f)) {
            if (ok) {
                noteError(errno);
                unflushed_ = f;
            }
            ok = false;
        }
    if (!ok) {
        ended_ = false;
        return false;
    }
    at("flushed");
    // Marked done before it is erased: a record that cannot be erased (an I/O error, another
    // station holding it open where an open file cannot be erased) is then never taken for
    // an interrupted run. Without the mark the run is not done.
    if (!markDone(fd_, size_)) {
        noteError(errno);
        unflushed_ = folder_;
        ended_ = false;
        return false;
    }
    done_ = true;
    discard();
    return true;
}

bool Recovery::indexesClear() const
{
    for (const std::string& f : files_)
        if (endsWithNoCase(f, ".CDX") && xbase::CdxFile::markedFile(xbase::resolvePath(f)))
            return false;
    return true;
}

bool Recovery::restore()
{
    if (!active()) {
        ended_ = true;
        return true;
    }
    bool headerOk = false;
    const std::vector<Entry> entries = readEntries(readWhole(fd_), folder_, headerOk);
    if (putBack(entries, record_).done != PutBack::Done)
        return false;  // the record stays, still locked until this process lets it go
    // Every copy goes, those a torn last line no longer names too.
    std::vector<std::string> copies = copyNames(entries);
    for (int n = 1; n <= copies_; ++n)
        if (std::find(copies.begin(), copies.end(), std::to_string(n)) == copies.end())
            copies.push_back(std::to_string(n));
    discard(copies);
    return true;
}

void Recovery::discard()
{
    std::vector<std::string> copies;
    for (int n = 1; n <= copies_; ++n)
        copies.push_back(std::to_string(n));
    discard(copies);
}

void Recovery::discard(const std::vector<std::string>& copies)
{
    ended_ = true;
    if (!active())
        return;
    // Its files kept or put back: nothing is left for a put-back to do, whether the record
    // can be erased or not.
    const bool done = done_ || markDone(fd_, size_);
    removeRecord(folder_, record_, fd_, copies, done);
    fd_ = -1;
    noteOwn(record_, false);
}

LeftoverOutcome recoverLeftovers(const std::string& folderIn, LeftoverStop* stop)
{
    const std::string folder = absolute(folderIn);
    std::vector<std::string> records, others;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8(it->path().filename());
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        (name.find('.', kPrefix.size()) == std::string::npos ? records : others).push_back(name);
    }
    if (records.empty() && others.empty())
        return LeftoverOutcome::None;
    // Newest first: where two dead runs changed one file, the older copy is the one left.
    std::sort(records.rbegin(), records.rend());
    bool alive = false, restored = false;
    LeftoverOutcome refused = LeftoverOutcome::None;
    // The records of dead runs read here, with the copies each lists: their other copies are
    // listed by no record.
    std::map<std::string, std::vector<std::string>> dead;
    for (const std::string& name : records) {
        const std::string path = utf8(fsPath(folder) / fsPath(name));
        const int fd = xbase::os::openFile(path);
        if (fd < 0)
            continue;
        if (!xbase::tryLockRange(fd, 0, 1, xbase::LockKind::Write)) {
            alive = true;  // its run is still going
            xbase::os::closeFile(fd);
            continue;
        }
        bool headerOk = false, over = false;
        size_t end = 0;
        const std::vector<Entry> entries = readEntries(readWhole(fd), folder, headerOk, &over, &end);
        if (over) {
            // A run that was over, or put back, when its record could not be erased: the
            // record and every copy of it go, and nothing is put back.
            dead[name] = {};
            removeRecord(folder, path, fd, copyNames(entries), true);
            continue;
        }
        dead[name] = copyNames(entries);
        const PutBackResult done = putBack(entries, path);
        if (done.done != PutBack::Done) {
            // The record stays with its copies; the older ones wait for it.
            xbase::os::closeFile(fd);
            refused = done.done == PutBack::InUse ? LeftoverOutcome::InUse : LeftoverOutcome::Failed;
            if (stop)
                *stop = {done.file, done.error};
            break;
        }
        const bool marked = headerOk && markDone(fd, end);
        removeRecord(folder, path, fd, dead[name], marked);
        if (marked)
            dead[name] = {};
        restored = restored || !entries.empty();
    }
    // Every copy no record lists goes: those whose record is gone (its run over, and the
    // removal of the copy failed), those of a dead run's record that it does not list (their
    // line torn, or never written), and records never given their name by a dead run. A copy
    // beside any other record stays: its run may be alive and about to list it (a copy is
    // flushed before its line is written), or the record is left to a later put-back.
    for (const std::string& name : others) {
        const size_t dot = name.find('.', kPrefix.size());
        const std::string owner = name.substr(0, dot);
        const auto read = dead.find(owner);
        const std::string path = utf8(fsPath(folder) / fsPath(name));
        if (read != dead.end()) {
            const std::vector<std::string>& listed = read->second;
            if (std::find(listed.begin(), listed.end(), name.substr(dot + 1)) != listed.end()
                && xbase::os::pathExists(utf8(fsPath(folder) / fsPath(owner))))
                continue;
        } else if (xbase::os::pathExists(utf8(fsPath(folder) / fsPath(owner)))) {
            continue;
        }
        const int fd = xbase::os::openFile(path);
        const bool free = fd >= 0 && xbase::tryLockRange(fd, 0, 1, xbase::LockKind::Write);
        if (fd >= 0)
            xbase::os::closeFile(fd);
        if (free)
            xbase::os::removeFile(path);
    }
    if (refused != LeftoverOutcome::None)
        return refused;
    // The work files of runs: nothing alive in the folder can be writing them now. A run
    // recorded elsewhere (a restore's temporaries in a company folder, its record in the
    // data root) keeps those it lists.
    if (restored && !alive) {
        for (fs::directory_iterator it(fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = utf8(it->path().filename());
            const bool work = (name.rfind('~', 0) == 0 && (endsWithNoCase(name, ".DBF") || endsWithNoCase(name, ".CDX")))
                || name.rfind(".pemk-restore-", 0) == 0;
            if (work && it->is_regular_file(ec) && !runGoingLists(utf8(it->path())))
                xbase::os::removeFile(utf8(it->path()));
        }
        xbase::os::syncFolder(folder);
    }
    return restored ? LeftoverOutcome::Restored : LeftoverOutcome::None;
}

namespace {

// gateTable for the records of one folder.
TableGateAnswer gateFolder(const std::string& folder, const std::vector<std::string>& files, bool forChange)
{
    // Copies of a run that is over go too (and so does what a run killed as it made its
    // record left): nothing of a finished run stays once the folder's tables are opened.
    bool strays = false;
    const std::vector<Listing> found = listings(folder, files, &strays);
    bool dead = strays;
    for (const Listing& l : found) {
        if (forChange && l.owner == Owner::Alive && l.lists)
            return {false, LeftoverOutcome::None};
        dead = dead || l.owner == Owner::Gone;
    }
    if (!dead)
        return {};
    TableGateAnswer gate;
    gate.putBack = recoverLeftovers(folder, &gate.stop);
    if (gate.putBack == LeftoverOutcome::InUse || gate.putBack == LeftoverOutcome::Failed) {
        // What could not be put back stays as it is: the table too, when a record left lists it.
        for (const Listing& l : listings(folder, files))
            if (l.lists && (l.owner == Owner::Gone || forChange))
                gate.go = false;
    }
    return gate;
}

} // namespace

TableGateAnswer gateTable(const std::string& path, bool forChange)
{
    const std::vector<std::string> files = filesOf(path);
    TableGateAnswer answer;
    for (const std::string& f : recordFolders(parentOf(files.front()))) {
        const TableGateAnswer one = gateFolder(f, files, forChange);
        answer.go = answer.go && one.go;
        // What is told: a failure before a refusal before a put-back.
        if (int(one.putBack) > int(answer.putBack)) {
            answer.putBack = one.putBack;
            answer.stop = one.stop;
        }
        if (!answer.go)
            break;
    }
    return answer;
}

bool runGoingLists(const std::string& path)
{
    const std::vector<std::string> files = filesOf(path);
    for (const std::string& folder : recordFolders(parentOf(files.front())))
        for (const Listing& l : listings(folder, files, nullptr, true))
            if (l.owner != Owner::Gone && l.lists)
                return true;
    return false;
}

bool listedByLiveRun(const std::string& path)
{
    const std::vector<std::string> files = filesOf(path);
    for (const Listing& l : listings(parentOf(files.front()), files))
        if (l.owner == Owner::Alive && l.lists)
            return true;
    return false;
}

} // namespace pemk::engine
