#pragma once
// The calls of the file layer that change files, recorded in their order while a CallWatch
// lives (a call on a descriptor named by the file it is open on), and whether a file put
// in place by a rename was on the disk before it took its name.
#include "xbase/osfile.h"

#include <QFile>
#include <QString>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace pemk::test {

struct SeenCall {
    xbase::os::Fault kind;
    std::string path, to;  // the file of the descriptor or the path named; a rename's new name
};

class CallWatch {
public:
    CallWatch()
    {
        calls().clear();
        xbase::os::watchCalls(&note);
    }
    ~CallWatch() { xbase::os::watchCalls(nullptr); }
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Empty when `finalPath` got its name by a rename of a file whose contents were synced
    // after its last write and before the rename, and its folder was synced after the
    // rename; otherwise what is missing, with the calls seen.
    std::string reachedDisk(const QString& finalPath) const
    {
        using xbase::os::Fault;
        const std::string target = normal(QFile::encodeName(finalPath).toStdString());
        const std::vector<SeenCall>& c = calls();
        size_t rename = c.size();
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].kind == xbase::os::FaultRename && normal(c[i].to) == target)
                rename = i;
        std::string why;
        if (rename == c.size()) {
            why = "no rename to the file";
        } else {
            const std::string source = normal(c[rename].path);
            size_t synced = c.size();
            for (size_t i = 0; i < rename; ++i) {
                if (c[i].path != source)
                    continue;
                if (c[i].kind == xbase::os::FaultFlush)
                    synced = i;
                else if (c[i].kind == xbase::os::FaultWrite)
                    synced = c.size();
            }
            if (synced == c.size())
                why = "not synced between its last write and its rename";
            const std::string folder = std::filesystem::path(target).parent_path().string();
            bool folderSynced = false;
            for (size_t i = rename + 1; i < c.size(); ++i)
                folderSynced = folderSynced || (c[i].kind == xbase::os::FaultFlush && normal(c[i].path) == folder);
            if (!folderSynced)
                why += std::string(why.empty() ? "" : "; ") + "folder not synced after the rename";
        }
        if (why.empty())
            return why;
        for (const SeenCall& s : c)
            why += "\n  " + kindName(s.kind) + " " + s.path + (s.to.empty() ? "" : " -> " + s.to);
        return why;
    }

private:
    static std::vector<SeenCall>& calls()
    {
        static std::vector<SeenCall> seen;
        return seen;
    }
    static void note(const xbase::os::Call& call)
    {
        std::string path = call.path;
        if (call.fd >= 0) {
            char buf[PATH_MAX];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), buf, sizeof buf);
            if (n > 0)
                path.assign(buf, size_t(n));
        }
        calls().push_back({call.kind, normal(path), call.to});
    }
    // The path with its existing part resolved, so that two spellings of one file compare.
    static std::string normal(const std::string& path)
    {
        if (path.empty())
            return path;
        std::error_code ec;
        const auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
        return ec ? path : p.string();
    }
    static std::string kindName(xbase::os::Fault kind)
    {
        switch (kind) {
        case xbase::os::FaultWrite: return "write";
        case xbase::os::FaultFlush: return "sync";
        case xbase::os::FaultRename: return "rename";
        case xbase::os::FaultTruncate: return "truncate";
        case xbase::os::FaultUnlink: return "remove";
        default: return "call";
        }
    }
};

} // namespace pemk::test
