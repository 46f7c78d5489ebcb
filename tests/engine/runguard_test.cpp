// The run guard: working files published at commit; a run that fails, throws or cannot
// write its files leaves every file as it was, byte for byte; a table held elsewhere refused
// before any change.
#include "engine/notices.h"
#include "engine/runguard.h"
#include "engine/tablegate.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/tablegate.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

class EngineRunGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("EMP01"));
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        const TableDef& def = PLANO();
        xbase::Table::create(session.tablePath(def), def.fields);
        auto t = xbase::Table::open(session.tablePath(def), xbase::OpenMode::Exclusive).table;
        t->append();
        t->setScaled("P03DE", 100);
        t->commit();
        // With every tag of the schema, so that no open of the run makes the index anew.
        t->createTags(def.tagList());
    }
    void TearDown() override { xbase::Table::closeAll(); }

    int64_t chartDebits()
    {
        auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Shared).table;
        t->goTop();
        return t->scaled("P03DE");
    }

    // A run that adds to the chart and writes a journal.
    void run(RunGuard& g)
    {
        xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
        ASSERT_TRUE(pla);
        ASSERT_TRUE(g.lockFile(*pla));
        pla->goTop();
        const int64_t before = pla->scaled("P03DE");
        ASSERT_TRUE(g.willChange(*pla));
        pla->setScaled("P03DE", before + 50);
        pla->commit();
        xbase::Table* dia = g.createWorking(DIAR("03", "24"));
        ASSERT_TRUE(dia);
        dia->append();
        dia->setStr("LANCAM", "000001");
    }

    test::TempDir dir;
    Session session;
};

} // namespace

TEST_F(EngineRunGuard, CommitGivesTheWorkingFileItsName)
{
    {
        RunGuard g(session);
        run(g);
        EXPECT_TRUE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
        EXPECT_EQ(g.changedFiles().size(), 1u);
        EXPECT_TRUE(g.commit());
    }
    EXPECT_EQ(chartDebits(), 150);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    auto dia = xbase::Table::open(session.tablePath(DIAR("03", "24")), xbase::OpenMode::Shared).table;
    ASSERT_TRUE(dia);
    EXPECT_EQ(dia->recCount(), 1u);
    EXPECT_TRUE(dia->hasIndex());
    EXPECT_EQ(dia->tagCount(), 3);
    EXPECT_TRUE(xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table);
}

TEST_F(EngineRunGuard, ARunEndedWithoutCommitIsPutBack)
{
    {
        RunGuard g(session);
        run(g);
    }
    EXPECT_EQ(chartDebits(), 100);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    EXPECT_FALSE(xbase::fileExists(session.tablePath(DIAR("03", "24"))));

    try {
        RunGuard g(session);
        run(g);
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(chartDebits(), 100);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    // Every table of the run was closed: the chart opens exclusively again.
    EXPECT_TRUE(xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table);
}

TEST_F(EngineRunGuard, FilesThatCannotBeWrittenPutTheRunBackAndSayWhy)
{
    const test::Files before = test::snapshot(dir.path());
    // A write refused half-way through the changes.
    {
        RunGuard g(session);
        xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
        ASSERT_TRUE(pla && g.lockFile(*pla) && g.willChange(*pla));
        const bool done = g.attempt([&] {
            pla->goTop();
            pla->setScaled("P03DE", 1);
            pla->commit();
            xbase::os::failCall(xbase::os::FaultWrite, 1, ENOSPC);
            pla->append();
            pla->commit();
        });
        xbase::os::stopFailing();
        EXPECT_FALSE(done);
        EXPECT_TRUE(g.ended());
        EXPECT_EQ(g.failure(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");

    // Every flush of the commit, each in its turn, refused.
    long flushes = 0;
    {
        RunGuard g(session);
        run(g);
        xbase::os::failCall(xbase::os::FaultFlush, 0, 0);
        ASSERT_TRUE(g.commit());
        flushes = xbase::os::faultCalls();
        xbase::os::stopFailing();
    }
    ASSERT_GT(flushes, 0);
    const test::Files committed = test::snapshot(dir.path());
    ASSERT_TRUE(test::layFiles(dir.path(), before));
    // The last flush is the folder's, once the record is gone: the run is over by then.
    for (long n = 1; n < flushes; ++n) {
        SCOPED_TRACE(n);
        RecordingNotices notices;
        {
            RunGuard g(session);
            run(g);
            xbase::os::failCall(xbase::os::FaultFlush, n, EIO);
            EXPECT_FALSE(g.commit());
            xbase::os::stopFailing();
            tellNotWritten(notices, g);
        }
        EXPECT_EQ(notices.lines(), QStringList{"stop \"Atenção\" \"Não foi possível gravar os arquivos ("
                                               + QString::fromLocal8Bit(std::strerror(EIO))
                                               + "); nada foi alterado.\""});
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
    EXPECT_NE(test::differing(committed, before), "");
}

// A change of a shared table's index is marked in the index file while it is written; the
// last write clears the mark. Whichever write fails, the run does not succeed with an index
// left marked: it fails and is put back, or it succeeds with every index clear.
TEST_F(EngineRunGuard, NoIndexIsLeftMarkedByARunThatSucceeds)
{
    const std::string cdx = session.indexPath(PLANO());
    {
        auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(t && t->hasIndex());
    }
    const test::Files before = test::snapshot(dir.path());
    // Two accounts added with the n-th write failing (0: none); false when the change failed.
    auto change = [&](RunGuard& g, long failAt) {
        xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
        EXPECT_TRUE(pla && g.lockFile(*pla) && g.willChange(*pla));
        xbase::os::failCall(xbase::os::FaultWrite, failAt, EIO);
        const bool done = g.attempt([&] {
            for (const char* code : {"000777", "000778"}) {
                pla->append();
                pla->setStr("P_CODIGO", code);
                pla->commit();
            }
        });
        xbase::os::stopFailing();
        return done;
    };
    long writes = 0;
    {
        RunGuard g(session);
        ASSERT_TRUE(change(g, 0));
        writes = xbase::os::faultCalls();
        EXPECT_TRUE(g.commit());
    }
    const test::Files after = test::snapshot(dir.path());
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(test::layFiles(dir.path(), before));
        bool committed = false;
        {
            RunGuard g(session);
            committed = change(g, n) && g.commit();
        }
        EXPECT_FALSE(xbase::CdxFile::markedFile(cdx));
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), committed ? after : before), "");
    }
}

// A record that cannot be written, whichever of its calls fails (the record made, the copy
// of the table or of its index, their flush, the lines): the run refuses, and from that
// moment, the guard still there, the files are as they were (a working table already made
// is gone) and nothing of the record is left in the folder; the refusal has the system's
// error of that call. The run is over: nothing more is made.
TEST_F(EngineRunGuard, ARecordThatCannotBeWrittenRefusesBeforeAnyChange)
{
    const test::Files before = test::snapshot(dir.path());
    const TableDef diar = DIAR("03", "24");
    for (const bool madeFirst : {false, true}) {
        SCOPED_TRACE(madeFirst ? "after a working table" : "first of the run");
        // The calls of the chart's mark.
        long calls = 0;
        {
            RunGuard g(session);
            xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
            ASSERT_TRUE(pla);
            ASSERT_TRUE(!madeFirst || g.createWorking(diar));
            xbase::os::failCall(xbase::os::FaultAll, 0, 0);
            ASSERT_TRUE(g.willChange(*pla));
            calls = xbase::os::faultCalls();
            xbase::os::stopFailing();
        }
        long refused = 0;
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
            RunGuard g(session);
            xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
            ASSERT_TRUE(pla);
            if (madeFirst) {
                xbase::Table* dia = g.createWorking(diar);
                ASSERT_TRUE(dia);
                dia->append();
                dia->setStr("LANCAM", "000001");
                dia->commit();
            }
            xbase::os::failCall(xbase::os::FaultAll, n, n % 2 ? ENOSPC : EIO);
            const bool marked = g.willChange(*pla);
            xbase::os::stopFailing();
            if (marked)
                continue;  // a call the record could do without (a rename done again)
            ++refused;
            // The refusal gives the reason of the call that failed.
            EXPECT_EQ(g.unrecordedError(), n % 2 ? ENOSPC : EIO);
            EXPECT_EQ(test::leftovers(dir.path()), "");
            EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
            EXPECT_EQ(g.createWorking(DIAR("04", "24")), nullptr);
            EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
        }
        EXPECT_GE(refused, calls - 1);
    }
}

// What a finished run could not remove (a copy whose erasure failed) goes at the next open
// of a table of its folder, and so does the record a run killed as it made it left (its
// header written, not yet named). Nothing is told: nothing was put back.
TEST_F(EngineRunGuard, WhatAFinishedRunLeftGoesAtTheNextOpen)
{
    const test::Files start = test::snapshot(dir.path());
    const auto commitFailingErasure = [&](long n) {
        EXPECT_TRUE(test::layFiles(dir.path(), start));
        RunGuard g(session);
        run(g);
        xbase::os::failCall(xbase::os::FaultUnlink, n, EIO);
        EXPECT_TRUE(g.commit());
        const long calls = xbase::os::faultCalls();
        xbase::os::stopFailing();
        return calls;
    };
    const long erasures = commitFailingErasure(0);
    ASSERT_GE(erasures, 3);  // the record, then each copy
    const auto notices = std::make_shared<RecordingNotices>();
    guardTables(notices);
    const auto openChart = [&] {
        EXPECT_TRUE(xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Shared).table);
    };
    bool left = false;
    for (long n = 1; n <= erasures; ++n) {
        SCOPED_TRACE("erasure " + std::to_string(n) + " of " + std::to_string(erasures) + " fails");
        commitFailingErasure(n);
        left = left || test::leftovers(dir.path()) != "";
        openChart();
        EXPECT_EQ(test::leftovers(dir.path()), "");
    }
    EXPECT_TRUE(left);
    {
        QFile made(dir.path() + "/EMP01/.pemk-recovery-0000000000000001-1-0.0");
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("PEMK-RECOVERY 1 #00000000\n");
    }
    openChart();
    EXPECT_EQ(test::leftovers(dir.path()), "");
    xbase::setTableGate(nullptr);
    EXPECT_EQ(notices->lines().join('\n').toStdString(), "");
}

// A run put back whose record then cannot be erased (an I/O error, a station holding it
// open on a share that refuses to erase an open file): the record is not put back a second
// time over what was written since, and goes at the next opening without a word.
TEST_F(EngineRunGuard, ARunPutBackWhoseRecordCannotBeErasedIsNotPutBackAgain)
{
    const QDir company(dir.path() + QStringLiteral("/EMP01"));
    for (const int error : {EBUSY, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        {
            RunGuard g(session);
            xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
            ASSERT_TRUE(pla);
            ASSERT_TRUE(g.lockFile(*pla));
            ASSERT_TRUE(g.willChange(*pla));
            pla->goTop();
            pla->setScaled("P03DE", 999);
            pla->commit();
            xbase::os::failCallsFrom(xbase::os::FaultUnlink, 1, error);
            g.rollback();
            xbase::os::stopFailing();
        }
        xbase::Table::closeAll();
        const int64_t putBack = chartDebits();
        ASSERT_FALSE(company.entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden).isEmpty());
        {
            auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
            ASSERT_TRUE(t);
            t->goTop();
            t->setScaled("P03DE", putBack + 7);
            t->commit();
        }
        xbase::Table::closeAll();
        RecordingNotices notices;
        EXPECT_TRUE(putBackInterrupted(session, notices));
        EXPECT_TRUE(notices.lines().isEmpty()) << notices.lines().join('\n').toStdString();
        EXPECT_EQ(chartDebits(), putBack + 7);
        EXPECT_TRUE(company.entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden).isEmpty());
        xbase::Table::closeAll();
    }
}

// The same for the record of a run that died, put back at an opening whose erasure of it
// fails (the dead run's record made here as a copy of a live one, taken with its copies once
// they are flushed).
TEST_F(EngineRunGuard, ADeadRunPutBackWhoseRecordCannotBeErasedIsNotPutBackAgain)
{
    const QString company = dir.path() + QStringLiteral("/EMP01/");
    const QString dead = QStringLiteral(".pemk-recovery-0000000000000001-1-0");
    Recovery::checkpoint() = [&](const char* moment) {
        if (std::string(moment) != "recorded")
            return;
        for (const QString& name : QDir(company).entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden)) {
            const int dot = name.indexOf(QLatin1Char('.'), 1);
            ASSERT_TRUE(QFile::copy(company + name, company + dead + (dot < 0 ? QString() : name.mid(dot))));
        }
    };
    {
        RunGuard g(session);
        xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
        ASSERT_TRUE(pla);
        ASSERT_TRUE(g.lockFile(*pla));
        ASSERT_TRUE(g.willChange(*pla));
        Recovery::checkpoint() = nullptr;
        pla->goTop();
        pla->setScaled("P03DE", 999);
        pla->commit();
        ASSERT_TRUE(g.commit());
    }
    xbase::Table::closeAll();
    ASSERT_TRUE(QFile::exists(company + dead));
    {
        RecordingNotices notices;
        xbase::os::failCallsFrom(xbase::os::FaultUnlink, 1, EBUSY);
        EXPECT_TRUE(putBackInterrupted(session, notices));
        xbase::os::stopFailing();
        EXPECT_EQ(notices.lines().size(), 1);
    }
    xbase::Table::closeAll();
    EXPECT_EQ(chartDebits(), 100);
    ASSERT_TRUE(QFile::exists(company + dead));
    {
        auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        t->goTop();
        t->setScaled("P03DE", 107);
        t->commit();
    }
    xbase::Table::closeAll();
    RecordingNotices notices;
    EXPECT_TRUE(putBackInterrupted(session, notices));
    EXPECT_TRUE(notices.lines().isEmpty()) << notices.lines().join('\n').toStdString();
    EXPECT_EQ(chartDebits(), 107);
    EXPECT_TRUE(QDir(company).entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Every flush of a folder fails while it lives (the flushes of files go on).
struct FolderFlushesFail {
    FolderFlushesFail() { xbase::os::watchCalls(&refuse); }
    ~FolderFlushesFail()
    {
        xbase::os::watchCalls(nullptr);
        xbase::os::stopFailing();
    }
    static void refuse(const xbase::os::Call& call)
    {
        if (call.kind == xbase::os::FaultFlush && call.fd < 0)
            xbase::os::failCall(xbase::os::FaultFlush, 1, EIO);
    }
};

// A put-back whose erasures could not be flushed to the disk is not done: its record stays
// without the mark of a finished run, so that the next opening does it again, also where a
// power cut brought back a file whose erasure was never flushed.
TEST_F(EngineRunGuard, APutBackWhoseFolderCannotBeFlushedIsDoneAgainAtTheNextOpening)
{
    const std::string made = session.tablePath(DIAR("03", "24"));
    const auto lay = [&] {
        QFile f(QString::fromStdString(made));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("made by the run");
    };
    {
        std::optional<FolderFlushesFail> failing;  // outlives the record's own second try
        Recovery rec(session.companyPath().toStdString());
        ASSERT_TRUE(rec.willChange(session.tablePath(PLANO())));
        ASSERT_TRUE(rec.willCreate(made));
        lay();
        {
            auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
            ASSERT_TRUE(t);
            t->goTop();
            t->setScaled("P03DE", 999);
            t->commit();
        }
        xbase::Table::closeAll();
        failing.emplace();
        EXPECT_FALSE(rec.restore());
    }
    EXPECT_FALSE(xbase::fileExists(made));
    lay();  // its erasure lost with the folder that was never flushed
    RecordingNotices notices;
    EXPECT_TRUE(putBackInterrupted(session, notices));
    EXPECT_EQ(notices.notices.size(), 1u) << notices.lines().join('\n').toStdString();
    EXPECT_FALSE(xbase::fileExists(made));
    EXPECT_EQ(chartDebits(), 100);
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/EMP01"))
                    .entryList({QStringLiteral(".pemk-recovery-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(EngineRunGuard, ATableHeldExclusivelyElsewhereIsRefused)
{
    auto held = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
    ASSERT_TRUE(held);
    RunGuard g(session);
    EXPECT_EQ(g.open(PLANO(), xbase::OpenMode::Shared), nullptr);
}

// An index that lacks a tag the schema names (cut short, or another table's) is damaged:
// the run's open makes it anew, or is refused while another open keeps that from happening.
TEST_F(EngineRunGuard, AnIndexLackingATagOfTheSchemaIsMadeAnew)
{
    const std::string plano = session.tablePath(PLANO());
    {
        auto t = xbase::Table::open(plano, xbase::OpenMode::Exclusive).table;
        t->dropIndex();
        t->createTags({{"plano1", "P_NOME"}});
    }
    {
        auto elsewhere = xbase::Table::open(plano, xbase::OpenMode::Shared).table;
        ASSERT_TRUE(elsewhere);
        RunGuard g(session);
        EXPECT_EQ(g.open(PLANO(), xbase::OpenMode::Shared), nullptr);
    }
    RunGuard g(session);
    xbase::Table* t = g.open(PLANO(), xbase::OpenMode::Shared);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tagCount(), int(PLANO().tags.size()));
    EXPECT_TRUE(t->setOrder(std::string_view("plano2")));
    EXPECT_EQ(t->recCount(), 1u);
}

// The program never erases or renames a file it holds open itself: on a share whose server
// refuses that, a run that commits, one put back, and their records leave nothing refused
// behind them (this process holds every file here, so any refusal is one of its own).
TEST_F(EngineRunGuard, NoFileHeldOpenHereIsErasedOrRenamed)
{
    const test::Files before = test::snapshot(dir.path());
    test::ShareRules share;
    const long refusedBefore = xbase::os::shareRefusals();
    {
        RunGuard g(session);
        run(g);
    }
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    {
        RunGuard g(session);
        run(g);
        EXPECT_TRUE(g.commit());
    }
    EXPECT_EQ(chartDebits(), 150);
    EXPECT_EQ(test::leftovers(dir.path()), "");
    EXPECT_EQ(xbase::os::shareRefusals() - refusedBefore, 0);
}

TEST(EngineNotices, RecorderKeepsMessagesQuestionsAndAnswers)
{
    RecordingNotices n;
    n.answers = {true};
    n.refuse(QStringLiteral("O mês não foi digitado!!."), QStringLiteral("Informação"));
    EXPECT_TRUE(n.yesNo(QStringLiteral("Continua?"), QStringLiteral("Atenção")));
    EXPECT_FALSE(n.yesNo(QStringLiteral("De novo?"), QStringLiteral("Atenção")));
    n.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
    EXPECT_EQ(n.lines(), (QStringList{QStringLiteral("tone info \"Informação\" \"O mês não foi digitado!!.\""),
                                      QStringLiteral("question \"Atenção\" \"Continua?\""),
                                      QStringLiteral("question \"Atenção\" \"De novo?\""),
                                      QStringLiteral("stop \"Atenção\" \"Registro em Uso Na Rede\"")}));
    RecordingProgress p;
    p.phase(QStringLiteral("Gerando Saldos do Plano"), QStringLiteral("Preparando..."), [&] {
        p.setTotal(3);
        p.setPosition(2);
        p.setText(QStringLiteral("Aguarde Gerando Saldos.."));
    });
    EXPECT_EQ(p.lines, (QStringList{QStringLiteral("phase Gerando Saldos do Plano"), QStringLiteral("text Preparando..."),
                                    QStringLiteral("text Aguarde Gerando Saldos..")}));
    EXPECT_EQ(p.total(), 3);
    EXPECT_EQ(p.position(), 2);
}
