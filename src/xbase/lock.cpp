#include "xbase/lock.h"

#include "xbase/field.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace pemk::xbase {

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

} // namespace pemk::xbase
