#include "xbase/path.h"

#include "xbase/osfile.h"

#include <filesystem>
#include <system_error>

namespace pemk::xbase {

namespace {

bool exists(const std::string& p) { return os::pathExists(p); }

bool sameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::filesystem::path fsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Name(const std::filesystem::path& p)
{
    const std::u8string u = p.filename().u8string();
    return std::string(u.begin(), u.end());
}

// The entry of folder `dir` named `name` without regard to case.
std::optional<std::string> matchInFolder(const std::string& dir, const std::string& name)
{
    const std::string base = dir.empty() ? std::string(".") : dir;
    const std::string prefix = dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/");
    if (exists(prefix + name))
        return prefix + name;
    std::error_code ec;
    std::filesystem::directory_iterator it(fsPath(base), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string entry = utf8Name(it->path());
        if (sameNoCase(entry, name))
            return prefix + entry;
    }
    return std::nullopt;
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
    return p && os::removeFile(*p);
}

bool renameFile(const std::string& from, const std::string& to)
{
    auto src = findNoCase(from);
    if (!src)
        return false;
    std::string dst = resolvePath(to);
    if (auto existing = findNoCase(to); existing && *existing != *src)
        dst = *existing;
    return os::renameFile(*src, dst);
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
