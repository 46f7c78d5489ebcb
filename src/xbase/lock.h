#pragma once
// Byte-range locks shared between processes and between open files of one process.
// On Linux these are open-file-description locks, on Windows LockFileEx locks: both belong
// to the open file, so two opens of one table in one process conflict just as two processes
// do. A range is unlocked with the offset and length it was locked with, and a range already
// held is never locked again through the same open (Windows would refuse it).
#include <cstdint>

namespace pemk::xbase {

enum class LockKind { Read, Write };

// One attempt; false when another open file holds a conflicting lock.
bool tryLockRange(int fd, uint64_t start, uint64_t length, LockKind kind);
// Waits until the lock is granted.
void lockRange(int fd, uint64_t start, uint64_t length, LockKind kind);
void unlockRange(int fd, uint64_t start, uint64_t length);

// Lock offsets of a table, far beyond any real file offset.
namespace lockbytes {
inline constexpr uint64_t kBase = uint64_t(1) << 62;
inline constexpr uint64_t kOpen = kBase;         // read: shared open, write: exclusive open
inline constexpr uint64_t kIndex = kBase + 1;    // read: index reads, write: index updates
inline constexpr uint64_t kAppend = kBase + 2;   // held while a record is appended
inline constexpr uint64_t kStamp = kBase + 3;    // held while the change stamp moves on
inline constexpr uint64_t kRecords = kBase + 16; // + record number: record lock
inline constexpr uint64_t kFileStart = kAppend;  // file lock: the append byte and every record
inline constexpr uint64_t kFileLength = kRecords + (uint64_t(1) << 32) - kAppend;
// Held by an exclusive open whose index is made anew; outside the file lock's range, which
// another station's test of it must not take for a rebuild.
inline constexpr uint64_t kRebuild = kBase - 1;
} // namespace lockbytes

} // namespace pemk::xbase
