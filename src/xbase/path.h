#pragma once
// File names of the data folders, matched without regard to case.
#include <optional>
#include <string>
#include <string_view>

namespace pemk::xbase {

// The existing file (or folder) whose name matches `path` without regard to case, each folder
// of the path matched the same way. An exact match wins over a case-folded one.
std::optional<std::string> findNoCase(const std::string& path);

// The path to use for `path`: the existing file when one matches without regard to case,
// otherwise `path` itself with its existing folders resolved (new files keep the written case).
std::string resolvePath(const std::string& path);

// True when a file matching `path` without regard to case exists.
bool fileExists(const std::string& path);

// Erases the file matching `path` without regard to case; false when there was none.
bool eraseFile(const std::string& path);

// Renames the file matching `from` to `to` (written case); an existing file matching `to`
// is replaced. False when `from` does not exist or the rename fails.
bool renameFile(const std::string& from, const std::string& to);

// `path` with its extension replaced by `ext` (given with its dot, e.g. ".CDX").
std::string withExtension(const std::string& path, std::string_view ext);

} // namespace pemk::xbase
