// Keying beside a guarded run that a second process keeps and then dies (SIGKILL at moments
// after its recovery copies exist): the posting, the entry import (IMPOR0011) and the index
// rebuild of the month's entry file. This process is the other station, with its tables
// guarded as the program guards them: it tries to key while the run is alive, keys again
// after the kill, and then posts the month. Every entry it was told was saved is in the
// month's entry file and in its journal; an entry not saved was refused with a message.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "engine/posting.h"
#include "engine/tablegate.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/importrecords.h"
#include "support/killplan.h"
#include "support/runbooks.h"
#include "support/testsupport.h"
#include "xbase/table.h"
#include "xbase/tablegate.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>

using namespace pemk;
using namespace pemk::bookkeeping;

namespace {

constexpr int kAccounts = 40;
constexpr int kEntries = 60;
const QString kPutBack = QStringLiteral(
    "alert \"Atenção\" \"A última operação foi interrompida; os arquivos foram restaurados ao estado anterior.\"");

class KeyingAfterInterruption : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        core::App::get().VNUMREMP = QStringLiteral("01");
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
        test::makeRunBooks(session, kAccounts, kEntries);
        test::makeTableIn(session, engine::PLANOREF());
        test::makeTableIn(session, engine::PLANOECF());
        xbase::Table::closeAll();
        // The file the import reads: a few lines of 03/2024 on accounts of the chart.
        QByteArray imp;
        for (int i = 0; i < 8; ++i)
            imp += test::importRecord("2024", "03", "12", "000101", "000102", "15.00", "IMPORTADO");
        QFile f(dir.file("imp.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(imp);
        f.close();
        books = test::snapshot(dir.path());
        // This process is a station of the program: its tables are guarded as the program's.
        engine::guardTables(std::make_shared<core::ScreenNotices>());
    }
    void TearDown() override
    {
        xbase::setTableGate(nullptr);
        CompanyRoot::TearDown();
    }

    // The station keys `count` entries on the entry screen's tables, each with the
    // complement `tag` + its number: those it was told were saved go into `saved`; the
    // screen's messages are returned.
    std::vector<QString> key(const QString& tag, int count, std::set<QString>& saved)
    {
        kit::ScriptBackend sb;
        bool refused = false;
        {
            kit::ScopedBackend use(sb);
            EntryTables t = entryTablesFor(engine::Period(3, 24), core::App::get());
            // Beside a rebuild of the month's index the check's alert ends the program.
            EntryOpen opened = EntryOpen::Refused;
            try {
                opened = openEntryTables(t);
            } catch (const core::ProgramExit&) {
            }
            if (opened == EntryOpen::Opened) {
                for (int i = 0; i < count; ++i) {
                    engine::EntryLine line;
                    line.number = QStringLiteral("000900");
                    line.date = "20240315";
                    line.debit = QStringLiteral("000103");
                    line.credit = QStringLiteral("000104");
                    line.debitAmount = line.creditAmount = base::Money::fromCents(1234);
                    line.histor = QStringLiteral("001");
                    line.complement = tag + QString::number(i);
                    // A refused append is told by the entry dialog as "Registro em Uso Na Rede".
                    if (engine::EntryBook(*t.lote).add(line))
                        saved.insert(line.complement);
                    else
                        refused = true;
                }
            }
            core::CLOSEALL();
        }
        std::vector<QString> messages;
        for (const kit::Record& r : sb.messages())
            messages.push_back(r.toLine());
        if (refused)
            messages.push_back(QStringLiteral("stop \"Atenção\" \"Registro em Uso Na Rede\""));
        return messages;
    }

    // The complements of the live lines of a table of 03/24.
    static std::set<QString> complements(const core::TableDef& def)
    {
        std::set<QString> out;
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        for (t->goTop(); !t->eof(); t->skip())
            out.insert(core::fieldText(*t, "COMPLE"));
        return out;
    }

    engine::Session session;
    test::Files books;
};

TEST_F(KeyingAfterInterruption, EveryEntryToldSavedIsPosted)
{
    struct Run {
        QString helper;
        QStringList args;
    };
    const std::vector<Run> runs = {
        {QStringLiteral("engine_killable"), {QStringLiteral("post"), dir.path()}},
        {QStringLiteral("exchange_killable"), {QStringLiteral("import"), dir.path(), QStringLiteral("01")}},
        {QStringLiteral("engine_killable"), {QStringLiteral("rebuild"), dir.path()}},
    };
    for (const Run& run : runs) {
        ASSERT_TRUE(test::layFiles(dir.path(), books));
        const test::KillPlan plan = test::planKills(run.helper, run.args);
        ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
        ASSERT_FALSE(plan.recorded.empty()) << plan.output.toStdString();
        // After the first copy exists: at it, at the last one, at a step half-way from there
        // to the end, and at the last step that still has the run's record (once it is removed
        // the run is over: NothingOfAFinishedRunStaysAfterTheNextOpening).
        long last = plan.count;
        for (const auto& [k, name] : plan.moments)
            if (name == "removed")
                last = k - 1;
        const long first = plan.recorded.front();
        const std::set<long> stops{first, plan.recorded.back(), first + (last - first) / 2, last};
        for (long k : stops) {
            SCOPED_TRACE(run.args.front().toStdString() + " killed at step " + std::to_string(k) + " of "
                         + std::to_string(plan.count));
            ASSERT_TRUE(test::layFiles(dir.path(), books));
            std::set<QString> saved;
            {
                QStringList args = run.args;
                args << QString::number(k);
                test::HelperProcess station(run.helper, args);
                ASSERT_TRUE(station.started());
                ASSERT_EQ(station.line(), "PAUSED");
                // Beside the run: either refused with a message, or kept whatever comes.
                const std::vector<QString> beside = key(QStringLiteral("BESIDE "), 2, saved);
                if (saved.size() < 2) {
                    EXPECT_FALSE(beside.empty()) << "refused without a word";
                }
                station.kill();
                station.finish(10000);
            }
            // After the kill: the run is put back first, said so, and the entries go in.
            const std::vector<QString> after = key(QStringLiteral("AFTER "), 3, saved);
            EXPECT_EQ(after, std::vector<QString>{kPutBack});
            EXPECT_EQ(saved.count(QStringLiteral("AFTER 2")), 1u);

            engine::NoProgress progress;
            engine::RecordingNotices notices;
            EXPECT_EQ(engine::postMonth(session, engine::Period(3, 24), progress, notices),
                      engine::PostingOutcome::Posted)
                << notices.lines().join('\n').toStdString();
            xbase::Table::closeAll();
            const std::set<QString> keyed = complements(core::LOTE("03", "24"));
            const std::set<QString> posted = complements(core::DIAR("03", "24"));
            for (const QString& c : saved) {
                EXPECT_EQ(keyed.count(c), 1u) << "not in the month: " << c.toStdString();
                EXPECT_EQ(posted.count(c), 1u) << "not in the journal: " << c.toStdString();
            }
            xbase::Table::closeAll();
        }
    }
}

// A run killed once it was over (its record removed, its copies not yet: the posting, the
// entry import): the next open of a table of its folder removes the copies without a word,
// and the books are those of the finished run.
TEST_F(KeyingAfterInterruption, NothingOfAFinishedRunStaysAfterTheNextOpening)
{
    const std::vector<std::pair<QString, QStringList>> runs = {
        {QStringLiteral("engine_killable"), {QStringLiteral("post"), dir.path()}},
        {QStringLiteral("exchange_killable"), {QStringLiteral("import"), dir.path(), QStringLiteral("01")}},
    };
    for (const auto& [helper, args] : runs) {
        SCOPED_TRACE(args.front().toStdString());
        ASSERT_TRUE(test::layFiles(dir.path(), books));
        const test::KillPlan plan = test::planKills(helper, args);
        ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
        const test::Files done = test::snapshot(dir.path());
        long removed = 0;  // the run's own record, the last one removed
        for (const auto& [k, name] : plan.moments)
            if (name == "removed")
                removed = k;
        ASSERT_GT(removed, 0) << plan.output.toStdString();
        ASSERT_TRUE(test::layFiles(dir.path(), books));
        ASSERT_TRUE(test::killAtStep(helper, args, removed));
        ASSERT_NE(test::leftovers(dir.path()), "");
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend use(sb);
            EXPECT_TRUE(xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table);
        }
        EXPECT_TRUE(sb.messages().empty()) << sb.messages().front().toLine().toStdString();
        EXPECT_EQ(test::leftovers(dir.path()), "");
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), done), "");
    }
}

// A station that had the chart open before a posting began (as the chart's screens keep it)
// changes an account after the posting died: its change is made only after the posting is
// put back, and the next posting keeps it.
TEST_F(KeyingAfterInterruption, AChangeThroughATableOpenBeforeTheRunOutlivesItsPutBack)
{
    const test::KillPlan plan = test::planKills(QStringLiteral("engine_killable"), {QStringLiteral("post"), dir.path()});
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_FALSE(plan.recorded.empty());
    ASSERT_TRUE(test::layFiles(dir.path(), books));
    auto chart = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
    ASSERT_TRUE(chart);
    {
        test::HelperProcess station(QStringLiteral("engine_killable"),
                                    {QStringLiteral("post"), dir.path(), QString::number(plan.recorded.back())});
        ASSERT_TRUE(station.started());
        ASSERT_EQ(station.line(), "PAUSED");
        chart->goTop();
        EXPECT_FALSE(chart->lockRecord(0)) << "a chart record changed under a live posting";
        station.kill();
        station.finish(10000);
    }
    kit::ScriptBackend sb;
    {
        kit::ScopedBackend use(sb);
        chart->goTop();
        ASSERT_TRUE(chart->lockRecord(0));
        chart->setStr("P_NOME", "CHANGED AFTER THE KILL");
        chart->commit();
        chart->unlock();
    }
    EXPECT_EQ(sb.messages().size(), 1u);
    chart.reset();

    engine::NoProgress progress;
    engine::RecordingNotices notices;
    EXPECT_EQ(engine::postMonth(session, engine::Period(3, 24), progress, notices), engine::PostingOutcome::Posted)
        << notices.lines().join('\n').toStdString();
    xbase::Table::closeAll();
    auto after = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
    after->goTop();
    EXPECT_EQ(core::fieldText(*after, "P_NOME"), QStringLiteral("CHANGED AFTER THE KILL"));
}

} // namespace
