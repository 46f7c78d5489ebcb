// Cross-process behaviour: record and file locks, exclusive opens, concurrent appends and a
// writer killed half-way.
#include "support/testsupport.h"
#include "xbase/table.h"
#include "xbase/tablegate.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

using Helper = pemk::test::HelperProcess;

FieldList appendFields()
{
    return {{"ID", 'C', 10, 0}, {"NUM", 'N', 8, 0}, {"DT", 'D', 8, 0}, {"NOTE", 'C', 30, 0}};
}

void makeTable(const std::string& p, int records)
{
    Table::create(p, appendFields());
    auto t = Table::open(p, OpenMode::Exclusive).table;
    for (int i = 1; i <= records; ++i) {
        t->append();
        t->setStr("ID", "R" + std::to_string(i));
    }
}

} // namespace

TEST(TableProcess, RecordLockHeldByAnotherProcess)
{
    TempDir dir;
    const std::string p = dir.str() + "/locks.dbf";
    makeTable(p, 3);
    Helper h("xbase_locker", {QString::fromStdString(p), "shared", "record", "2"});
    ASSERT_TRUE(h.started());
    ASSERT_EQ(h.line(), "ready");
    auto t = Table::open(p, OpenMode::Shared).table;
    EXPECT_FALSE(t->lockRecord(2));
    EXPECT_FALSE(t->lockFile());
    EXPECT_TRUE(t->lockRecord(1));
    EXPECT_TRUE(t->lockRecord(3));
    ASSERT_EQ(h.release(), 0);
    EXPECT_TRUE(t->lockRecord(2));
    t->goTo(2);
    t->setStr("NOTE", "changed");
    t->commit();

    // And the other way round: our file lock keeps the other process from its record.
    ASSERT_TRUE(t->lockFile());
    Helper h2("xbase_locker", {QString::fromStdString(p), "shared", "record", "1"});
    EXPECT_EQ(h2.line(), "refused");
    EXPECT_EQ(h2.release(), 0);
}

TEST(TableProcess, ExclusiveOpenInAnotherProcess)
{
    TempDir dir;
    const std::string p = dir.str() + "/excl.dbf";
    makeTable(p, 1);
    {
        Helper h("xbase_locker", {QString::fromStdString(p), "exclusive"});
        ASSERT_EQ(h.line(), "ready");
        auto r = Table::open(p, OpenMode::Shared);
        EXPECT_TRUE(r.inUse());
        EXPECT_FALSE(r.table);
        EXPECT_TRUE(Table::open(p, OpenMode::Exclusive).inUse());
        ASSERT_EQ(h.release(), 0);
    }
    EXPECT_FALSE(Table::open(p, OpenMode::Shared).inUse());
    auto shared = Table::open(p, OpenMode::Shared).table;
    Helper h("xbase_locker", {QString::fromStdString(p), "exclusive"});
    EXPECT_EQ(h.line(), "inuse");
    EXPECT_EQ(h.release(), 0);
}

TEST(TableProcess, TwoProcessesAppendConcurrently)
{
    TempDir dir;
    const std::string p = dir.str() + "/APPEND.DBF";
    Table::create(p, appendFields());
    {
        auto t = Table::open(p, OpenMode::Exclusive).table;
        t->createTag("BYID", "ID");
        t->createTag("BYNUM", "NUM");
        t->createTag("BYDATE", "DTOS(DT)+ID");
    }
    const int each = 5000;
    Helper a("xbase_appender", {QString::fromStdString(p), QString::number(each), "A"});
    Helper b("xbase_appender", {QString::fromStdString(p), QString::number(each), "B"});
    ASSERT_EQ(a.finish(), 0);
    ASSERT_EQ(b.finish(), 0);

    auto t = Table::open(p, OpenMode::Shared).table;
    ASSERT_EQ(t->recCount(), uint32_t(2 * each));
    // Each record was filled once appended (a change in place): the change stamp moved on
    // once for each, none of the two processes' moves lost.
    EXPECT_EQ(t->changeStamp(), uint32_t(2 * each));
    std::set<std::string> ids;
    for (t->goTop(); !t->eof(); t->skip())
        ids.insert(t->str("ID"));
    EXPECT_EQ(ids.size(), size_t(2 * each));
    EXPECT_EQ(ids.count("A004999") + ids.count("B000000"), 2u);
    const int tags = t->tagCount();
    ASSERT_EQ(tags, 3);
    for (int tag = 1; tag <= tags; ++tag) {
        for (uint32_t n = 1; n <= t->recCount(); ++n) {
            t->setOrder(0);
            t->goTo(n);
            t->setOrder(tag);
            const std::string key = t->currentKey();
            bool hit = t->seekRaw(key);
            while (hit && !t->eof() && t->recNo() != n && t->currentKey() == key)
                t->skip();
            ASSERT_EQ(t->recNo(), n) << "tag " << tag;
        }
    }
}

// The change stamp moves on with every record written in place through a shared open (a
// change, a deletion, a recall), whichever open wrote it, and not with a record appended
// whole nor with the writes of an exclusive open.
TEST(TableProcess, ChangeStampCountsEveryChangeInPlace)
{
    TempDir dir;
    const std::string p = dir.str() + "/stamp.dbf";
    makeTable(p, 3);
    const std::string whole = dir.str() + "/whole.dbf";
    makeTable(whole, 2);
    {
        auto a = Table::open(p, OpenMode::Shared).table;
        auto b = Table::open(p, OpenMode::Shared).table;
        EXPECT_EQ(a->changeStamp(), 0u);
        ASSERT_TRUE(a->lockRecord(1));
        a->goTo(1);
        a->setStr("NOTE", "a");
        a->commit();
        a->setStr("NOTE", "a");  // the same bytes: nothing written
        a->commit();
        ASSERT_TRUE(b->lockRecord(2));
        b->goTo(2);
        b->deleteRecord();
        b->recall();
        b->unlock();
        EXPECT_EQ(a->changeStamp(), 3u);
        EXPECT_EQ(b->changeStamp(), 3u);
        EXPECT_EQ(a->stampsMoved(), 1u);
        EXPECT_EQ(b->stampsMoved(), 2u);
        auto src = Table::open(whole, OpenMode::Shared).table;
        EXPECT_EQ(b->appendFrom(*src), 2u);
        EXPECT_EQ(b->recCount(), 5u);
        EXPECT_EQ(a->changeStamp(), 3u);
    }
    auto x = Table::open(p, OpenMode::Exclusive).table;
    x->goTo(3);
    x->setStr("NOTE", "x");
    x->commit();
    EXPECT_EQ(x->changeStamp(), 3u);
}

// A writer killed at some moment, holding the table shared or exclusively.
class KilledWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWriter, LeavesAReadableTable)
{
    TempDir dir;
    const std::string p = dir.str() + "/killed.dbf";
    Table::create(p, appendFields());
    Table::open(p, OpenMode::Exclusive).table->createTag("BYID", "ID");
    Helper h("xbase_appender", {QString::fromStdString(p), "100000000", "K", GetParam()});
    ASSERT_EQ(h.line(), "started");
    // Let it write for a while, then kill it without warning.
    for (int i = 0; i < 40 && QFileInfo(QString::fromStdString(p)).size() < 200000; ++i)
        QThread::msleep(25);
    h.kill();

    auto t = Table::open(p, OpenMode::Exclusive).table;
    ASSERT_TRUE(t);
    const int64_t size = QFileInfo(QString::fromStdString(p)).size();
    const int64_t headerLen = 32 + 4 * 32 + 1, recLen = 1 + 10 + 8 + 8 + 30;
    const int64_t present = (size - headerLen) / recLen;
    const uint32_t count = t->recCount();
    EXPECT_GT(count, 0u);
    // The count is the records present, or one fewer when it stopped between the record and
    // the header.
    EXPECT_TRUE(int64_t(count) == present || int64_t(count) + 1 == present)
        << count << " of " << present;
    uint32_t seen = 0;
    for (t->goTop(); !t->eof(); t->skip()) {
        ++seen;
        // The last record may still be blank: appended, not yet filled in.
        if (t->recNo() < count) {
            ASSERT_EQ(t->str("ID").substr(0, 1), "K") << t->recNo();
        }
    }
    EXPECT_EQ(seen, count);
    ASSERT_TRUE(t->append());
    EXPECT_EQ(t->recCount(), count + 1);
    // Its index either counted as missing (the kill came in the middle of a change) or holds
    // every counted record under its current key.
    if (t->hasIndex()) {
        t->setOrder(1);
        for (uint32_t n = 1; n <= t->recCount(); ++n) {
            t->setOrder(0);
            t->goTo(n);
            t->setOrder(1);
            const std::string key = t->currentKey();
            bool hit = t->seekRaw(key);
            while (hit && !t->eof() && t->recNo() != n && t->currentKey() == key)
                t->skip();
            ASSERT_EQ(t->recNo(), n);
        }
    }
    // Held exclusively, the index stays marked from the first change until close: a kill
    // at any moment leaves it counted as missing.
    if (std::string(GetParam()) == "exclusive") {
        EXPECT_FALSE(t->hasIndex());
    }
}

INSTANTIATE_TEST_SUITE_P(TableProcess, KilledWriter, ::testing::Values("shared", "exclusive"));

// A record staged and appended whole: nobody reads it before it is appended, a move drops it,
// commit() refuses it, and once appended it is in the file and in every tag, shared or
// exclusive.
TEST(TableProcess, StagedRecordIsAppendedWholeOrNotAtAll)
{
    for (const OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        TempDir dir;
        const std::string p = dir.str() + "/staged.dbf";
        makeTable(p, 2);
        {
            auto t = Table::open(p, OpenMode::Exclusive).table;
            t->createTag("BYID", "ID");
        }
        auto t = Table::open(p, mode).table;
        t->stageAppend();
        EXPECT_EQ(t->recNo(), 3u);
        t->setStr("ID", "GONE");
        EXPECT_THROW(t->commit(), XbaseError);
        t->goTo(1);  // dropped
        EXPECT_FALSE(t->isStaged());
        EXPECT_EQ(t->recCount(), 2u);

        t->stageAppend();
        t->setStr("ID", "NEW");
        t->setScaled("NUM", 7);
        if (mode == OpenMode::Shared) {
            auto other = Table::open(p, OpenMode::Shared).table;
            EXPECT_EQ(other->recCount(), 2u);
        }
        ASSERT_TRUE(t->appendStaged());
        EXPECT_EQ(t->recNo(), 3u);
        t->unlock();
        t->close();
        auto r = Table::open(p, OpenMode::Shared).table;
        ASSERT_EQ(r->recCount(), 3u);
        ASSERT_TRUE(r->setOrder("BYID"));
        ASSERT_TRUE(r->seek("NEW"));
        EXPECT_EQ(r->recNo(), 3u);
        EXPECT_EQ(r->scaled("NUM"), 7);
        EXPECT_FALSE(r->seek("GONE"));
    }
}

// While a station holds the append lock, another station's file lock is refused and its
// append waits; the holder's own appends go on.
TEST(TableProcess, AppendHoldKeepsOtherStationsAppendsOut)
{
    TempDir dir;
    const std::string p = dir.str() + "/hold.dbf";
    makeTable(p, 1);
    auto t = Table::open(p, OpenMode::Shared).table;
    {
        const Table::AppendHold hold = t->holdAppends();
        ASSERT_TRUE(hold);
        Helper locker("xbase_locker", {QString::fromStdString(p), "shared", "file"});
        EXPECT_EQ(locker.line(), "refused");
        EXPECT_EQ(locker.release(), 0);
        EXPECT_THROW(t->lockFile(), XbaseError);
        t->stageAppend();
        t->setStr("ID", "MINE");
        ASSERT_TRUE(t->appendStaged());
        EXPECT_TRUE(t->append());
        t->unlock();
    }
    Helper locker("xbase_locker", {QString::fromStdString(p), "shared", "file"});
    EXPECT_EQ(locker.line(), "ready");
    EXPECT_EQ(locker.release(), 0);
    EXPECT_EQ(t->recCount(), 3u);
}

// The program's check of a change (xbase/tablegate.h) is asked again when an append had to
// wait for another station's file lock: a run of that station that meanwhile listed the
// table for its put-back (and still lists it once its file lock goes) refuses the append,
// which would otherwise land in the file just before that put-back writes its copy back.
TEST(TableProcess, AppendThatWaitedAsksTheGateAgain)
{
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "append hold" : "append");
        TempDir dir;
        const std::string p = dir.str() + "/gated.dbf";
        makeTable(p, 1);
        std::atomic<int> asked{0};
        std::atomic<bool> listed{false};
        setTableGate([&](const std::string&, bool forChange) {
            ++asked;
            return !(forChange && listed.load());
        });
        struct Ungate {
            ~Ungate() { setTableGate({}); }
        } ungate;
        auto t = Table::open(p, OpenMode::Shared).table;
        Helper locker("xbase_locker", {QString::fromStdString(p), "shared", "file"});
        ASSERT_EQ(locker.line(), "ready");
        const int before = asked.load();
        std::atomic<int> appended{-1};
        std::thread station([&] {
            if (hold) {
                const Table::AppendHold h = t->holdAppends();
                appended = h ? 1 : 0;
                return;
            }
            appended = t->append() ? 1 : 0;
        });
        // The append has passed the check and waits for the file lock; the run lists the
        // table, then lets its file lock go.
        for (int i = 0; i < 6000 && asked.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(asked.load(), before);
        listed = true;
        EXPECT_EQ(locker.release(), 0);
        station.join();
        EXPECT_EQ(appended.load(), 0);
        EXPECT_EQ(t->recCount(), 1u);
    }
}

// A creation that writes its first records lets its working file go for a moment while its
// own exclusive open takes it: another station's clean-up of abandoned creations in that
// folder, run just then, costs this one its working file but not the table.
TEST(TableProcess, CreationWithFirstRecordsOutlivesACleanUpBesideIt)
{
    TempDir dir;
    const std::string p = dir.str() + "/made.dbf";
    int cleanups = 0;
    setTableGate([&](const std::string& path, bool) {
        if (path.find("/~new-") != std::string::npos && cleanups++ == 0)
            Table::eraseUnfinishedCreations(dir.str());
        return true;
    });
    struct Ungate {
        ~Ungate() { setTableGate({}); }
    } ungate;
    ASSERT_TRUE(Table::createNew(p, appendFields(), [](Table& t) {
        t.append();
        t.setStr("ID", "FIRST");
    }));
    EXPECT_GE(cleanups, 1);
    auto t = Table::open(p, OpenMode::Shared).table;
    ASSERT_EQ(t->recCount(), 1u);
    t->goTo(1);
    EXPECT_EQ(t->str("ID"), "FIRST");
}

// The mark of an index being made anew is not another station's file lock: a station that
// holds its file lock (a run of many records) is no rebuild to the stations that ask.
TEST(TableProcess, FileLockIsNoIndexBeingRebuilt)
{
    TempDir dir;
    const std::string p = dir.str() + "/held.dbf";
    makeTable(p, 2);
    Helper locker("xbase_locker", {QString::fromStdString(p), "shared", "file"});
    ASSERT_EQ(locker.line(), "ready");
    EXPECT_FALSE(Table::indexBeingRebuilt(p));
    EXPECT_EQ(locker.release(), 0);
    Helper rebuilder("xbase_locker", {QString::fromStdString(p), "exclusive", "drop-index"});
    ASSERT_EQ(rebuilder.line(), "ready");
    EXPECT_TRUE(Table::indexBeingRebuilt(p));
    EXPECT_EQ(rebuilder.release(), 0);
}
