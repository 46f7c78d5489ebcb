// The structure repair killed half-way (SIGKILL from this process, at the recovery's
// moments and at steps spread over the move, the remaking and the refill): the next run
// puts the company's files back as they were, byte for byte, or finds the repair done;
// run again, it gives the books of a clean repair and leaves no work file.
#include "core/app.h"
#include "core/creators.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/killplan.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;

namespace {

class InterruptedRepair : public test::CompanyRoot {
protected:
    InterruptedRepair() { makeCompanyFolder = false; }
    void SetUp() override
    {
        CompanyRoot::SetUp();
        App::get().VNUMREMP = QStringLiteral("01");
    }
    static std::vector<kit::Record> checkCompanyTables()
    {
        kit::ScriptBackend b;
        {
            kit::ScopedBackend scope(b);
            CRIADBFF();
        }
        CLOSEALL();
        return b.messages();
    }
    // The checked company's DADOSENC made again with its first field named otherwise, for
    // the check to repair; its path.
    static std::string tableOfAnOtherStructure()
    {
        checkCompanyTables();
        const std::string path = tablePath(DADOSENC());
        xbase::Table::erase(path);
        xbase::FieldList old = DADOSENC().fields;
        old.front().name = "OUTRO";
        xbase::Table::create(path, old);
        CLOSEALL();
        return path;
    }
};

TEST_F(InterruptedRepair, StructureRepairKilledAnywhereIsPutBackOrDone)
{
    checkCompanyTables();
    // A chart of an older field list (its last field missing) with 3,000 accounts, one of
    // them deleted, and its index.
    const std::string path = tablePath(PLANO());
    xbase::Table::erase(path);
    xbase::FieldList old = PLANO().fields;
    old.pop_back();
    xbase::Table::create(path, old);
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const auto& tag : PLANO().tags)
            t->createTag(tag.name, tag.expr);
        std::string numeric;
        for (const auto& f : old)
            if (f.type == 'N' && numeric.empty())
                numeric = f.name;
        for (int i = 0; i < 3000; ++i) {
            char code[8], cta[16];
            std::snprintf(code, sizeof code, "%06d", 100 + i);
            std::snprintf(cta, sizeof cta, "1.1.%04d", i);
            ASSERT_TRUE(t->append());
            t->setStr("P_CODIGO", code);
            t->setStr("P_CODCTA", cta);
            t->setStr("P_NOME", "CONTA " + std::to_string(i));
            t->setScaled(numeric, 100 * i);
            t->commit();
        }
        t->goTo(17);
        t->deleteRecord();
        t->commit();
    }
    CLOSEALL();
    const QString root = dir.path();
    const test::Files before = test::snapshot(root);

    // A clean repair: the chart in the field list of today, its accounts kept.
    EXPECT_TRUE(checkCompanyTables().empty());
    {
        auto t = USE(path, false);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->fieldCount(), int(PLANO().fields.size()));
        EXPECT_GE(t->recCount(), 2999u);
    }
    CLOSEALL();
    const test::Files after = test::snapshot(root);
    ASSERT_NE(test::differing(before, after), "");

    ASSERT_TRUE(test::layFiles(root, before));
    const QStringList args{QStringLiteral("structure"), root};
    const test::KillPlan plan = test::planKills(QStringLiteral("registers_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_GE(plan.count, 3000);
    ASSERT_FALSE(plan.recorded.empty());
    ASSERT_EQ(test::differing(test::snapshot(root), after), "") << "the helper's repair differs from a clean one";

    const std::string company = QFile::encodeName(App::get().companyPath()).toStdString();
    for (long k : plan.stops) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
        ASSERT_TRUE(test::layFiles(root, before));
        ASSERT_TRUE(test::killAtStep(QStringLiteral("registers_killable"), args, k));
        engine::RecordingNotices notices;
        ASSERT_TRUE(engine::putBackInterrupted(company, notices));
        ASSERT_LE(notices.notices.size(), 1u);
        const test::Files now = test::snapshot(root);
        ASSERT_TRUE(test::differing(now, before).empty() || test::differing(now, after).empty())
            << "differs from the books before in" << test::differing(now, before) << " and from a clean repair in"
            << test::differing(now, after);
        EXPECT_TRUE(checkCompanyTables().empty());
        EXPECT_EQ(test::differing(test::snapshot(root), after), "");
    }
}

// The run of the check itself puts back an interrupted repair before it looks at a table.
TEST_F(InterruptedRepair, TheCheckPutsBackAnInterruptedRepairFirst)
{
    const std::string path = tableOfAnOtherStructure();
    const QString root = dir.path();
    const test::Files before = test::snapshot(root);
    const QStringList args{QStringLiteral("structure"), root};
    // Killed with the table moved aside to ".ALT".
    const test::KillPlan plan = test::planKills(QStringLiteral("registers_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    const long movedStep = plan.stepOf("moved");
    ASSERT_GT(movedStep, 0) << plan.output.toStdString();
    ASSERT_TRUE(test::layFiles(root, before));
    ASSERT_TRUE(test::killAtStep(QStringLiteral("registers_killable"), args, movedStep));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    const auto msgs = checkCompanyTables();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, QStringLiteral("A última operação foi interrompida; os arquivos foram restaurados ao "
                                           "estado anterior."));
    auto t = USE(path, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fieldName(1), DADOSENC().fields.front().name);
}

// A table is moved aside for its repair only while the repair still holds it exclusively: a
// station that opens it at that moment is told it is in use, never handed the file that the
// refill then leaves behind.
TEST_F(InterruptedRepair, TheTableIsMovedAsideOnlyWhileHeld)
{
    const std::string path = tableOfAnOtherStructure();
    std::string answer;
    engine::Recovery::checkpoint() = [&](const char* moment) {
        if (std::string(moment) != "aside")
            return;
        test::HelperProcess station("xbase_locker", {QString::fromStdString(path), QStringLiteral("shared")});
        answer = station.line();
        station.release();
    };
    const auto msgs = checkCompanyTables();
    engine::Recovery::checkpoint() = {};
    EXPECT_EQ(answer, "inuse");
    EXPECT_TRUE(msgs.empty());
    auto t = USE(path, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fieldName(1), DADOSENC().fields.front().name);
}

} // namespace
