// Tables with their compound index: tag selection, seeks, key order and tag maintenance.
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

FieldList journalFields()
{
    return {{"LANCAM", 'C', 6, 0}, {"CODCTA", 'C', 15, 0}, {"VALORD", 'N', 19, 2},
            {"DATADI", 'D', 8, 0}};
}

struct Row {
    const char* lancam;
    const char* codcta;
    int64_t cents;
    const char* date;
};

// A journal-like table with three tags, in exclusive mode.
std::unique_ptr<Table> makeJournal(const std::string& p, std::initializer_list<Row> rows)
{
    Table::create(p, journalFields());
    auto t = Table::open(p, OpenMode::Exclusive).table;
    for (const auto& r : rows) {
        t->append();
        t->setStr("LANCAM", r.lancam);
        t->setStr("CODCTA", r.codcta);
        t->setScaled("VALORD", r.cents);
        t->setDate("DATADI", r.date);
    }
    t->createTag("diario1", "dtoc(datadi)+lancam");
    t->createTag("diario2", "codcta+dtoc(datadi)");
    t->createTag("valor", "VALORD");
    return t;
}

std::vector<uint32_t> walk(Table& t)
{
    std::vector<uint32_t> out;
    for (t.goTop(); !t.eof(); t.skip())
        out.push_back(t.recNo());
    return out;
}

std::vector<uint32_t> walkBack(Table& t)
{
    std::vector<uint32_t> out;
    for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1))
        out.push_back(t.recNo());
    return out;
}

// Every tag walked in order must be the records' keys sorted (record number breaking ties),
// and the index file must pass its own structural check.
void expectTagsCurrent(Table& t)
{
    const int keep = t.order();
    for (int tag = 1; tag <= t.tagCount(); ++tag) {
        std::vector<std::pair<std::string, uint32_t>> keys;
        t.setOrder(tag);
        for (uint32_t n = 1; n <= t.recCount(); ++n) {
            t.goTo(n);
            if (!t.isDeleted())
                keys.emplace_back(t.currentKey(), n);
        }
        std::sort(keys.begin(), keys.end());
        std::vector<uint32_t> want;
        for (auto& k : keys)
            want.push_back(k.second);
        EXPECT_EQ(walk(t), want) << "tag " << tag;
    }
    t.setOrder(keep);
    // The structure on disk, read apart from the table. A table held exclusively keeps its
    // index marked as changing until it is closed, so the check reads a copy without the mark.
    std::ifstream in(Table::indexPath(t.path()), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 512u);
    EXPECT_EQ(bytes[499] != 0, t.isExclusive());
    bytes[499] = 0;
    const std::string copy = t.path() + ".check.cdx";
    std::ofstream(copy, std::ios::binary) << bytes;
    int fd = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NO_THROW(CdxFile(fd).validate());
    ::close(fd);
    ::unlink(copy.c_str());
}

} // namespace

TEST(TableIndex, TagsBySelectionSeeksAndKeyOrder)
{
    TempDir dir;
    auto t = makeJournal(dir.str() + "/DIAR0324.DBF",
                         {{"000003", "1120", 500, "20240305"},
                          {"000001", "1110", 700, "20240302"},
                          {"000002", "1110", 700, "20240302"},
                          {"000004", "2110", -100, "20240310"},
                          {"000005", "1120", 700, "20240302"}});
    ASSERT_EQ(t->tagCount(), 3);
    EXPECT_EQ(t->tags()[1].name, "DIARIO2");
    EXPECT_EQ(t->order(), 3); // the last tag built is current
    EXPECT_FALSE(t->setOrder(4));
    EXPECT_FALSE(t->setOrder("nada"));
    ASSERT_TRUE(t->setOrder("DIARIO1"));
    EXPECT_EQ(t->order(), 1);
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 3, 5, 1, 4}));
    EXPECT_EQ(walkBack(*t), (std::vector<uint32_t>{4, 1, 5, 3, 2}));
    ASSERT_TRUE(t->setOrder(2));
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 3, 5, 1, 4}));
    ASSERT_TRUE(t->setOrder(3)); // numeric: equal keys keep record order
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{4, 1, 2, 3, 5}));
    ASSERT_TRUE(t->setOrder(0));
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    t->setOrder(2);
    struct Case { const char* key; bool soft; bool found; uint32_t recno; bool eof; } cases[] = {
        {"1120                ", false, false, 0, true}, // blanks count: no key is that
        {"1110           02/03/2024", false, true, 2, false},
        {"1120", false, true, 5, false},         // prefix: first of equal keys
        {"11", false, true, 2, false},
        {"1115", false, false, 0, true},
        {"1115", true, false, 5, false},         // soft: the next greater key
        {"9", true, false, 0, true},             // nothing greater
        {"", false, true, 2, false},             // empty matches the first key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t->seek(c.key, c.soft), c.found) << c.key;
        EXPECT_EQ(t->found(), c.found) << c.key;
        EXPECT_EQ(t->eof(), c.eof) << c.key;
        if (!c.eof) {
            EXPECT_EQ(t->recNo(), c.recno) << c.key;
        }
    }
    // After a seek, skip goes on in key order.
    ASSERT_TRUE(t->seek("1120"));
    t->skip();
    EXPECT_EQ(t->recNo(), 1u);
    t->skip();
    EXPECT_EQ(t->str("CODCTA"), "2110");
    t->skip();
    EXPECT_TRUE(t->eof());

    t->setOrder("valor");
    EXPECT_TRUE(t->seekNumber(7.0));
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_TRUE(t->seek("-1.00"));
    EXPECT_EQ(t->recNo(), 4u);
    EXPECT_FALSE(t->seekNumber(6.0, true));
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_THROW(t->createTag("VALOR", "LANCAM"), XbaseError);
    EXPECT_THROW(t->createTag("X", "NADA+1"), XbaseError);
    EXPECT_THROW(t->createTag("MUITO_LONGO", "LANCAM"), XbaseError);
    EXPECT_THROW(t->createTag("COM-HIFEN", "LANCAM"), XbaseError);
    // A refused tag leaves the index file as it was.
    const std::string p = t->path();
    t->close();
    auto again = Table::open(p, OpenMode::Shared).table;
    EXPECT_EQ(again->tagCount(), 3);
    again->setOrder("valor");
    EXPECT_TRUE(again->seek("-1.00"));
}

TEST(TableIndex, DateTagSeeksByDate)
{
    TempDir dir;
    const std::string p = dir.str() + "/lote.dbf";
    Table::create(p, {{"DATALA", 'D', 8, 0}});
    auto t = Table::open(p, OpenMode::Exclusive).table;
    for (const char* d : {"20240315", "20240101", "", "20231231"}) {
        t->append();
        t->setDate("DATALA", d);
    }
    t->createTag("lote2", "datala");
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 4, 2, 1}));
    EXPECT_TRUE(t->seek("20240101"));
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_FALSE(t->seek("20240102", true));
    EXPECT_EQ(t->recNo(), 1u);
}

TEST(TableIndex, TagsBuiltTogetherAreAllThereOrTheIndexIsMissing)
{
    TempDir dir;
    const std::string p = dir.str() + "/diar.dbf";
    Table::create(p, {{"LANCAM", 'C', 6, 0}, {"DATADI", 'D', 8, 0}});
    {
        auto t = Table::open(p, OpenMode::Exclusive).table;
        t->append();
        t->setStr("LANCAM", "000001");
        std::vector<size_t> seen;
        t->createTags({{"diario1", "dtoc(datadi)+lancam"}, {"diario2", "lancam"}},
                      [&](size_t i) { seen.push_back(i); });
        EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
        EXPECT_EQ(t->tagCount(), 2);
        // A build that fails at its second tag leaves the first one behind only in a
        // file marked as half-written.
        EXPECT_THROW(t->createTags({{"diario3", "lancam"}, {"diario4", "nosuchfield"}}), XbaseError);
    }
    auto t = Table::open(p, OpenMode::Exclusive).table;
    EXPECT_FALSE(t->hasIndex());
}

TEST(TableIndex, EveryChangeKeepsEveryTagCurrent)
{
    TempDir dir;
    const std::string p = dir.str() + "/Diar0324.dbf";
    auto t = makeJournal(p, {{"000001", "1110", 100, "20240301"},
                             {"000002", "1120", 200, "20240302"},
                             {"000003", "1130", 300, "20240303"}});
    expectTagsCurrent(*t);
    // Append.
    t->append();
    t->setStr("LANCAM", "000004");
    t->setStr("CODCTA", "1000");
    t->setScaled("VALORD", 50);
    t->setDate("DATADI", "20240301");
    t->commit();
    expectTagsCurrent(*t);
    // Replace a field that is part of keys, and one that is not.
    t->setOrder(0);
    t->goTo(2);
    t->setStr("CODCTA", "9999");
    t->setDate("DATADI", "20240331");
    t->goTo(1); // a move writes the pending change
    expectTagsCurrent(*t);
    t->setOrder(2);
    EXPECT_TRUE(t->seek("9999"));
    EXPECT_EQ(t->recNo(), 2u);
    EXPECT_FALSE(t->seek("1120"));
    // Delete: hidden from seeks and from key order; recall brings it back.
    t->setOrder(0);
    t->goTo(3);
    t->deleteRecord();
    t->setOrder(2);
    EXPECT_FALSE(t->seek("1130"));
    expectTagsCurrent(*t);
    t->setOrder(0);
    t->goTo(3);
    t->recall();
    t->setOrder(2);
    EXPECT_TRUE(t->seek("1130"));
    // Pack renumbers the records and rebuilds every tag.
    t->setOrder(0);
    t->goTo(1);
    t->deleteRecord();
    t->pack();
    EXPECT_EQ(t->recCount(), 3u);
    EXPECT_EQ(t->tagCount(), 3);
    expectTagsCurrent(*t);
    t->setOrder(2);
    EXPECT_TRUE(t->seek("1000"));
    EXPECT_EQ(t->recNo(), 3u);
    // Zap leaves empty tags that still work.
    t->zap();
    EXPECT_EQ(t->tagCount(), 3);
    EXPECT_FALSE(t->seek("1000"));
    t->append();
    t->setStr("CODCTA", "5");
    t->commit();
    EXPECT_TRUE(t->seek("5"));
    expectTagsCurrent(*t);
    // The index file survives closing, is found in another case and flagged in the header.
    t->close();
    EXPECT_EQ(uint8_t(pemk::test::readAll(QString::fromStdString(p))[28]), 1);
    auto again = Table::open(dir.str() + "/DIAR0324.DBF", OpenMode::Shared).table;
    ASSERT_TRUE(again->hasIndex());
    EXPECT_EQ(again->tagCount(), 3);
    EXPECT_EQ(again->order(), 0);
    again->setOrder(2);
    EXPECT_TRUE(again->seek("5"));
}

TEST(TableIndex, SharedOpensSeeEachOthersChanges)
{
    TempDir dir;
    const std::string p = dir.str() + "/plano.dbf";
    makeJournal(p, {{"000001", "1110", 100, "20240301"}})->close();
    auto a = Table::open(p, OpenMode::Shared).table;
    auto b = Table::open(p, OpenMode::Shared).table;
    a->setOrder(2);
    b->setOrder(2);
    EXPECT_FALSE(b->seek("2220"));
    ASSERT_TRUE(a->append());
    a->setStr("CODCTA", "2220");
    a->commit();
    a->unlock();
    EXPECT_TRUE(b->seek("2220"));
    EXPECT_EQ(b->recNo(), 2u);
    // b changes the key; a's seek follows.
    ASSERT_TRUE(b->lockRecord());
    b->setStr("CODCTA", "0001");
    b->commit();
    b->unlock();
    EXPECT_FALSE(a->seek("2220"));
    EXPECT_TRUE(a->seek("0001"));
    EXPECT_EQ(a->recNo(), 2u);
    a->goTop();
    EXPECT_EQ(a->str("CODCTA"), "0001");
}

TEST(TableIndex, UnreadableIndexCountsAsMissing)
{
    TempDir dir;
    const std::string p = dir.str() + "/HISTOR.DBF";
    makeJournal(p, {{"000001", "1110", 100, "20240301"}})->close();
    const std::string cdx = Table::indexPath(p);
    const std::string good = pemk::test::readAll(QString::fromStdString(cdx)).toStdString();
    std::string halfWritten = good; // a writer stopped in the middle of a change
    halfWritten[499] = 1;
    const std::string garbled[] = {
        "",
        std::string(1024, '\xFF'),
        good.substr(0, 700),
        good.substr(0, 512) + std::string(good.size() - 512, '\0'),
        halfWritten,
    };
    for (const auto& bytes : garbled) {
        std::ofstream(cdx, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        auto t = Table::open(p, OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->hasIndex());
        EXPECT_EQ(t->tagCount(), 0);
        EXPECT_EQ(pemk::test::readAll(QString::fromStdString(cdx)).toStdString(), bytes)
            << "left as it was, for the rebuild to replace";
        EXPECT_EQ(t->recCount(), 1u);
        t->createTag("histori1", "CODCTA");
        EXPECT_TRUE(t->seek("1110"));
    }

    // A shared user whose index another process left half-written gets an index error on
    // its next use of the index, not a wrong answer.
    const std::string rebuilt = pemk::test::readAll(QString::fromStdString(cdx)).toStdString();
    EXPECT_EQ(rebuilt[499], 0);
    auto shared = Table::open(p, OpenMode::Shared).table;
    ASSERT_TRUE(shared->hasIndex());
    shared->setOrder(1);
    EXPECT_TRUE(shared->seek("1110"));
    std::fstream(cdx, std::ios::in | std::ios::out | std::ios::binary).seekp(499).put('\1');
    EXPECT_THROW(shared->seek("1110"), CdxFormatError);
    shared->close();
    EXPECT_FALSE(Table::open(p, OpenMode::Shared).table->hasIndex());
}
