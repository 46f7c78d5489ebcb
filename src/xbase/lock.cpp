#include "xbase/lock.h"

#include "xbase/field.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#endif

namespace pemk::xbase {

#ifdef _WIN32

// LockFileEx locks belong to the file handle, like open-file-description locks. A range is
// unlocked with exactly the offset and length it was locked with, which is how the engine
// uses them.
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED ov{};
    ov.Offset = DWORD(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(offset >> 32);
    return ov;
}

[[noreturn]] void fail(const char* what)
{
    throw XbaseError(std::string(what) + ": system error " + std::to_string(::GetLastError()));
}

bool lockWin(int fd, uint64_t start, uint64_t length, LockKind kind, bool wait)
{
    OVERLAPPED ov = at(start);
    DWORD flags = kind == LockKind::Write ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!wait)
        flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (::LockFileEx(handleOf(fd), flags, 0, DWORD(length & 0xFFFFFFFFu), DWORD(length >> 32), &ov))
        return true;
    const DWORD e = ::GetLastError();
    if (!wait && (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING))
        return false;
    fail("lock");
}

} // namespace

bool tryLockRange(int fd, uint64_t start, uint64_t length, LockKind kind)
{
    return lockWin(fd, start, length, kind, false);
}

void lockRange(int fd, uint64_t start, uint64_t length, LockKind kind)
{
    lockWin(fd, start, length, kind, true);
}

void unlockRange(int fd, uint64_t start, uint64_t length)
{
    OVERLAPPED ov = at(start);
    if (!::UnlockFileEx(handleOf(fd), 0, DWORD(length & 0xFFFFFFFFu), DWORD(length >> 32), &ov))
        fail("unlock");
}

#else

namespace {

#if defined(F_OFD_SETLK)
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kSetLockWait = F_OFD_SETLKW;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kSetLockWait = F_SETLKW;
#endif

struct flock makeLock(short type, uint64_t start, uint64_t length)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    return fl;
}

[[noreturn]] void fail(const char* what)
{
    throw XbaseError(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

bool tryLockRange(int fd, uint64_t start, uint64_t length, LockKind kind)
{
    struct flock fl = makeLock(kind == LockKind::Read ? F_RDLCK : F_WRLCK, start, length);
    if (::fcntl(fd, kSetLock, &fl) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    fail("lock");
}

void lockRange(int fd, uint64_t start, uint64_t length, LockKind kind)
{
    struct flock fl = makeLock(kind == LockKind::Read ? F_RDLCK : F_WRLCK, start, length);
    while (::fcntl(fd, kSetLockWait, &fl) != 0) {
        if (errno != EINTR)
            fail("lock");
    }
}

void unlockRange(int fd, uint64_t start, uint64_t length)
{
    struct flock fl = makeLock(F_UNLCK, start, length);
    if (::fcntl(fd, kSetLock, &fl) != 0)
        fail("unlock");
}

#endif

} // namespace pemk::xbase
