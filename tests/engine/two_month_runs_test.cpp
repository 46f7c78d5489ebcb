// Two stations running one month's posting, or its undo, at once: the second run (this
// process) meets the first (tests/helpers/engine_pausable.cpp, held still at a step) and
// ends with its own message, never through an error.
#include "engine/postundo.h"
#include "engine/posting.h"
#include "support/filesnapshot.h"
#include "support/killableruns.h"
#include "support/killplan.h"
#include "support/runbooks.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

class TwoMonthRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/root");
        QDir().mkpath(root + QStringLiteral("/EMP01"));
        session.root = root;
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
        test::makeRunBooks(session, 40, 60);
        xbase::Table::closeAll();
        keyed = test::snapshot(root);
    }
    void TearDown() override { xbase::Table::closeAll(); }

    // The first "recorded" moment of `run` (its first copy is in its record by then).
    long firstCopy(const std::string& run)
    {
        const test::KillPlan plan =
            test::planKills(QStringLiteral("engine_killable"), {QString::fromStdString(run), root});
        EXPECT_EQ(plan.outcome, 0) << plan.output.toStdString();
        EXPECT_FALSE(plan.recorded.empty());
        return plan.recorded.empty() ? 0 : plan.recorded.front();
    }

    // The helper's outcome and notices, to its end.
    static int outcomeOf(test::HelperProcess& other)
    {
        int outcome = -1;
        for (std::string line = other.line(); !line.empty(); line = other.line())
            if (line.rfind("OUTCOME ", 0) == 0)
                outcome = std::stoi(line.substr(8));
        return outcome;
    }

    bool journal() const { return xbase::Table::exists(session.tablePath(DIAR("03", "24"))); }

    test::TempDir dir;
    QString root;
    Session session;
    test::Files keyed;
};

TEST_F(TwoMonthRuns, APostingMetByAnotherSaysTheMonthIsBeingPosted)
{
    const long at = firstCopy("post");
    ASSERT_TRUE(test::layFiles(root, keyed));
    test::HelperProcess first(QStringLiteral("engine_pausable"), {QStringLiteral("post"), root, QString::number(at)});
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.line(), "PAUSED " + std::to_string(at));

    NoProgress progress;
    RecordingNotices notices;
    EXPECT_EQ(postMonth(session, Period(3, 24), progress, notices), PostingOutcome::PostedElsewhere);
    EXPECT_EQ(notices.lines(), QStringList{"info \"Informação\" \"O Mês está sendo gerado em outra estação , aguarde "
                                           "o término da geração\""});
    xbase::Table::closeAll();

    EXPECT_EQ(first.release(), 0);
    EXPECT_EQ(outcomeOf(first), int(PostingOutcome::Posted));
    EXPECT_TRUE(journal());
}

TEST_F(TwoMonthRuns, AnUndoMetByAnotherEndsWithItsMessage)
{
    {
        NoProgress progress;
        RecordingNotices notices;
        ASSERT_EQ(postMonth(session, Period(3, 24), progress, notices), PostingOutcome::Posted);
        xbase::Table::closeAll();
    }
    const test::Files posted = test::snapshot(root);
    const long at = firstCopy("undo");

    // The other undo holds the month's files: this one is refused with the lock's message.
    {
        ASSERT_TRUE(test::layFiles(root, posted));
        test::HelperProcess first(QStringLiteral("engine_pausable"), {QStringLiteral("undo"), root, QString::number(at)});
        ASSERT_TRUE(first.started());
        ASSERT_EQ(first.line(), "PAUSED " + std::to_string(at));
        NoProgress progress;
        RecordingNotices notices;
        EXPECT_EQ(undoPosting(session, Period(3, 24), progress, notices), UndoOutcome::Locked);
        EXPECT_EQ(notices.lines(), (QStringList{"stop \"Atenção\" \"Registro em Uso Na Rede\"",
                                                "info \"Informação\" \"Registro Bloqueado , Aguarde Liberação\""}));
        xbase::Table::closeAll();
        EXPECT_EQ(first.release(), 0);
        EXPECT_EQ(outcomeOf(first), int(UndoOutcome::Undone));
        EXPECT_FALSE(journal());
    }
    // The other undo ends between this one's checks and its opening of the journal: the
    // month is no longer posted, and this one says so.
    {
        ASSERT_TRUE(test::layFiles(root, posted));
        test::HelperProcess first(QStringLiteral("engine_pausable"), {QStringLiteral("undo"), root, QStringLiteral("0")});
        ASSERT_TRUE(first.started());
        ASSERT_EQ(first.line(), "PAUSED 0");
        int otherOutcome = -1, otherExit = -1;
        RunSteps steps;
        steps.dayCheck = [&](xbase::Table&) {
            otherExit = first.release();
            otherOutcome = outcomeOf(first);
            return false;
        };
        NoProgress progress;
        RecordingNotices notices;
        EXPECT_EQ(undoPosting(session, Period(3, 24), progress, notices, steps), UndoOutcome::NotPosted);
        EXPECT_EQ(notices.lines(), QStringList{"tone info \"Informação\" \"O mês não foi Gerado.\""});
        EXPECT_EQ(otherExit, 0);
        EXPECT_EQ(otherOutcome, int(UndoOutcome::Undone));
        EXPECT_FALSE(journal());
    }
}

} // namespace
