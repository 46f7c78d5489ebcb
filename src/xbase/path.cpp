#include "xbase/path.h"

#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemk::xbase {

namespace {

bool exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of folder `dir` named `name` without regard to case.
std::optional<std::string> matchInFolder(const std::string& dir, const std::string& name)
{
    const std::string base = dir.empty() ? std::string(".") : dir;
    const std::string prefix = dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/");
    if (exists(prefix + name))
        return prefix + name;
    DIR* d = ::opendir(base.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = prefix + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Resolves every component; returns the resolved prefix and how many components matched.
std::string resolveComponents(const std::string& path, bool& all)
{
    all = true;
    std::string cur = path.size() && path[0] == '/' ? "/" : "";
    size_t i = cur.size();
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..") {
            cur = cur.empty() ? part : (cur == "/" ? cur + part : cur + "/" + part);
            continue;
        }
        if (all) {
            if (auto m = matchInFolder(cur, part)) {
                cur = *m;
                continue;
            }
            all = false;
        }
        cur = cur.empty() ? part : (cur == "/" ? cur + part : cur + "/" + part);
    }
    return cur;
}

} // namespace

std::optional<std::string> findNoCase(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    if (exists(path))
        return path;
    bool all = false;
    std::string r = resolveComponents(path, all);
    if (!all)
        return std::nullopt;
    return r;
}

std::string resolvePath(const std::string& path)
{
    if (path.empty() || exists(path))
        return path;
    bool all = false;
    return resolveComponents(path, all);
}

bool fileExists(const std::string& path)
{
    return findNoCase(path).has_value();
}

bool eraseFile(const std::string& path)
{
    auto p = findNoCase(path);
    return p && ::unlink(p->c_str()) == 0;
}

bool renameFile(const std::string& from, const std::string& to)
{
    auto src = findNoCase(from);
    if (!src)
        return false;
    std::string dst = resolvePath(to);
    if (auto existing = findNoCase(to); existing && *existing != *src)
        dst = *existing;
    return std::rename(src->c_str(), dst.c_str()) == 0;
}

std::string withExtension(const std::string& path, std::string_view ext)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? path.substr(0, dot)
                           : path;
    return stem + std::string(ext);
}

} // namespace pemk::xbase
