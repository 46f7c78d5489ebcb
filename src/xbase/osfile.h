#pragma once
// The few operating-system calls the engine makes on its files, with a POSIX side and a
// Windows side. Files are C runtime descriptors on both; paths are UTF-8.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace pemk::xbase::os {

enum class Create { No, Keep, Truncate };

// Opens a file for reading and writing (not inherited by child processes); -1 with errno
// set on failure.
int openFile(const std::string& path, Create create = Create::No);
void closeFile(int fd);

// Positional read and write: the bytes moved (0 at end of file), -1 with errno set.
int64_t readAt(int fd, void* buf, size_t n, uint64_t offset);
int64_t writeAt(int fd, const void* buf, size_t n, uint64_t offset);

bool fileSize(int fd, uint64_t& size);
bool truncateFile(int fd, uint64_t size);

// True when something exists at `path` (a symbolic link is not followed).
bool pathExists(const std::string& path);
bool removeFile(const std::string& path);
// Renames, replacing an existing `to`.
bool renameFile(const std::string& from, const std::string& to);

std::tm localNow();

} // namespace pemk::xbase::os
