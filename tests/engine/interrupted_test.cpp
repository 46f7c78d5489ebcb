// Runs killed half-way (SIGKILL from this process, at steps spread over the whole run and
// at the recovery's own moments): the next run puts the books back, after which every file
// of the data root equals, byte for byte, either the books before the run or those of a
// clean run; run again, the run succeeds and gives the clean books.
#include "engine/records.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "engine/tablegate.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/killableruns.h"
#include "support/killplan.h"
#include "support/runbooks.h"
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/table.h"
#include "xbase/tablegate.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace pemk;
using namespace pemk::engine;

namespace {

using test::differing;
using test::Files;
using test::snapshot;

// The folder made to hold exactly `files`, with the company's folder.
void lay(const QString& root, const Files& files)
{
    ASSERT_TRUE(test::layFiles(root, files));
    QDir().mkpath(root + QStringLiteral("/EMP01"));
}

class InterruptedRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        root = dir->path() + QStringLiteral("/root");
        QDir().mkpath(root + QStringLiteral("/EMP01"));
        session.root = root;
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
        makeBooks();
        keyed = new Files(snapshot(root));
    }
    static void TearDownTestSuite()
    {
        xbase::Table::closeAll();
        delete keyed;
        delete dir;
    }
    void TearDown() override { xbase::Table::closeAll(); }

    // A company with 2,000 accounts (expenses "3", revenues "4", the rest assets), the months
    // before 03/24 posted and 2,500 balanced entries keyed in 03/24.
    static void makeBooks() { test::makeRunBooks(session, 2000, 2500); }

    // The books after `run` run to its end from `from`.
    static Files runClean(const std::string& run, const Files& from)
    {
        lay(root, from);
        NoProgress progress;
        RecordingNotices notices;
        EXPECT_EQ(test::runByName(run, session, progress, notices), 0)
            << run << ": " << notices.lines().join('\n').toStdString();
        xbase::Table::closeAll();
        return snapshot(root);
    }

    // Kills `run` at steps spread over its length and at the recovery's moments, from
    // `before`; `after` are the books of a clean run.
    void killAndRecover(const std::string& run, const Files& before, const Files& after)
    {
        // The helper runs it whole once: its steps, and the same books as a clean run here.
        lay(root, before);
        const QStringList args{QString::fromStdString(run), root};
        const test::KillPlan plan = test::planKills(QStringLiteral("engine_killable"), args);
        ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
        ASSERT_GE(plan.count, 5);
        ASSERT_FALSE(plan.recorded.empty());
        ASSERT_EQ(differing(snapshot(root), after), "") << run << ": the helper's run differs from a clean run";
        bool ranAgain = false;

        for (long k : plan.stops) {
            SCOPED_TRACE(run + " killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
            lay(root, before);
            ASSERT_TRUE(test::killAtStep(QStringLiteral("engine_killable"), args, k));
            RecordingNotices notices;
            ASSERT_TRUE(putBackInterrupted(session, notices));
            ASSERT_LE(notices.notices.size(), 1u);
            if (!notices.notices.empty()) {
                EXPECT_EQ(notices.lines().first(), QStringLiteral("alert \"Atenção\" \"A última operação foi "
                                                                  "interrompida; os arquivos foram restaurados ao "
                                                                  "estado anterior.\""));
            }
            RecordingNotices second;
            ASSERT_TRUE(putBackInterrupted(session, second));
            EXPECT_TRUE(second.notices.empty());
            const Files now = snapshot(root);
            const bool untouched = differing(now, before).empty();
            ASSERT_TRUE(untouched || differing(now, after).empty())
                << "differs from the books before in" << differing(now, before) << " and from a clean run in"
                << differing(now, after);
            // Put back, the books are those the clean run started from, byte for byte: once
            // per run, the run is made again on them.
            if (!untouched || ranAgain)
                continue;
            ranAgain = true;
            NoProgress progress;
            RecordingNotices again;
            ASSERT_EQ(test::runByName(run, session, progress, again), 0) << again.lines().join('\n').toStdString();
            xbase::Table::closeAll();
            EXPECT_EQ(differing(snapshot(root), after), "");
        }
    }

    // The books with 03/24 posted (made once).
    static const Files& posted()
    {
        static const Files books = runClean("post", *keyed);
        return books;
    }

    static test::TempDir* dir;
    static QString root;
    static Session session;
    static Files* keyed;
};

test::TempDir* InterruptedRuns::dir = nullptr;
QString InterruptedRuns::root;
Session InterruptedRuns::session;
Files* InterruptedRuns::keyed = nullptr;

TEST_F(InterruptedRuns, MonthPosting) { killAndRecover("post", *keyed, posted()); }

TEST_F(InterruptedRuns, UndoOfAMonth) { killAndRecover("undo", posted(), runClean("undo", posted())); }

TEST_F(InterruptedRuns, ClosingOfResultAccounts) { killAndRecover("close", posted(), runClean("close", posted())); }

TEST_F(InterruptedRuns, YearEnd) { killAndRecover("yearclose", posted(), runClean("yearclose", posted())); }

// The index rebuild packs the entry file and makes its index anew: killed anywhere, the
// file and its index are put back as they were, or are those of a finished rebuild.
TEST_F(InterruptedRuns, IndexRebuildOfTheMonth) { killAndRecover("rebuild", *keyed, runClean("rebuild", *keyed)); }

TEST_F(InterruptedRuns, UndoOfAYearEnd)
{
    const Files closed = runClean("yearclose", posted());
    killAndRecover("yearundo", closed, runClean("yearundo", closed));
}

// The notice is said once, by the run that puts the books back; a record whose run is still
// alive (locked) is left alone.
TEST_F(InterruptedRuns, PutBackOnceAndLiveRunsLeftAlone)
{
    lay(root, *keyed);
    const std::string plano = session.tablePath(PLANO());
    {
        Recovery live(session.companyPath().toStdString());
        ASSERT_TRUE(live.willChange(plano));
        QFile f(QString::fromStdString(plano));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(100);
        f.close();
        RecordingNotices notices;
        EXPECT_TRUE(putBackInterrupted(session, notices));
        EXPECT_TRUE(notices.notices.empty());
        EXPECT_EQ(test::readAll(QString::fromStdString(plano)).size(), 100);
        // Gone without commit: put back by itself.
    }
    EXPECT_EQ(differing(snapshot(root), *keyed), "");
}

// Copies no recovery record lists (one whose removal failed when its run was over) go with
// the next put-back, also when a record cannot be put back yet. A run going on elsewhere
// keeps its record and every copy beside it, also one it has made and not listed yet.
TEST_F(InterruptedRuns, StrayCopiesGoAndThoseOfALiveRunStay)
{
    lay(root, *keyed);
    const QStringList args{QStringLiteral("rebuild"), root};
    const test::KillPlan plan = test::planKills(QStringLiteral("engine_killable"), args);
    ASSERT_FALSE(plan.recorded.empty()) << plan.output.toStdString();
    lay(root, *keyed);
    test::HelperProcess live(QStringLiteral("engine_killable"), args + QStringList{QString::number(plan.recorded.front())});
    ASSERT_EQ(live.line(), "PAUSED");
    const QDir company(root + QStringLiteral("/EMP01"));
    const auto recoveryFiles = [&] {
        return company.entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden, QDir::Name)
            .join(QLatin1Char(' '))
            .toStdString();
    };
    // The record, the copy of the entry file and that of its index.
    const std::string liveFiles = recoveryFiles();
    const QStringList names = QString::fromStdString(liveFiles).split(QLatin1Char(' '));
    ASSERT_EQ(names.size(), 3) << liveFiles;
    const QString liveRecord = names.first();
    auto put = [&](const QString& name) {
        QFile f(company.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a copy");
    };
    const auto putStrays = [&] {
        for (const char* stray : {".pemk-recovery-0000000000000001-1-0.1", ".pemk-recovery-0000000000000001-1-0.2"})
            put(QString::fromLatin1(stray));
    };
    put(liveRecord + QStringLiteral(".9"));  // made by the live run, its line not written yet
    putStrays();
    {
        RecordingNotices notices;
        EXPECT_TRUE(putBackInterrupted(session, notices));
        EXPECT_TRUE(notices.notices.empty()) << notices.lines().join('\n').toStdString();
        EXPECT_EQ(recoveryFiles(), liveFiles + " " + (liveRecord + QStringLiteral(".9")).toStdString());
    }
    // Its run killed, the record is dead, and the entry file it lists is held by a third
    // process: the record and its copies wait, the copies no record lists go all the same.
    live.kill();
    live.finish(10000);
    putStrays();
    test::HelperProcess holder(QStringLiteral("xbase_locker"),
                               {QString::fromStdString(session.tablePath(LOTE("03", "24"))), QStringLiteral("exclusive")});
    ASSERT_EQ(holder.line(), "ready");
    {
        RecordingNotices notices;
        EXPECT_FALSE(putBackInterrupted(session, notices));
        EXPECT_EQ(recoveryFiles(), liveFiles);
    }
    holder.release();
    RecordingNotices after;
    EXPECT_TRUE(putBackInterrupted(session, after));
    EXPECT_EQ(differing(snapshot(root), *keyed), "");
}

// On a share whose server refuses to erase or rename a file any client holds open, a posting
// killed at any step is put back whole by the next opening, which says so once and leaves
// nothing of the run behind (small books: the moments matter here, not the size).
TEST(InterruptedOnAShare, MonthPostingIsPutBackWhole)
{
    test::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/EMP01"));
    Session session;
    session.root = root;
    session.company = QStringLiteral("EMP01");
    session.number = QStringLiteral("01");
    test::makeRunBooks(session, 30, 40);
    xbase::Table::closeAll();
    const Files before = snapshot(root);
    test::ShareRules share;
    const QStringList args{QStringLiteral("post"), root};
    const test::KillPlan plan = test::planKills(QStringLiteral("engine_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    const Files after = snapshot(root);
    ASSERT_NE(differing(after, before), "");
    for (long k : plan.stops) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
        ASSERT_TRUE(test::layFiles(root, before));
        ASSERT_TRUE(test::killAtStep(QStringLiteral("engine_killable"), args, k));
        RecordingNotices notices;
        EXPECT_TRUE(putBackInterrupted(session, notices)) << notices.lines().join('\n').toStdString();
        EXPECT_LE(notices.notices.size(), 1u) << notices.lines().join('\n').toStdString();
        EXPECT_EQ(test::leftovers(root), "");
        const Files now = snapshot(root);
        EXPECT_TRUE(differing(now, before).empty() || differing(now, after).empty())
            << "differs from the books before in" << differing(now, before) << " and from a clean run in"
            << differing(now, after);
    }
}

// A put-back stopped by a file names it: one that another station holds open (the journal's
// index the killed posting made, which the server will not erase while it is open) and, told once
// however many tables are opened meanwhile, a copy that cannot be read. Once the station
// lets the journal go, the next opening finishes the put-back.
TEST(InterruptedOnAShare, APutBackThatCannotFinishNamesTheFile)
{
    test::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/EMP01"));
    Session session;
    session.root = root;
    session.company = QStringLiteral("EMP01");
    session.number = QStringLiteral("01");
    test::makeRunBooks(session, 30, 40);
    xbase::Table::closeAll();
    const Files before = snapshot(root);
    test::ShareRules share;
    const QStringList args{QStringLiteral("post"), root};
    const test::KillPlan plan = test::planKills(QStringLiteral("engine_killable"), args);
    const long renamed = plan.stepOf("renamed");
    ASSERT_GT(renamed, 0) << plan.output.toStdString();
    const QString journal = QString::fromStdString(session.tablePath(DIAR("03", "24")));
    const QString prefix = QStringLiteral("stop \"Atenção\" \"A última operação foi interrompida e os arquivos não "
                                          "puderam ser restaurados");

    ASSERT_TRUE(test::layFiles(root, before));
    ASSERT_TRUE(test::killAtStep(QStringLiteral("engine_killable"), args, renamed));
    {
        test::HelperProcess station(QStringLiteral("xbase_locker"), {journal, QStringLiteral("shared")});
        ASSERT_EQ(station.line(), "ready");
        RecordingNotices notices;
        EXPECT_FALSE(putBackInterrupted(session, notices));
        EXPECT_EQ(notices.lines().join('\n').toStdString(),
                  (prefix + ": o arquivo " + QString::fromStdString(xbase::Table::indexPath(journal.toStdString()))
                   + " está em uso em outra estação.\"")
                      .toStdString());
        EXPECT_EQ(station.release(), 0);
    }
    RecordingNotices after;
    EXPECT_TRUE(putBackInterrupted(session, after));
    EXPECT_EQ(after.lines(), QStringList{"alert \"Atenção\" \"A última operação foi interrompida; os arquivos foram "
                                         "restaurados ao estado anterior.\""});
    EXPECT_EQ(differing(snapshot(root), before), "");

    ASSERT_TRUE(test::killAtStep(QStringLiteral("engine_killable"), args, renamed));
    const QDir company(root + QStringLiteral("/EMP01"));
    const QStringList copies = company.entryList({QStringLiteral(".pemk-recovery-*.*")}, QDir::Files | QDir::Hidden,
                                                 QDir::Name);
    ASSERT_FALSE(copies.isEmpty());
    const QString lost = company.filePath(copies.last());
    ASSERT_TRUE(QFile::remove(lost));
    RecordingNotices notices;
    EXPECT_FALSE(putBackInterrupted(session, notices));
    EXPECT_EQ(notices.lines().join('\n').toStdString(),
              (prefix + " (" + lost + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)) + ").\"").toStdString());
    const auto opens = std::make_shared<RecordingNotices>();
    guardTables(opens);
    for (int n = 0; n < 3; ++n)
        xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Shared);
    xbase::setTableGate(nullptr);
    EXPECT_EQ(opens->lines().join('\n').toStdString(), "");
}

} // namespace
