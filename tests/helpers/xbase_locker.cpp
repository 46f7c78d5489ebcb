// Second process for lock tests: opens a table, takes a lock, says so, waits for a line on
// stdin, then exits (its locks go with it). "append MS" holds the append lock (as a save
// that appends holds it) for MS milliseconds only, then lets it go by itself.
// Usage: xbase_locker PATH shared|exclusive [record N | file | drop-index | append MS]
// ("drop-index", with an exclusive open: its index dropped, as a rebuild starts.)
// "xbase_locker PATH open" only holds the file open, whatever it is (as a station holds a
// recovery record while it reads it).
// Prints "ready", or "inuse" when the open was refused, or "refused" when the lock was.
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace pemk::xbase;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xbase_locker PATH shared|exclusive [record N | file | drop-index | append MS]\n");
        return 2;
    }
    const std::string mode = argv[2];
    if (mode == "open") {
        const int fd = os::openFile(argv[1]);
        std::printf(fd >= 0 ? "ready\n" : "refused\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    auto r = Table::open(argv[1], mode == "exclusive" ? OpenMode::Exclusive : OpenMode::Shared);
    if (r.inUse()) {
        std::printf("inuse\n");
        return 0;
    }
    bool ok = true;
    if (argc >= 5 && std::string(argv[3]) == "record")
        ok = r.table->lockRecord(uint32_t(std::stoul(argv[4])));
    else if (argc >= 4 && std::string(argv[3]) == "file")
        ok = r.table->lockFile();
    else if (argc >= 4 && std::string(argv[3]) == "drop-index")
        r.table->dropIndex();
    if (argc >= 5 && std::string(argv[3]) == "append") {
        Table::AppendHold hold = r.table->holdAppends();
        std::printf(hold ? "ready\n" : "refused\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argv[4])));
    } else {
        std::printf(ok ? "ready\n" : "refused\n");
        std::fflush(stdout);
    }
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
