// A line appended to a month's entry file by another station (tests/helpers/
// engine_entrywriter.cpp, the entry dialog's save): appended whole, it is never seen blank
// by a station reading meanwhile, and a station stopped at any write of its save leaves no
// blank line behind.
#include "engine/entrybook.h"
#include "support/enginefixture.h"
#include "xbase/table.h"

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

} // namespace
