// Second station for the entry screens' tests of another station's deletion: once the file
// READY exists (made by the screen held by the test), deletes one line of a month's entry
// file through an EntryBook, puts the file's modification time back as it was (a share
// whose file times are coarse or cached shows no change), then makes the file DONE.
// Usage:
//   engine_entrydeleter PATH RECNO READY DONE
// Prints "done" (or "refused"); exits 0, or 1 with a message on a fault (READY not there
// within a minute among them).
#include "engine/entrybook.h"
#include "engine/notices.h"
#include "xbase/table.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace pemk;
namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: engine_entrydeleter PATH RECNO READY DONE\n");
        return 2;
    }
    try {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!fs::exists(argv[3])) {
            if (std::chrono::steady_clock::now() > until) {
                std::fprintf(stderr, "%s did not come\n", argv[3]);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const fs::file_time_type before = fs::last_write_time(argv[1]);
        bool done = false;
        {
            auto r = xbase::Table::open(argv[1], xbase::OpenMode::Shared);
            if (!r) {
                std::fprintf(stderr, "in use\n");
                return 1;
            }
            engine::RecordingNotices notices;
            done = engine::EntryBook(*r.table).remove(static_cast<uint32_t>(std::stoul(argv[2])), notices);
        }
        fs::last_write_time(argv[1], before);
        std::ofstream(argv[4]).put('\n');
        std::printf("%s\n", done ? "done" : "refused");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
