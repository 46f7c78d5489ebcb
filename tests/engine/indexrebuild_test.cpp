// The one index rebuild: the texts and titles of its window, the pack and the tags, and a
// record or a file that cannot be written told with the runs' messages over the files as
// they were.
#include "engine/indexrebuild.h"
#include "support/enginefixture.h"
#include "support/filesnapshot.h"
#include "xbase/osfile.h"
#include "xbase/path.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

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

} // namespace
