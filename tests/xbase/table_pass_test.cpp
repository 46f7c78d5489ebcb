// Reading passes: the same records in the same order as moves outside a pass, the index
// held against writers for the whole pass, and the quick index check of an open.
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <QThread>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <unistd.h>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

FieldList passFields()
{
    return {{"ID", 'C', 10, 0}, {"NUM", 'N', 8, 0}, {"DT", 'D', 8, 0}, {"NOTE", 'C', 30, 0}};
}

// 3,000 records with many equal keys on every tag and every seventh record deleted: trees
// of several levels, runs of duplicates across leaves, deleted records to pass over.
std::string makeTable(const TempDir& dir)
{
    const std::string p = dir.str() + "/pass.dbf";
    Table::create(p, passFields());
    auto t = Table::open(p, OpenMode::Exclusive).table;
    std::mt19937 rng(4242);
    for (int i = 1; i <= 3000; ++i) {
        t->append();
        t->setStr("ID", "K" + std::to_string(rng() % 400));
        t->setScaled("NUM", int64_t(rng() % 50) - 25);
        t->setDate("DT", "2024" + std::string(rng() % 2 ? "01" : "02") + std::to_string(10 + rng() % 18));
        t->setStr("NOTE", std::to_string(i));
        if (i % 7 == 0)
            t->deleteRecord();
    }
    t->createTags({{"BYID", "ID"}, {"BYNUM", "NUM"}, {"BYDATE", "DTOS(DT)+ID"}});
    return p;
}

std::vector<uint32_t> forward(Table& t)
{
    std::vector<uint32_t> out;
    for (t.goTop(); !t.eof(); t.skip())
        out.push_back(t.recNo());
    return out;
}

std::vector<uint32_t> backward(Table& t)
{
    std::vector<uint32_t> out;
    for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1))
        out.push_back(t.recNo());
    return out;
}

// From a seek, a few records on, then a few back.
std::vector<uint32_t> aroundSeek(Table& t, const std::string& key)
{
    std::vector<uint32_t> out;
    t.seek(key, true);
    for (int i = 0; i < 40 && !t.eof(); ++i, t.skip())
        out.push_back(t.recNo());
    for (int i = 0; i < 25 && !t.bof(); ++i, t.skip(-1))
        out.push_back(t.recNo());
    out.push_back(t.recNo());
    return out;
}

} // namespace

TEST(ReadPass, MovesInAPassMeetTheRecordsOfMovesOutsideOne)
{
    TempDir dir;
    const std::string p = makeTable(dir);
    const std::pair<int, std::string> seeks[] = {{1, "K2"}, {2, "-3"}, {3, "2024021"}};
    for (const OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        auto t = Table::open(p, mode).table;
        for (int order = 0; order <= 3; ++order) {
            SCOPED_TRACE(order);
            t->setOrder(order);
            const auto fwd = forward(*t), back = backward(*t);
            ASSERT_EQ(fwd.size(), 3000u - 3000u / 7);
            std::vector<uint32_t> reversed(back.rbegin(), back.rend());
            EXPECT_EQ(reversed, fwd);
            const std::vector<uint32_t> sought = order > 0 ? aroundSeek(*t, seeks[order - 1].second) : fwd;
            const auto pass = t->readPass();
            EXPECT_EQ(forward(*t), fwd);
            // Records read ahead together (in file order, for a walk in index order) are
            // the records themselves.
            for (t->goTop(); !t->eof(); t->skip())
                ASSERT_EQ(t->str("NOTE"), std::to_string(t->recNo()));
            EXPECT_EQ(backward(*t), back);
            if (order > 0) {
                EXPECT_EQ(aroundSeek(*t, seeks[order - 1].second), sought);
            }
        }
    }
}

// Held exclusively, the place kept in the leaf follows this table's own changes: a key
// changed under the walk moves the record, and the walk goes on from its new place; a
// change that keeps the keys leaves the place as it is.
TEST(ReadPass, ExclusiveWalkFollowsItsOwnChanges)
{
    TempDir dir;
    const std::string p = makeTable(dir);
    auto t = Table::open(p, OpenMode::Exclusive).table;
    t->setOrder("BYID");
    std::set<std::pair<std::string, uint32_t>> model;
    for (t->goTop(); !t->eof(); t->skip())
        model.insert({t->currentKey(), t->recNo()});
    const auto pass = t->readPass();
    auto want = model.begin();
    int step = 0;
    for (t->goTop(); !t->eof(); ++step) {
        ASSERT_NE(want, model.end());
        ASSERT_EQ(std::make_pair(t->currentKey(), t->recNo()), *want) << step;
        std::pair<std::string, uint32_t> at = *want;
        if (step % 97 == 5 && t->str("ID").back() != 'A') {
            // A little further on: the walk goes on from the record's new place.
            t->setStr("ID", t->str("ID") + "A");
            t->commit();
            model.erase(want);
            at = {t->currentKey(), t->recNo()};
            model.insert(at);
        } else if (step % 89 == 3) {
            // A change that leaves the keys as they are.
            t->setStr("NOTE", "changed");
            t->commit();
        }
        want = model.upper_bound(at);
        t->skip();
    }
    EXPECT_EQ(want, model.end());
    EXPECT_GT(step, 1000);
}

// Shared, a pass holds the index against writers: another process's append (which enters
// keys) waits for the pass to end, so the pass reads one state of the table throughout;
// the table itself refuses to change its index meanwhile.
TEST(ReadPass, SharedPassHoldsTheIndexUntilItEnds)
{
    TempDir dir;
    const std::string p = makeTable(dir);
    auto t = Table::open(p, OpenMode::Shared).table;
    t->setOrder("BYID");
    std::vector<uint32_t> first;
    std::unique_ptr<pemk::test::HelperProcess> h;
    {
        const auto pass = t->readPass();
        EXPECT_THROW(t->append(), XbaseError);
        EXPECT_EQ(t->recCount(), 3000u);
        first = forward(*t);
        h = std::make_unique<pemk::test::HelperProcess>(
            "xbase_appender", QStringList{QString::fromStdString(p), "20", "W", "shared"});
        QThread::msleep(400);
        EXPECT_EQ(t->recCount(), 3000u);
        EXPECT_EQ(forward(*t), first);
    }
    ASSERT_EQ(h->line(), "started");
    EXPECT_EQ(h->finish(), 0);
    EXPECT_EQ(t->recCount(), 3020u);
    EXPECT_EQ(forward(*t).size(), first.size() + 20);
    EXPECT_TRUE(t->append());
}

// What is changed under a lock is what the file holds when the lock is taken, not what a
// pass read ahead before another handle changed the record.
TEST(ReadPass, ALockTakenInAPassReadsTheStoredRecord)
{
    TempDir dir;
    const std::string p = makeTable(dir);
    for (const int order : {0, 1}) {
        SCOPED_TRACE(order);
        auto t = Table::open(p, OpenMode::Shared).table;
        auto other = Table::open(p, OpenMode::Shared).table;
        t->setOrder(order);
        const auto pass = t->readPass();
        std::vector<uint32_t> walk;
        for (t->goTop(); !t->eof() && walk.size() < 2000; t->skip())
            walk.push_back(t->recNo());
        // Read ahead from here on: the next records, then a few further on.
        t->goTop();
        for (int i = 0; i < 1000; ++i)
            t->skip();
        const uint32_t near = walk[1001], far = walk[1500];
        for (const uint32_t r : {near, far}) {
            other->goTo(r);
            ASSERT_TRUE(other->lockRecord());
            other->setStr("NOTE", "by the other " + std::to_string(r));
            other->commit();
            other->unlock();
        }
        t->skip();
        ASSERT_EQ(t->recNo(), near);
        ASSERT_TRUE(t->lockRecord());
        EXPECT_EQ(t->str("NOTE"), "by the other " + std::to_string(near));
        t->setStr("NOTE", std::to_string(near));
        t->commit();
        ASSERT_TRUE(t->lockFile());
        for (int i = 1001; i < 1500; ++i)
            t->skip();
        ASSERT_EQ(t->recNo(), far);
        EXPECT_EQ(t->str("NOTE"), "by the other " + std::to_string(far));
        t->setStr("NOTE", std::to_string(far));
        t->commit();
        t->unlock();
    }
}

namespace {

uint32_t le32At(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t be32At(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

void put32At(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

std::string readFile(const std::string& path)
{
    const QByteArray b = pemk::test::readAll(QString::fromStdString(path));
    return std::string(b.constData(), size_t(b.size()));
}

void writeFile(const std::string& path, const std::string& bytes, size_t at = 0)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(qint64(at));
    f.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

// The quick check of an open finds damage on the paths it reads (roots, the edges of the
// trees, the mark, keys of records the table lacks) and takes a sound index as sound.
TEST(IndexQuickCheck, FindsDamageAtTheEdgesTheMarkAndTheRecordCount)
{
    TempDir dir;
    const std::string p = makeTable(dir);
    const std::string cdxPath = Table::indexPath(p);
    const std::string good = readFile(cdxPath), goodTable = readFile(p);
    uint32_t tagHeader = 0;
    {
        const int fd = ::open(cdxPath.c_str(), O_RDONLY);
        CdxFile cdx(fd);
        tagHeader = cdx.tag(0).headerOffset;  // BYID, key length 10
        ::close(fd);
    }
    const uint32_t root = le32At(good, tagHeader);
    ASSERT_EQ(uint8_t(good[root]) & 2, 0) << "the tag's root is an interior node";
    const uint32_t firstChild = be32At(good, root + 12 + 10 + 4);
    const uint16_t rootCount = uint16_t(uint8_t(good[root + 2]) | uint8_t(good[root + 3]) << 8);
    const uint32_t lastChild = be32At(good, root + 12 + size_t(rootCount - 1) * 18 + 14);

    struct Case {
        const char* what;
        std::function<void(std::string& cdx, std::string& table)> damage;
    };
    const Case cases[] = {
        {"root its own right sibling", [&](std::string& c, std::string&) { put32At(c, root + 8, root); }},
        {"first node with a left sibling", [&](std::string& c, std::string&) { put32At(c, firstChild + 4, lastChild); }},
        {"last node with a right sibling", [&](std::string& c, std::string&) { put32At(c, lastChild + 8, firstChild); }},
        {"root pointing outside the file", [&](std::string& c, std::string&) { put32At(c, tagHeader, uint32_t(c.size()) + 512); }},
        {"marked as being changed", [&](std::string& c, std::string&) { c[499] = 1; }},
        {"keys of records beyond the count",
         [&](std::string&, std::string& t) { t[4] = 10, t[5] = t[6] = t[7] = 0; }},
    };
    {
        auto t = Table::open(p, OpenMode::Shared).table;
        EXPECT_TRUE(t->indexSoundQuick());
        EXPECT_TRUE(t->indexSound());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cdx = good, table = goodTable;
        c.damage(cdx, table);
        // Damaged under a table already open: the open's own reading of the file is past.
        auto t = Table::open(p, OpenMode::Shared).table;
        ASSERT_TRUE(t->hasIndex());
        writeFile(cdxPath, cdx);
        writeFile(p, table.substr(0, 32));
        EXPECT_FALSE(t->indexSoundQuick());
        if (table == goodTable) {  // the full check reads the index alone
            EXPECT_FALSE(t->indexSound());
        }
        t.reset();
        writeFile(cdxPath, good);
        writeFile(p, goodTable.substr(0, 32));
    }
}
