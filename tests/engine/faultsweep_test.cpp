// Every run of the books with one call of the file layer failing (support/faultsweep.h):
// a failure said and the books as they were, or success said over the books of a clean run.
#include "engine/baseyear.h"
#include "engine/chartcopy.h"
#include "engine/monthrun.h"
#include "engine/runguard.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/killableruns.h"
#include "support/runbooks.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

using test::differing;
using test::Files;
using test::snapshot;

class FaultSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/root");
        QDir().mkpath(root + QStringLiteral("/EMP01"));
        session.root = root;
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
    }
    void TearDown() override
    {
        xbase::os::stopFailing();
        xbase::Table::closeAll();
    }

    void lay(const Files& files)
    {
        ASSERT_TRUE(test::layFiles(root, files));
        QDir().mkpath(root + QStringLiteral("/EMP01"));
    }

    // A run by name, on the books laid: its outcome (0 is success for every run).
    int runNamed(const std::string& name, Notices& notices)
    {
        NoProgress progress;
        if (name == "baseyear")
            return int(setUpBaseYear(session, Period(12, 23), notices));
        if (name == "chartcopy")
            return int(copyChart(session, QStringLiteral("02"), notices));
        return test::runByName(name, session, progress, notices);
    }

    // The books after a clean run of `name` from `from`.
    Files runClean(const std::string& name, const Files& from)
    {
        lay(from);
        RecordingNotices notices;
        answer(name, notices);
        EXPECT_EQ(runNamed(name, notices), 0) << name << ": " << notices.lines().join('\n').toStdString();
        xbase::Table::closeAll();
        return snapshot(root);
    }

    static void answer(const std::string& name, RecordingNotices& notices)
    {
        if (name == "chartcopy")
            notices.answers = {true, true, false};  // copy again, delete the old chart, no partners
    }

    void sweep(const std::string& name, const Files& before, long first = 3,
               const std::optional<Files>& settled = std::nullopt)
    {
        test::sweepFaults({name, root, [&] { lay(before); },
                           [&](QString& said) {
                               test::WatchedNotices notices(root);
                               answer(name, notices);
                               const int outcome = runNamed(name, notices);
                               said = notices.lines().join('\n');
                               return outcome == 0;
                           },
                           [&] {
                               RecordingNotices next;
                               EXPECT_TRUE(putBackInterrupted(session, next)) << next.lines().join('\n').toStdString();
                           },
                           first, settled});
    }

    // The books with 03/24 keyed and its chain (made once per test).
    Files keyed()
    {
        lay({});
        test::makeRunBooks(session, 30, 40);
        xbase::Table::closeAll();
        return snapshot(root);
    }

    test::TempDir dir;
    QString root;
    Session session;
};

// The last flush of each run refused: the run says so, with the system's reason, and
// nothing has changed. The first one refused (the recovery record's): the run refuses
// before any change.
TEST_F(FaultSweep, EveryRunChecksItsLastFlushAndItsRecord)
{
    const Files keyedBooks = keyed();
    const Files posted = runClean("post", keyedBooks);
    const Files closed = runClean("yearclose", posted);
    const QString notWritten = QStringLiteral("stop \"Atenção\" \"Não foi possível gravar os arquivos (")
        + QString::fromLocal8Bit(std::strerror(EIO)) + QStringLiteral("); nada foi alterado.\"");
    const QString unrecorded = QStringLiteral("stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação (")
        + QString::fromLocal8Bit(std::strerror(EIO)) + QStringLiteral("); ");
    const QString noEntries = unrecorded + QStringLiteral("nenhum lançamento foi alterado.\"");
    const QString nothing = unrecorded + QStringLiteral("nada foi alterado.\"");
    struct Case {
        std::string run;
        const Files& books;
        QString unrecorded;
    };
    for (const Case& c : {Case{"post", keyedBooks, noEntries}, Case{"undo", posted, noEntries},
                          Case{"close", posted, noEntries}, Case{"yearclose", posted, nothing},
                          Case{"yearundo", closed, nothing}}) {
        SCOPED_TRACE(c.run);
        lay(c.books);
        long flushes = 0;
        {
            RecordingNotices notices;
            xbase::os::failCall(xbase::os::FaultFlush, 0, 0);
            ASSERT_EQ(runNamed(c.run, notices), 0);
            flushes = xbase::os::faultCalls();
            xbase::os::stopFailing();
            xbase::Table::closeAll();
        }
        // The last flush that counts is the one before the record goes (the folder's after it
        // is the run's last act); the first is the record's own.
        for (const long n : {flushes - 1, 1L}) {
            SCOPED_TRACE(n);
            lay(c.books);
            test::WatchedNotices notices(root);
            xbase::os::failCall(xbase::os::FaultFlush, n, EIO);
            EXPECT_NE(runNamed(c.run, notices), 0);
            xbase::os::stopFailing();
            xbase::Table::closeAll();
            EXPECT_EQ(test::leftovers(root), "");
            ASSERT_FALSE(notices.lines().isEmpty());
            EXPECT_EQ(notices.lines().last(), n == 1 ? c.unrecorded : notWritten);
            EXPECT_EQ(differing(snapshot(root), c.books), "");
        }
    }
}

TEST_F(FaultSweep, MonthPosting) { sweep("post", keyed()); }

TEST_F(FaultSweep, UndoOfAMonth) { sweep("undo", runClean("post", keyed())); }

// Its first calls take in the writing of a new settings record, before the passes.
TEST_F(FaultSweep, ClosingOfResultAccounts) { sweep("close", runClean("post", keyed()), 12); }

TEST_F(FaultSweep, YearEnd) { sweep("yearclose", runClean("post", keyed())); }

TEST_F(FaultSweep, UndoOfAYearEnd) { sweep("yearundo", runClean("yearclose", runClean("post", keyed()))); }

// The runs of a month whose entry file has lost its index file: their checks rebuild it
// first (the one rebuild, under a recovery record of its own), and the index rebuilt stays
// when the run then fails.
TEST_F(FaultSweep, MonthRunsWithTheMonthsIndexMissing)
{
    const Files keyedBooks = keyed();
    const Files posted = runClean("post", keyedBooks);
    const TableDef lote = LOTE("03", "24");
    for (const auto& [name, books] : {std::pair<std::string, const Files&>{"post", keyedBooks}, {"undo", posted},
                                      {"close", posted}}) {
        SCOPED_TRACE(name);
        lay(books);
        ASSERT_TRUE(xbase::eraseFile(session.indexPath(lote)));
        const Files before = snapshot(root);
        ASSERT_TRUE(rebuildIndex(session, lote));
        xbase::Table::closeAll();
        const Files rebuilt = snapshot(root);
        sweep(name, before, 3, rebuilt);
    }
}

TEST_F(FaultSweep, BaseYear)
{
    lay({});
    test::makeTableIn(session, CONTROLE());
    test::makeTableIn(session, PLANO());
    xbase::Table::closeAll();
    sweep("baseyear", snapshot(root));
}

TEST_F(FaultSweep, ChartCopy)
{
    Files books = keyed();
    // Company 02 with a chart of its own under the same mask.
    Session other = companySession(session, QStringLiteral("02"));
    QDir().mkpath(other.companyPath());
    {
        auto con = test::makeTableIn(other, CONTROLE());
        con->append();
        con->commit();
    }
    {
        auto t = test::makeTableIn(other, PLANO());
        ChartRecord pla(*t);
        for (const char* code : {"000501", "000502", "000503"}) {
            t->append();
            pla.setRaw(Chart::P_CODIGO, code);
            pla.setRaw(Chart::P_CODCTA, std::string("1.5.") + code);
            pla.setRaw(Chart::P_GRAU, "4");
            t->commit();
        }
    }
    xbase::Table::closeAll();
    sweep("chartcopy", snapshot(root));
}

} // namespace
