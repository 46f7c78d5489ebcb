// A line appended to a month's entry file by another station (tests/helpers/
// engine_entrywriter.cpp, the entry dialog's save): appended whole, it is never seen blank
// by a station reading meanwhile, and a station stopped at any write of its save leaves no
// blank line behind.
#include "engine/entrybook.h"
#include "engine/notices.h"
#include "support/enginefixture.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QFile>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

class EntryAppend : public test::EngineRoot {
protected:
    // March 2024 with two keyed lines.
    std::string layMonth()
    {
        const std::string path = make(LOTE("03", "24"));
        auto t = open(LOTE("03", "24"), xbase::OpenMode::Exclusive);
        EntryBook book(*t);
        for (const char* n : {"000001", "000002"}) {
            EntryLine l;
            l.number = QString::fromLatin1(n);
            l.date = "20240304";
            l.debit = QStringLiteral("000043");
            l.debitAmount = base::Money::fromCents(100);
            l.histor = QStringLiteral("001");
            EXPECT_TRUE(book.add(l));
        }
        return path;
    }

    // The live lines as a station reads them, in the order of the file: number and date
    // each, "blank" for a line that holds neither.
    QStringList linesSeen()
    {
        auto t = open(LOTE("03", "24"));
        EXPECT_TRUE(t);
        if (!t)
            return {};
        EntryRecord rec(*t);
        QStringList out;
        for (t->goTop(); !t->eof(); t->skip()) {
            const QString number = rec.text(Entry::LANCAM);
            out << (number.isEmpty() && rec.isBlank(Entry::DATALA) ? QStringLiteral("blank")
                                                                     : number + QLatin1Char(' ')
                                                                           + QString::fromStdString(rec.dtos(Entry::DATALA)));
        }
        return out;
    }
};

// The save stopped at each of its writes in turn: while the stopped station still holds
// its files, another station reads the two lines, or the three with the new one whole;
// once it is killed, the same.
TEST_F(EntryAppend, AStationStoppedAtAnyWriteOfItsSaveLeavesNoBlankLine)
{
    const QStringList two{"000001 20240304", "000002 20240304"};
    const QStringList three{"000001 20240304", "000002 20240304", "000003 20240320"};
    long writes = 0;
    {
        const std::string path = layMonth();
        test::HelperProcess counting("engine_entrywriter", {QString::fromStdString(path), "stop", "0"});
        const std::string said = counting.line();
        ASSERT_EQ(said.rfind("writes ", 0), 0u) << said;
        writes = std::stol(said.substr(7));
        ASSERT_EQ(counting.line(), "done");
        ASSERT_EQ(counting.finish(), 0);
        EXPECT_EQ(linesSeen(), three);
    }
    ASSERT_GE(writes, 2);
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE("stopped at write " + std::to_string(n) + " of " + std::to_string(writes));
        xbase::Table::closeAll();
        const std::string path = layMonth();
        test::HelperProcess station("engine_entrywriter", {QString::fromStdString(path), "stop", QString::number(n)});
        const std::string said = station.line();
        ASSERT_TRUE(said == "stopped" || said == "done") << said;
        const QStringList meanwhile = linesSeen();
        EXPECT_TRUE(meanwhile == two || meanwhile == three) << meanwhile.join(u',').toStdString();
        station.kill();
        const QStringList after = linesSeen();
        EXPECT_TRUE(after == two || after == three) << after.join(u',').toStdString();
    }
}

// A save the system refuses at any one of its writes (a full disk): an append, a change of a
// line's keys and of a field no tag holds, in turn. Either the save ends, with the line whole
// in the file, or it gives the system's error with nothing of it in the file: the lines as
// they were, and the file at its last whole record and its end mark, as the header counts.
TEST_F(EntryAppend, ASaveRefusedAtAnyWriteIsWholeInTheFileOrInNone)
{
    const QStringList two{"000001 20240304", "000002 20240304"};
    struct Save {
        const char* name;
        std::function<void(EntryBook&)> run;
        QStringList done;
    };
    const auto changeOf = [](EntryChange c) {
        return [c](EntryBook& book) {
            RecordingNotices notices;
            EXPECT_TRUE(book.change(2, [&](const EntryLine&) { return c; }, notices));
        };
    };
    EntryChange redated;
    redated.date = "20240325";
    redated.debit = QStringLiteral("000051");
    EntryChange amount;
    amount.debitAmount = base::Money::fromCents(777);
    const std::vector<Save> saves = {
        {"append",
         [](EntryBook& book) {
             EntryLine l;
             l.date = "20240320";
             l.debit = QStringLiteral("000043");
             l.debitAmount = base::Money::fromCents(2500);
             EXPECT_EQ(book.addNumbered(l), QStringLiteral("000003"));
         },
         {"000001 20240304", "000002 20240304", "000003 20240320"}},
        {"new keys", changeOf(redated), {"000001 20240304", "000002 20240325"}},
        {"amount", changeOf(amount), two},
    };
    for (const Save& save : saves) {
        // The writes of the save made whole.
        long writes = 0;
        {
            xbase::Table::closeAll();
            layMonth();
            xbase::Table::closeAll();
            auto t = open(LOTE("03", "24"));
            ASSERT_TRUE(t);
            EntryBook book(*t);
            xbase::os::failCall(xbase::os::FaultWrite, 0, ENOSPC);
            save.run(book);
            writes = xbase::os::faultCalls();
            xbase::os::stopFailing();
        }
        for (long n = 1; n <= writes; ++n) {
            SCOPED_TRACE(std::string(save.name) + ": write " + std::to_string(n) + " of " + std::to_string(writes)
                         + " refused");
            xbase::Table::closeAll();
            const std::string path = layMonth();
            xbase::Table::closeAll();
            bool failed = false;
            {
                auto t = open(LOTE("03", "24"));
                ASSERT_TRUE(t);
                EntryBook book(*t);
                xbase::os::failCall(xbase::os::FaultWrite, n, ENOSPC);
                try {
                    save.run(book);
                } catch (const xbase::IoError& e) {
                    failed = true;
                    EXPECT_EQ(e.error(), ENOSPC);
                }
                xbase::os::stopFailing();
                // Nothing of a refused save is left to be written later.
                t->close();
            }
            // The file as other readers take it: the records the header counts, then the end mark.
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            const auto u16 = [&](int at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
            const uint32_t count = u16(4) | u16(6) << 16;
            EXPECT_EQ(bytes.size(), qint64(u16(8) + count * u16(10) + 1));
            EXPECT_EQ(bytes.back(), '\x1a');
            EXPECT_EQ(linesSeen().join(u',').toStdString(), (failed ? two : save.done).join(u',').toStdString());
            auto t = open(LOTE("03", "24"));
            t->goTo(2);
            const bool changed = !failed && std::string(save.name) == "amount";
            EXPECT_EQ(EntryRecord(*t).money(Entry::VALORD).cents(), changed ? 777 : 100);
        }
        EXPECT_GE(writes, 2);
    }
}

} // namespace
