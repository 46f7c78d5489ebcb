#pragma once
// The few operating-system calls the engine makes on its files, with a POSIX side and a
// Windows side. Files are C runtime descriptors on both; paths are UTF-8.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace pemk::xbase::os {

// No: the file must exist; Keep: made where missing; Truncate: made or emptied; New: made
// here, refused (EEXIST) when something has the name already.
enum class Create { No, Keep, Truncate, New };

// Opens a file for reading and writing (not inherited by child processes); -1 with errno
// set on failure.
int openFile(const std::string& path, Create create = Create::No);
void closeFile(int fd);

// Positional read and write: the bytes moved (0 at end of file), -1 with errno set.
int64_t readAt(int fd, void* buf, size_t n, uint64_t offset);
int64_t writeAt(int fd, const void* buf, size_t n, uint64_t offset);

bool fileSize(int fd, uint64_t& size);
// True when the open file is a plain file (not a folder, a pipe or a device).
bool regularFile(int fd);
bool truncateFile(int fd, uint64_t size);

// True when something exists at `path` (a symbolic link is not followed).
bool pathExists(const std::string& path);
bool removeFile(const std::string& path);
// Renames, replacing an existing `to`.
bool renameFile(const std::string& from, const std::string& to);
// Renames only when nothing is at `to` (false with EEXIST otherwise): the test and the move
// are one step, so of two processes moving a file to one name, one gets it.
bool renameNoReplace(const std::string& from, const std::string& to);

std::tm localNow();

// Opens a file for reading only; -1 with errno set on failure. The open never waits: a pipe
// without a writer is opened at once (and reads as empty).
int openReadOnly(const std::string& path);
// Copies `size` bytes of `from` (from its start) to `to` (from its start), in the kernel
// where it can (copy_file_range, which also shares the blocks on file systems that can).
bool copyData(int from, int to, uint64_t size);
// Flushes a file's data to the disk (fsync), and a folder's entries (names made, renamed
// or erased in it; a no-op where the system keeps no such thing to flush).
bool syncFile(int fd);
bool syncFolder(const std::string& folder);

// The error (errno) of the last call of this file layer that failed in this thread: what a
// run tells the user when it could not write its files.
int lastError();

// Tests: the calls that change files counted, and the n-th one (from 1, counted from the
// call of failCall) made to fail with `error` without touching the file. `kinds` is a mask
// of Fault values; n = 0 only counts. faultCalls() is the number counted so far.
enum Fault : unsigned {
    FaultWrite = 1,     // writeAt, copyData
    FaultFlush = 2,     // syncFile, syncFolder
    FaultRename = 4,    // renameFile, renameNoReplace
    FaultTruncate = 8,  // truncateFile
    FaultUnlink = 16,   // removeFile
    FaultAll = 31,
    FaultOpen = 32,     // openFile, openReadOnly (not in FaultAll: asked for by name)
};
void failCall(unsigned kinds, long n, int error);
void stopFailing();
long faultCalls();

// Tests: each call that changes files (those of the Fault kinds but the open) reported to
// a watch as it is made, before it fails or is done: its kind, the descriptor it works on
// (-1 for none), the path it names and, for a rename, the new name. Null stops.
struct Call {
    Fault kind;
    int fd;
    std::string path, to;
};
using CallWatch = void (*)(const Call&);
void watchCalls(CallWatch watch);

// Tests: the rules of a data folder on a Windows server's share, where a file some client
// holds open can be neither erased nor renamed and nothing can be renamed onto it. On,
// removeFile, renameFile and renameNoReplace refuse with EBUSY while any process (this one
// included) has the path, or an existing target of the rename, open. The switch is read once
// from the environment (PEMK_SHARE_RULES=windows), so that processes a test starts follow
// it; shareRules() sets it here and in the environment those processes inherit. Where the
// system itself keeps these rules (Windows) it changes nothing.
void shareRules(bool on);
bool shareRulesOn();

} // namespace pemk::xbase::os
