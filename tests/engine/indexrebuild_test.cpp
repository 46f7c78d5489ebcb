// The one index rebuild: the texts and titles of its window, the pack and the tags, and a
// record or a file that cannot be written told with the runs' messages over the files as
// they were.
#include "engine/indexrebuild.h"
#include "engine/runguard.h"
#include "support/enginefixture.h"
#include "support/filesnapshot.h"
#include "support/indexdamage.h"
#include "xbase/osfile.h"
#include "xbase/path.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace pemk;
using namespace pemk::engine;

namespace {

class IndexRebuildTest : public test::EngineRoot {
protected:
    void SetUp() override
    {
        // March's entry file: three entries, the second deleted, and no index file.
        make(lote);
        auto t = open(lote, xbase::OpenMode::Exclusive);
        for (const char* number : {"000003", "000001", "000002"}) {
            t->append();
            t->setStr("LANCAM", number);
            t->setDate("DATALA", "20240305");
            t->commit();
        }
        t->goTo(2);
        t->deleteRecord();
        t->commit();
        t->close();
        xbase::eraseFile(session.indexPath(lote));
    }
    void TearDown() override
    {
        xbase::os::stopFailing();
        EngineRoot::TearDown();
    }

    QString folder() const { return session.companyPath(); }

    const TableDef lote = LOTE("03", "24");
};

TEST_F(IndexRebuildTest, PacksTheEntryFileAndMakesItsTagsInItsWindow)
{
    ASSERT_TRUE(indexesMissing(session, entryIndexes(Period(3, 24))));
    RecordingProgress progress;
    RecordingNotices notices;
    EXPECT_EQ(rebuildIndexes(session, entryIndexes(Period(3, 24)), progress, notices), IndexRebuild::Done);
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_EQ(progress.lines,
              (QStringList{"phase Reorganizar Indices", "text Preparando...", "text Arquivos em modo exclusivo...",
                           "text Aguarde apagando indices Antigos..", "text Classificando Lote",
                           "title 001/001 0000000003 LOTE0324 Organizando", "text Lote - 0/5", "text Lote - 1/5",
                           "text Lote - 2/5", "text Lote - 3/5", "text Lote - 4/5", "text Lote - 5/5"}));
    EXPECT_EQ(progress.total(), 4);
    EXPECT_EQ(progress.position(), 5);
    EXPECT_FALSE(indexesMissing(session, entryIndexes(Period(3, 24))));
    auto t = open(lote);
    EXPECT_EQ(t->recCount(), 2u);
    ASSERT_TRUE(t->setOrder(std::string_view("lote1")));
    t->goTop();
    EXPECT_EQ(t->str("LANCAM"), "000002");
    EXPECT_TRUE(QDir(folder()).entryList({".pemk-recovery*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The record's first flush refused: nothing changed. The last flush of the files refused:
// put back. Each told with the runs' messages, and the rebuild is over (no exception).
TEST_F(IndexRebuildTest, ARecordOrAFileThatCannotBeWrittenIsToldOverTheFilesAsTheyWere)
{
    const test::Files before = test::snapshot(folder());
    long flushes = 0;
    {
        RecordingProgress progress;
        RecordingNotices notices;
        xbase::os::failCall(xbase::os::FaultFlush, 0, 0);
        ASSERT_EQ(rebuildIndexes(session, entryIndexes(Period(3, 24)), progress, notices), IndexRebuild::Done);
        flushes = xbase::os::faultCalls();
        xbase::os::stopFailing();
        ASSERT_TRUE(test::layFiles(folder(), before));
    }
    struct Case {
        long call;
        IndexRebuild outcome;
        QString told;
    };
    // The last flushes are the folder's after the record goes: the one before them is the
    // last of the files'.
    for (const Case& c :
         {Case{1, IndexRebuild::NotRecorded,
               "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação ("
                   + QString::fromLocal8Bit(std::strerror(EIO)) + "); nada foi alterado.\""},
          Case{flushes - 1, IndexRebuild::NotWritten,
               "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + QString::fromLocal8Bit(std::strerror(EIO))
                   + "); nada foi alterado.\""}}) {
        SCOPED_TRACE(c.call);
        RecordingProgress progress;
        RecordingNotices notices;
        xbase::os::failCall(xbase::os::FaultFlush, c.call, EIO);
        EXPECT_EQ(rebuildIndexes(session, entryIndexes(Period(3, 24)), progress, notices), c.outcome);
        xbase::os::stopFailing();
        xbase::Table::closeAll();
        EXPECT_EQ(notices.lines(), QStringList{c.told});
        EXPECT_EQ(test::differing(test::snapshot(folder()), before), "");
    }
}

// The month's index found damaged (cut short, or left marked by a write that failed): the
// check finds it missing and changes nothing; the rebuild makes it anew when the month's file
// is free, and leaves every file as it was while another station has the file open.
TEST_F(IndexRebuildTest, ADamagedIndexIsMadeAnewAloneAndLeftAsItIsWhileHeldElsewhere)
{
    const Period march(3, 24);
    ASSERT_EQ(rebuildIndexes(session, entryIndexes(march), progress, notices), IndexRebuild::Done);
    const QString cdx = QString::fromStdString(session.indexPath(lote));
    const QByteArray sound = test::readAll(cdx);
    QByteArray marked = sound;
    marked[499] = 1;
    const std::pair<const char*, QByteArray> damages[] = {{"cut short", sound.left(sound.size() / 2)},
                                                          {"left marked", marked}};
    for (const auto& [what, bytes] : damages) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(test::putFile(cdx, bytes));
        const test::Files before = test::snapshot(folder());
        EXPECT_TRUE(indexesMissing(session, entryIndexes(march)));
        EXPECT_EQ(test::differing(test::snapshot(folder()), before), "") << "changed by the check";
        {
            test::HelperProcess station(QStringLiteral("xbase_locker"),
                                        {QString::fromStdString(session.tablePath(lote)), QStringLiteral("shared")});
            ASSERT_EQ(station.line(), "ready");
            RecordingProgress shown;
            RecordingNotices told;
            EXPECT_EQ(rebuildIndexes(session, entryIndexes(march), shown, told), IndexRebuild::InUse);
            EXPECT_EQ(station.release(), 0);
        }
        EXPECT_EQ(test::differing(test::snapshot(folder()), before), "") << "changed while held elsewhere";
        RecordingProgress shown;
        RecordingNotices told;
        EXPECT_EQ(rebuildIndexes(session, entryIndexes(march), shown, told), IndexRebuild::Done);
        EXPECT_TRUE(told.notices.empty());
        EXPECT_FALSE(indexesMissing(session, entryIndexes(march)));
        EXPECT_EQ(test::readAll(cdx), sound);
    }
}

// A disk that stays full from the n-th write of the rebuild on (every write from there
// refused, ENOSPC), over an index a failed save left marked: the rebuild is done, or tells
// "nada foi alterado" over the files as they were, or tells that they go back at the next
// operation, which puts them back.
TEST_F(IndexRebuildTest, ARebuildOnAFullDiskTellsTrulyWhatItLeft)
{
    const Period march(3, 24);
    ASSERT_EQ(rebuildIndexes(session, entryIndexes(march), progress, notices), IndexRebuild::Done);
    const QString cdx = QString::fromStdString(session.indexPath(lote));
    QByteArray marked = test::readAll(cdx);
    marked[499] = 1;
    ASSERT_TRUE(test::putFile(cdx, marked));
    const test::Files before = test::snapshot(folder());
    long writes = 0;
    {
        RecordingProgress shown;
        RecordingNotices told;
        xbase::os::failCall(xbase::os::FaultWrite, 0, 0);
        ASSERT_EQ(rebuildIndexes(session, entryIndexes(march), shown, told), IndexRebuild::Done);
        writes = xbase::os::faultCalls();
        xbase::os::stopFailing();
        ASSERT_TRUE(test::layFiles(folder(), before));
    }
    // Every write from the one the test names on is refused, as on a disk that stays full.
    static long fullFrom = 0;
    static long seen = 0;
    struct Full {
        Full() { xbase::os::watchCalls([](const xbase::os::Call& c) {
            if (c.kind == xbase::os::FaultWrite && ++seen >= fullFrom)
                xbase::os::failCall(xbase::os::FaultWrite, 1, ENOSPC);
        }); }
        ~Full() { xbase::os::watchCalls(nullptr); xbase::os::stopFailing(); }
    };
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QStringList nothingChanged{
        "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação (" + reason + "); nada foi alterado.\"",
        "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + reason + "); nada foi alterado.\""};
    const QString goesBack = "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + reason
        + "); eles voltarão ao estado anterior na próxima operação.\"";
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(test::layFiles(folder(), before));
        RecordingProgress shown;
        RecordingNotices told;
        IndexRebuild outcome;
        {
            fullFrom = n;
            seen = 0;
            Full full;
            xbase::os::failCall(xbase::os::FaultWrite, 0, 0);
            outcome = rebuildIndexes(session, entryIndexes(march), shown, told);
        }
        xbase::Table::closeAll();
        if (outcome == IndexRebuild::Done) {
            EXPECT_FALSE(indexesMissing(session, entryIndexes(march)));
            continue;
        }
        ASSERT_EQ(told.lines().size(), 1);
        if (nothingChanged.contains(told.lines().front())) {
            EXPECT_EQ(test::differing(test::snapshot(folder()), before), "") << "told nothing changed";
            continue;
        }
        EXPECT_EQ(told.lines().front(), goesBack);
        RecordingNotices next;
        EXPECT_TRUE(putBackInterrupted(session, next));
        EXPECT_EQ(test::differing(test::snapshot(folder()), before), "") << "after the next operation";
    }
}

} // namespace
