// The index rebuild of a closed year's chart archive before a report: packed and tagged
// anew, and put back whole, byte for byte, when a file cannot be written half-way.
#include "reports/reportrun.h"

#include "core/schema.h"
#include "engine/records.h"
#include "support/filesnapshot.h"
#include "support/tablefixture.h"
#include "xbase/osfile.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

class ArchiveIndex : public test::TablesRoot {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        auto t = xbase::Table::open(make(core::PLANOyy("23")), xbase::OpenMode::Exclusive).table;
        engine::ChartRecord pla(*t);
        for (int i = 0; i < 300; ++i) {
            t->append();
            pla.setRaw(engine::Chart::P_CODIGO, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString());
            pla.setRaw(engine::Chart::P_CODCTA, "1.1." + std::to_string(1000 - i));
            t->commit();
            if (i % 3 == 0)
                t->deleteRecord();
        }
    }
    void TearDown() override
    {
        xbase::os::stopFailing();
        TablesRoot::TearDown();
    }
    QString company() const { return dir.path() + QStringLiteral("/EMP01"); }
};

TEST_F(ArchiveIndex, RebuildPacksAndLeavesNoRecord)
{
    reports::reindexArchive(core::PLANOyy("23"));
    auto t = xbase::Table::open(core::tablePath(core::PLANOyy("23")), xbase::OpenMode::Shared).table;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->recCount(), 200u);
    EXPECT_EQ(t->tagCount(), int(core::PLANOyy("23").tags.size()));
    EXPECT_TRUE(QDir(company()).entryList({QStringLiteral(".pemk-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ArchiveIndex, AWriteRefusedHalfWayPutsTheArchiveBack)
{
    const test::Files before = test::snapshot(company());
    long calls = 0;
    xbase::os::failCall(xbase::os::FaultAll, 0, 0);
    reports::reindexArchive(core::PLANOyy("23"));
    calls = xbase::os::faultCalls();
    ASSERT_GT(calls, 6);
    for (long n : {calls / 2, calls / 3, calls * 2 / 3}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(test::layFiles(company(), before));
        xbase::os::failCall(xbase::os::FaultWrite | xbase::os::FaultTruncate, n / 2, ENOSPC);
        EXPECT_NO_THROW(reports::reindexArchive(core::PLANOyy("23")));
        xbase::os::stopFailing();
        EXPECT_EQ(test::differing(test::snapshot(company()), before), "");
    }
}

} // namespace
