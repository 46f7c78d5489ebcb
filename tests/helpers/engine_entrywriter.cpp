// Second station for the entry screens' tests: opens a month's entry file shared and
// writes one line through an EntryBook, as another user's screen would, with the tables
// guarded as the program guards them (engine::guardTables: interrupted runs put back first).
// Usage:
//   engine_entrywriter PATH add DATE DEBIT CREDIT CENTS   appends the next entry number
//   engine_entrywriter PATH amount RECNO CENTS            changes both amounts of a line
//   engine_entrywriter PATH comple RECNO TEXT             changes the complement of a line
//   engine_entrywriter PATH date RECNO YYYYMMDD           changes the date of a line
//   engine_entrywriter PATH many N                        appends N lines one after another,
//       as a station keying without pause (prints "started" after the first)
//   engine_entrywriter PATH stop N                        appends a line (dated 20240320,
//       debit 000043, credit 000051, 25,00) as the entry dialog saves one, the station
//       stopping at the N-th write of a file (that write and every later one never made)
// Prints "done" (or "refused"); exits 0, or 1 with a message on a fault. With stop: N = 0
// appends and prints "writes <n>", the writes the append made; otherwise it prints
// "stopped" at the N-th write (or "done" when the append made fewer) and stays there,
// its files open and its locks held, until it is killed or given a line.
#include "engine/entrybook.h"
#include "engine/notices.h"
#include "engine/tablegate.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace pemk;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: engine_entrywriter PATH add|amount|comple|stop ...\n");
        return 2;
    }
    engine::guardTables(nullptr);
    try {
        auto r = xbase::Table::open(argv[1], xbase::OpenMode::Shared);
        if (!r) {
            std::fprintf(stderr, "in use\n");
            return 1;
        }
        engine::EntryBook book(*r.table);
        const std::string what = argv[2];
        bool done = false;
        const auto line = [](const char* date, const char* debit, const char* credit, long long c) {
            engine::EntryLine l;
            l.date = date;
            l.debit = QString::fromLatin1(debit);
            l.credit = QString::fromLatin1(credit);
            const auto cents = base::Money::fromCents(c);
            l.debitAmount = l.debit.isEmpty() ? base::Money() : cents;
            l.creditAmount = l.credit.isEmpty() ? base::Money() : cents;
            l.histor = QStringLiteral("001");
            return l;
        };
        if (what == "add" && argc >= 7) {
            done = book.addNumbered(line(argv[3], argv[4], argv[5], std::stoll(argv[6]))).has_value();
        } else if (what == "many") {
            const long n = std::stol(argv[3]);
            done = true;
            for (long i = 0; i < n && done; ++i) {
                done = book.addNumbered(line("20240320", "000043", "000051", 100 + i)).has_value();
                if (i == 0) {
                    std::printf("started\n");
                    std::fflush(stdout);
                }
            }
        } else if (what == "stop") {
            const long n = std::stol(argv[3]);
            const engine::EntryLine l = line("20240320", "000043", "000051", 2500);
            xbase::os::failCall(xbase::os::FaultWrite, n, EIO);
            try {
                done = book.addNumbered(l).has_value();
            } catch (const xbase::IoError&) {
                // Stopped at that write: nothing more is written, nothing is closed.
                std::printf("stopped\n");
                std::fflush(stdout);
                std::string go;
                std::getline(std::cin, go);
                _exit(0);
            }
            if (n == 0)
                std::printf("writes %ld\n", xbase::os::faultCalls());
            xbase::os::stopFailing();
        } else if (what == "amount" && argc >= 5) {
            engine::RecordingNotices notices;
            const auto cents = base::Money::fromCents(std::stoll(argv[4]));
            done = book.change(
                static_cast<uint32_t>(std::stoul(argv[3])),
                [&](const engine::EntryLine&) {
                    engine::EntryChange c;
                    c.debitAmount = cents;
                    c.creditAmount = cents;
                    return c;
                },
                notices);
        } else if (what == "date" && argc >= 5) {
            engine::RecordingNotices notices;
            const std::string date = argv[4];
            done = book.change(
                static_cast<uint32_t>(std::stoul(argv[3])),
                [&](const engine::EntryLine&) {
                    engine::EntryChange c;
                    c.date = date;
                    return c;
                },
                notices);
        } else if (what == "comple" && argc >= 5) {
            engine::RecordingNotices notices;
            const QString text = QString::fromLocal8Bit(argv[4]);
            done = book.change(
                static_cast<uint32_t>(std::stoul(argv[3])),
                [&](const engine::EntryLine&) {
                    engine::EntryChange c;
                    c.complement = text;
                    return c;
                },
                notices);
        } else {
            std::fprintf(stderr, "unknown: %s\n", what.c_str());
            return 2;
        }
        std::printf("%s\n", done ? "done" : "refused");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
