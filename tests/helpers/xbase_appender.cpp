// Second process for concurrent-append tests: opens a table (shared unless told) and appends records
// "<prefix><number>" with a running number, seeking each new record on every tag.
// Usage: xbase_appender PATH COUNT PREFIX [shared|exclusive]
// Prints "started" after the first record; exits 0, or 1 with a message on a fault.
#include "xbase/table.h"

#include <cstdio>
#include <string>

using namespace pemk::xbase;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: xbase_appender PATH COUNT PREFIX\n");
        return 2;
    }
    try {
        const bool exclusive = argc > 4 && std::string(argv[4]) == "exclusive";
        auto r = Table::open(argv[1], exclusive ? OpenMode::Exclusive : OpenMode::Shared);
        if (r.inUse()) {
            std::fprintf(stderr, "in use\n");
            return 1;
        }
        Table& t = *r.table;
        const long count = std::stol(argv[2]);
        const std::string prefix = argv[3];
        const int tags = t.tagCount();
        for (long i = 0; i < count; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "%s%06ld", prefix.c_str(), i);
            if (!t.append()) {
                std::fprintf(stderr, "append refused at %ld\n", i);
                return 1;
            }
            t.setStr("ID", id);
            t.setScaled("NUM", i);
            t.setDate("DT", "2024" + std::string(i % 2 ? "01" : "02") + "15");
            t.commit();
            const uint32_t mine = t.recNo();
            if (i % 50 == 0) {
                for (int tag = 1; tag <= tags; ++tag) {
                    t.setOrder(tag);
                    t.goTo(mine);
                    std::string key = t.currentKey();
                    bool hit = t.seekRaw(key);
                    while (hit && t.recNo() != mine && t.currentKey() == key)
                        t.skip();
                    if (t.recNo() != mine) {
                        std::fprintf(stderr, "record %u not found on tag %d\n", mine, tag);
                        return 1;
                    }
                }
                t.setOrder(0);
            }
            if (i == 0) {
                std::printf("started\n");
                std::fflush(stdout);
            }
        }
        t.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
