// Several stations keying one month at once, each through the new-entry dialog in a process
// of its own (tests/helpers/bookkeeping_keyer.cpp): every entry keyed is stored once, and
// no two entries share a number.
#include "support/testsupport.h"
#include "bookkeeping/entries_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace pemk;

namespace {

using KeyingStations = test::Entries;

TEST_F(KeyingStations, SixStationsKeyingAHundredEntriesEachGiveSixHundredNumbers)
{
    constexpr int kStations = 6, kEach = 100;
    makeLote("03", "24");
    xbase::Table::closeAll();
    std::vector<std::unique_ptr<test::HelperProcess>> stations;
    for (int s = 1; s <= kStations; ++s)
        stations.push_back(std::make_unique<test::HelperProcess>(
            QStringLiteral("bookkeeping_keyer"), QStringList{dir.path(), "S" + QString::number(s), QString::number(kEach)}));
    // Every station has its tables open before the first one keys.
    for (auto& s : stations)
        ASSERT_EQ(s->line(), "ready");
    for (auto& s : stations)
        s->send("go");
    for (auto& s : stations) {
        EXPECT_EQ(s->finish(), 0);
        EXPECT_EQ(s->line(), "keyed");
        EXPECT_EQ(s->line(), "") << "a message shown";
    }

    auto lote = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
    std::map<std::string, int> numbers;
    std::set<std::string> keyed;
    for (lote->goTop(); !lote->eof(); lote->skip()) {
        ++numbers[lote->str("LANCAM")];
        EXPECT_TRUE(keyed.insert(lote->str("COMPLE")).second) << lote->str("COMPLE") << " stored twice";
    }
    EXPECT_EQ(keyed.size(), size_t(kStations * kEach));
    int shared = 0;
    for (const auto& [number, times] : numbers)
        shared += times > 1;
    EXPECT_EQ(shared, 0) << "numbers taken by more than one entry";
    ASSERT_EQ(numbers.size(), size_t(kStations * kEach));
    EXPECT_EQ(numbers.begin()->first, "000001");
    EXPECT_EQ(numbers.rbegin()->first, "000600");
}

} // namespace
