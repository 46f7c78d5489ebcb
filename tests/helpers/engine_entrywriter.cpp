// Second station for the entry screens' tests: opens a month's entry file shared and
// writes one line through an EntryBook, as another user's screen would, with the tables
// guarded as the program guards them (engine::guardTables: interrupted runs put back first).
// Usage:
//   engine_entrywriter PATH add DATE DEBIT CREDIT CENTS   appends the next entry number
//   engine_entrywriter PATH amount RECNO CENTS            changes both amounts of a line
// Prints "done" (or "refused"); exits 0, or 1 with a message on a fault.
#include "engine/entrybook.h"
#include "engine/notices.h"
#include "engine/tablegate.h"
#include "xbase/table.h"

#include <cstdio>
#include <string>

using namespace pemk;

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: engine_entrywriter PATH add|amount ...\n");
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
        if (what == "add" && argc >= 7) {
            engine::EntryLine l;
            l.number = book.nextNumber();
            l.date = argv[3];
            l.debit = QString::fromLatin1(argv[4]);
            l.credit = QString::fromLatin1(argv[5]);
            const auto cents = base::Money::fromCents(std::stoll(argv[6]));
            l.debitAmount = l.debit.isEmpty() ? base::Money() : cents;
            l.creditAmount = l.credit.isEmpty() ? base::Money() : cents;
            done = book.add(l);
        } else if (what == "amount") {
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
