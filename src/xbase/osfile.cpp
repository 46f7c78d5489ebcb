#include "xbase/osfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#else
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pemk::xbase::os {

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& s)
{
    if (s.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED ov{};
    ov.Offset = DWORD(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(offset >> 32);
    return ov;
}

} // namespace

int rawOpen(const std::string& path, Create create)
{
    int flags = _O_RDWR | _O_BINARY | _O_NOINHERIT;
    if (create != Create::No)
        flags |= _O_CREAT;
    if (create == Create::Truncate)
        flags |= _O_TRUNC;
    if (create == Create::New)
        flags |= _O_EXCL;
    return ::_wopen(wide(path).c_str(), flags, _S_IREAD | _S_IWRITE);
}

void closeFile(int fd) { ::_close(fd); }

int64_t readAt(int fd, void* buf, size_t n, uint64_t offset)
{
    OVERLAPPED ov = at(offset);
    DWORD got = 0;
    const DWORD want = n > 0x40000000u ? 0x40000000u : DWORD(n);
    if (!::ReadFile(handleOf(fd), buf, want, &got, &ov)) {
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return int64_t(got);
}

int64_t rawWriteAt(int fd, const void* buf, size_t n, uint64_t offset)
{
    OVERLAPPED ov = at(offset);
    DWORD put = 0;
    const DWORD want = n > 0x40000000u ? 0x40000000u : DWORD(n);
    if (!::WriteFile(handleOf(fd), buf, want, &put, &ov)) {
        errno = ::GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return int64_t(put);
}

bool fileSize(int fd, uint64_t& size)
{
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(handleOf(fd), &li)) {
        errno = EIO;
        return false;
    }
    size = uint64_t(li.QuadPart);
    return true;
}

bool regularFile(int fd)
{
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileType(handleOf(fd)) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handleOf(fd), &info)
           && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool rawTruncate(int fd, uint64_t size)
{
    return ::_chsize_s(fd, static_cast<long long>(size)) == 0;
}

int rawOpenReadOnly(const std::string& path)
{
    return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool rawSync(int fd) { return ::FlushFileBuffers(handleOf(fd)) != 0; }

bool rawSyncFolder(const std::string&) { return true; }

bool pathExists(const std::string& path)
{
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool rawRemove(const std::string& path) { return ::_wunlink(wide(path).c_str()) == 0; }

bool rawRename(const std::string& from, const std::string& to)
{
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}

bool rawRenameNoReplace(const std::string& from, const std::string& to)
{
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0))
        return true;
    const DWORD e = ::GetLastError();
    errno = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? EEXIST
          : e == ERROR_FILE_NOT_FOUND                            ? ENOENT
                                                                 : EACCES;
    return false;
}

std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_s(&tm, &now);
    return tm;
}

// The system refuses these itself.
bool heldOpen(const std::string&) { return false; }

#else

int rawOpen(const std::string& path, Create create)
{
    int flags = O_RDWR | O_CLOEXEC;
    if (create != Create::No)
        flags |= O_CREAT;
    if (create == Create::Truncate)
        flags |= O_TRUNC;
    if (create == Create::New)
        flags |= O_EXCL;
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void closeFile(int fd) { ::close(fd); }

int64_t readAt(int fd, void* buf, size_t n, uint64_t offset)
{
    if (n > size_t(INT_MAX))
        n = size_t(INT_MAX);
    ssize_t r;
    do
        r = ::pread(fd, buf, n, off_t(offset));
    while (r < 0 && errno == EINTR);
    return r;
}

int64_t rawWriteAt(int fd, const void* buf, size_t n, uint64_t offset)
{
    if (n > size_t(INT_MAX))
        n = size_t(INT_MAX);
    ssize_t r;
    do
        r = ::pwrite(fd, buf, n, off_t(offset));
    while (r < 0 && errno == EINTR);
    return r;
}

bool fileSize(int fd, uint64_t& size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

bool regularFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool rawTruncate(int fd, uint64_t size)
{
    int r;
    do
        r = ::ftruncate(fd, off_t(size));
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool rawRemove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool rawRename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool rawRenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    // A file system that cannot refuse in the rename itself: a second name made for the
    // file (refused when one exists), then the first one dropped.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return tm;
}


int rawOpenReadOnly(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool rawSync(int fd)
{
    int r;
    do
        r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool rawSyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = rawSync(fd);
    ::close(fd);
    return ok;
}


// Whether any process has a descriptor on the file at `path` (its device and inode), as far
// as /proc shows this user's processes.
bool heldOpen(const std::string& path)
{
    struct stat target;
    if (::lstat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    DIR* procs = ::opendir("/proc");
    if (!procs)
        return false;
    bool held = false;
    while (!held) {
        const dirent* p = ::readdir(procs);
        if (!p)
            break;
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds)
            continue;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st;
            if (::stat((fdDir + '/' + f->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev
                && st.st_ino == target.st_ino) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(procs);
    return held;
}

#endif

namespace {

std::atomic<unsigned> gFaultKinds{0};
std::atomic<long> gFaultCount{0};
std::atomic<long> gFaultAt{0};
std::atomic<int> gFaultError{0};
thread_local int tLastError = 0;
std::atomic<CallWatch> gWatch{nullptr};

void watched(Fault kind, int fd, const std::string& path = {}, const std::string& to = {})
{
    if (const CallWatch w = gWatch.load(std::memory_order_relaxed))
        w(Call{kind, fd, path, to});
}

// Whether this call of `kind` is the one a test made to fail (errno set).
bool injected(Fault kind)
{
    if ((gFaultKinds.load(std::memory_order_relaxed) & kind) == 0)
        return false;
    const long n = ++gFaultCount;
    if (n != gFaultAt.load())
        return false;
    errno = gFaultError.load();
    return true;
}

std::atomic<int> gShareRules{-1};  // -1: not read from the environment yet

// Whether the share's rules refuse to erase or rename `path` now (errno set).
bool refusedByShare(const std::string& path)
{
    if (path.empty() || !shareRulesOn() || !heldOpen(path))
        return false;
    errno = EBUSY;
    return true;
}

template <class T>
T noted(T result, bool failed)
{
    if (failed)
        tLastError = errno;
    return result;
}

} // namespace

int lastError() { return tLastError; }

void failCall(unsigned kinds, long n, int error)
{
    gFaultKinds = 0;
    gFaultCount = 0;
    gFaultAt = n;
    gFaultError = error;
    gFaultKinds = kinds;
}

void stopFailing() { gFaultKinds = 0; }

long faultCalls() { return gFaultCount.load(); }

void watchCalls(CallWatch watch) { gWatch = watch; }

bool shareRulesOn()
{
    int on = gShareRules.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* v = std::getenv("PEMK_SHARE_RULES");
        on = v && std::strcmp(v, "windows") == 0 ? 1 : 0;
        gShareRules.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

void shareRules(bool on)
{
#ifdef _WIN32
    ::_putenv_s("PEMK_SHARE_RULES", on ? "windows" : "");
#else
    if (on)
        ::setenv("PEMK_SHARE_RULES", "windows", 1);
    else
        ::unsetenv("PEMK_SHARE_RULES");
#endif
    gShareRules.store(on ? 1 : 0, std::memory_order_relaxed);
}

int openFile(const std::string& path, Create create)
{
    if (injected(FaultOpen))
        return noted(-1, true);
    const int fd = rawOpen(path, create);
    return noted(fd, fd < 0);
}

int openReadOnly(const std::string& path)
{
    if (injected(FaultOpen))
        return noted(-1, true);
    const int fd = rawOpenReadOnly(path);
    return noted(fd, fd < 0);
}

int64_t writeAt(int fd, const void* buf, size_t n, uint64_t offset)
{
    watched(FaultWrite, fd);
    if (injected(FaultWrite))
        return noted<int64_t>(-1, true);
    const int64_t r = rawWriteAt(fd, buf, n, offset);
    return noted(r, r < 0);
}

bool truncateFile(int fd, uint64_t size)
{
    watched(FaultTruncate, fd);
    const bool ok = !injected(FaultTruncate) && rawTruncate(fd, size);
    return noted(ok, !ok);
}

bool removeFile(const std::string& path)
{
    watched(FaultUnlink, -1, path);
    const bool ok = !injected(FaultUnlink) && !refusedByShare(path) && rawRemove(path);
    return noted(ok, !ok);
}

bool renameFile(const std::string& from, const std::string& to)
{
    watched(FaultRename, -1, from, to);
    const bool ok = !injected(FaultRename) && !refusedByShare(from) && !refusedByShare(to)
                 && rawRename(from, to);
    return noted(ok, !ok);
}

bool renameNoReplace(const std::string& from, const std::string& to)
{
    // An existing target refuses it anyway (EEXIST), open or not.
    const bool ok = !injected(FaultRename) && !refusedByShare(from) && rawRenameNoReplace(from, to);
    return noted(ok, !ok);
}

bool syncFile(int fd)
{
    watched(FaultFlush, fd);
    const bool ok = !injected(FaultFlush) && rawSync(fd);
    return noted(ok, !ok);
}

bool syncFolder(const std::string& folder)
{
    watched(FaultFlush, -1, folder);
    const bool ok = !injected(FaultFlush) && rawSyncFolder(folder);
    return noted(ok, !ok);
}

bool copyData(int from, int to, uint64_t size)
{
    watched(FaultWrite, to);
    if (injected(FaultWrite))
        return noted(false, true);
    uint64_t done = 0;
#ifdef __linux__
    while (done < size) {
        loff_t in = loff_t(done), out = loff_t(done);
        const size_t want = size - done > (uint64_t(1) << 30) ? size_t(1) << 30 : size_t(size - done);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // not supported here, or the source ended: the plain copy takes over
        done += uint64_t(n);
    }
#endif
    std::vector<char> buf(size_t(1) << 20);
    while (done < size) {
        const size_t want = size - done > buf.size() ? buf.size() : size_t(size - done);
        const int64_t got = readAt(from, buf.data(), want, done);
        if (got <= 0)
            return noted(false, true);
        size_t put = 0;
        while (put < size_t(got)) {
            const int64_t w = rawWriteAt(to, buf.data() + put, size_t(got) - put, done + put);
            if (w <= 0)
                return noted(false, true);
            put += size_t(w);
        }
        done += uint64_t(got);
    }
    return true;
}


} // namespace pemk::xbase::os
