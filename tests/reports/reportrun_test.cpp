// The chart a report of a closed year reads: the year's archive, its index rebuilt (packed
// and tagged anew), put back whole, byte for byte, when a file cannot be written half-way.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/monthrun.h"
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
    // The chart of a report of December 2023.
    static engine::ReportChart chart() { return engine::chartFor(core::App::get().session(), engine::Period(12, 23)); }
};

TEST_F(ArchiveIndex, RebuildPacksAndLeavesNoRecord)
{
    const engine::ReportChart books = chart();
    EXPECT_TRUE(books.closedYear);
    EXPECT_EQ(books.chart.file, core::PLANOyy("23").file);
    EXPECT_FALSE(books.closedControl);
    EXPECT_EQ(books.control.file, core::CONTROLE().file);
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
    chart();
    calls = xbase::os::faultCalls();
    ASSERT_GT(calls, 6);
    for (long n : {calls / 2, calls / 3, calls * 2 / 3}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(test::layFiles(company(), before));
        xbase::os::failCall(xbase::os::FaultWrite | xbase::os::FaultTruncate, n / 2, ENOSPC);
        EXPECT_NO_THROW(chart());
        xbase::os::stopFailing();
        EXPECT_EQ(test::differing(test::snapshot(company()), before), "");
    }
}

TEST_F(ArchiveIndex, AnOpenYearReadsTheCompanysOwnChart)
{
    const test::Files before = test::snapshot(company());
    const engine::ReportChart books = engine::chartFor(core::App::get().session(), engine::Period(3, 24));
    EXPECT_FALSE(books.closedYear);
    EXPECT_EQ(books.chart.file, core::PLANO().file);
    EXPECT_EQ(test::differing(test::snapshot(company()), before), "");
}

} // namespace
