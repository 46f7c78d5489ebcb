// The undo of a month's posting against real company tables, run headless.
#include "bookkeeping/postundo.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/postundo.h"
#include "kit/scripted.h"
#include "support/postingfixture.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace pemk;

namespace {

class PostUndo : public test::PostingRoot {
protected:
    // Runs the base setup first, then creates the history, control and chart tables that
    // postedMonth fills.
    void SetUp() override
    {
        PostingRoot::SetUp();
        make(core::HISTOR());
        make(core::CONTROLE());
        make(core::PLANO());
    }

    // A posted month mm/24 after a posted month prev: chart with the month's figures,
    // entry file with one balanced entry (or an unbalanced one), journal of two lines.
    void postedMonth(const char* prev, const char* mm, bool balanced = true)
    {
        // Both tables of the previous month exist, so the checks that it was keyed and posted pass
        // unless a case erases one of them.
        make(core::LOTE(prev, "24"));
        make(core::DIAR(prev, "24"));
        const std::string p = std::string("P") + mm;
        // This is the field the month's closing balance carries into, for example P04SI for March.
        // December carries into P01SI, which the December test expects the undo to leave alone.
        const std::string next = mm == std::string("12") ? "P01SI" : std::string("P") + nextOf(mm) + "SI";
        {
            auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
            const char* codes[] = {"000001", "000002", "000003"};
            // Creates three analytic accounts, 000001 to 000003. Account i gets opening
            // 1000*(i+1), debits 100, credits 50 and closing 1000*(i+1)+50, so the first reads
            // 1000, 100, 50, 1050 and carries 1050 forward, matching untouched03.
            for (int i = 0; i < 3; ++i) {
                t->append();
                t->setStr("P_CODIGO", codes[i]);
                t->setStr("P_CODCTA", std::string("1.1.0") + char('1' + i));
                t->setStr("P_GRAU", "4");
                t->setScaled(p + "SI", 1000 * (i + 1));
                t->setScaled(p + "DE", 100);
                t->setScaled(p + "CR", 50);
                t->setScaled(p + "SF", 1000 * (i + 1) + 50);
                t->setScaled(next, 1000 * (i + 1) + 50);
                t->commit();
            }
        }
        {
            auto t = xbase::Table::open(make(core::LOTE(mm, "24")), xbase::OpenMode::Exclusive).table;
            t->append();
            t->setStr("LANCAM", "000001");
            t->setDate("DATALA", std::string("2024") + mm + "01");
            t->setStr("CONTAD", "000001");
            t->setStr("CONTAC", "000002");
            t->setScaled("VALORD", 100);
            // With balanced false the entry is 100 against 90, which leaves its day unbalanced.
            t->setScaled("VALORC", balanced ? 100 : 90);
            t->commit();
        }
        // Writes two journal lines for entry 000001, one per account. liveJournalLines expects 2
        // wherever the undo must leave the month posted.
        auto d = xbase::Table::open(make(core::DIAR(mm, "24")), xbase::OpenMode::Exclusive).table;
        for (const char* acc : {"000001", "000002"}) {
            d->append();
            d->setStr("LANCAM", "000001");
            d->setStr("CONTAS", acc);
            d->commit();
        }
    }

    static std::string nextOf(const char* mm)
    {
        // Wraps December to January: 12 % 12 + 1 is 1, giving "01", while 3 gives "04".
        const int m = std::stoi(mm) % 12 + 1;
        return (m < 10 ? "0" : "") + std::to_string(m);
    }

    // Counts the records not marked deleted, so lines that were deleted but are still in the file
    // count as gone.
    int liveJournalLines(const char* mm)
    {
        auto t = xbase::Table::open(core::tablePath(core::DIAR(mm, "24")), xbase::OpenMode::Shared).table;
        int n = 0;
        for (t->goTop(); !t->eof(); t->skip())
            n += t->isDeleted() ? 0 : 1;
        return n;
    }

    // Queues the answers before the backend is installed and the routine runs. The month and year
    // go into the selection dialog, then, when dayCheck is set, Sai&r closes the screen listing
    // days with differences. Refusals that come before that screen pass false so no step is left
    // pending.
    void undo(kit::ScriptBackend& sb, const char* mm, bool dayCheck = true)
    {
        sb.type("Mês", mm).type("Ano", "24").press("&Ok");
        if (dayCheck)
            sb.press("Sai&r");
        kit::ScopedBackend use(sb);
        bookkeeping::RESTAU1();
    }

    // These are the chart rows exactly as postedMonth("02", "03") writes them, read with P04SI as
    // the last column. Tests that expect no change compare against these.
    const std::vector<std::string> untouched03{"000001 1000 100 50 1050 1050", "000002 2000 100 50 2050 2050",
                                               "000003 3000 100 50 3050 3050"};
};

// Each case rebuilds the same posted March, so every check compares against untouched03.
TEST_F(PostUndo, ErasesTheJournalAndZeroesTheMonth)
{
    postedMonth("02", "03");
    kit::ScriptBackend sb;
    undo(sb, "03");
    // No scripted step is left over, so each queued answer was consumed by a dialog.
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{"info \"Informação\" \"Mês restaurado com sucesso\""}));
    EXPECT_EQ(lines(sb.records(), "dialog"),
              (std::vector<QString>{"dialog \"Selecionar Mês/Ano\" \"\"",
                                    "dialog \"LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): \" \"\"",
                                    "dialog \"Restaurando Lançamentos\" \"\"", "dialog \"Restaurando Saldos\" \"\""}));
    // Both the journal file and its index file are removed, while the entry file is kept, as the
    // last check shows.
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    EXPECT_FALSE(xbase::fileExists(core::indexPath(core::DIAR("03", "24"))));
    // The opening balance stays; April's opening balance goes to zero.
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{"000001 1000 0 0 0 0", "000002 2000 0 0 0 0",
                                                              "000003 3000 0 0 0 0"}));
    EXPECT_TRUE(exists(core::LOTE("03", "24")));
}

TEST_F(PostUndo, DecemberLeavesJanuaryAndUnbalancedDaysDoNotStop)
{
    // The entry is 100 debit against 90 credit, yet the undo still completes without stopping on
    // the day difference.
    postedMonth("11", "12", false);
    kit::ScriptBackend sb;
    undo(sb, "12");
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{"info \"Informação\" \"Mês restaurado com sucesso\""}));
    EXPECT_FALSE(exists(core::DIAR("12", "24")));
    // December's debits, credits and closing balance go to zero, but the last column, January's
    // opening, keeps 1050, 2050 and 3050.
    EXPECT_EQ(chart("12", "P01SI"), (std::vector<std::string>{"000001 1000 0 0 0 1050", "000002 2000 0 0 0 2050",
                                                              "000003 3000 0 0 0 3050"}));
}

TEST_F(PostUndo, PeriodChainRefusalsChangeNothing)
{
    // Each case either erases one company file or creates an extra one, and names the single
    // message and tone expected.
    struct Case {
        const char* missing;
        const char* extra;
        const char* message;
        const char* tones;  // tone record, or "" for none
    };
    const Case cases[] = {
        {"", "PLANO24",
         "info \"Atenção\" \"Atenção o ano, já foi finalizado, se você deseja restaurar o mês é necessário restaurar o "
         "encerramento anual.\"",
         "tone \"\" \"1000/8\""},
        {"LOTE0224", "", "info \"Informação\" \"O mês anterior não foi digitado.\"", "tone \"\" \"1000/1 2000/1\""},
        {"DIAR0224", "", "info \"Informação\" \"O mês anterior não foi Gerado.\"", "tone \"\" \"1000/1 2000/1\""},
        {"", "DIAR0424", "info \"Informação\" \"O mês posterior já foi Gerado.\"", "tone \"\" \"1000/1 2000/1\""},
        {"DIAR0324", "", "info \"Informação\" \"O mês não foi Gerado.\"", "tone \"\" \"1000/1 2000/1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh company folder, so a file erased or made by an earlier
        // case cannot carry into the next.
        QDir(dir.path() + "/EMP01").removeRecursively();
        QDir(dir.path()).mkdir("EMP01");
        make(core::CONTROLE());
        make(core::PLANO());
        postedMonth("02", "03");
        if (*c.missing) {
            ASSERT_TRUE(xbase::Table::erase(core::tablePath(core::App::get().companyPath(), QString(c.missing) + ".DBF")));
        }
        // The tag PLANO24 makes a closed year's chart, which gets the longer tone 1000/8. Any
        // other extra is April's journal, meaning the next month is already posted.
        if (std::string(c.extra) == "PLANO24")
            make(core::PLANOyy("24"));
        else if (*c.extra)
            make(core::DIAR("04", "24"));
        kit::ScriptBackend sb;
        // dayCheck is false because each refusal comes before the screen listing unbalanced days.
        undo(sb, "03", false);
        EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{c.message}));
        EXPECT_EQ(lines(sb.records(), "tone"), (std::vector<QString>{c.tones}));
        EXPECT_EQ(chart("03", "P04SI"), untouched03);
        // When March's own journal was erased there is no file to count, so the line count is
        // skipped.
        if (std::string(c.missing) != "DIAR0324") {
            EXPECT_EQ(liveJournalLines("03"), 2);
        }
    }
}

TEST_F(PostUndo, LocksHeldElsewhereRefuseBeforeAnythingChanges)
{
    postedMonth("02", "03");
    const core::TableDef diar = core::DIAR("03", "24");
    // Another process opens each table shared and locks one record: record 2 of the journal, then
    // record 3 of the chart. The undo must stop with the two lock messages and leave everything as
    // posted.
    for (const auto& [def, how] : {std::pair{diar, QStringList{"shared", "record", "2"}},
                                   std::pair{core::PLANO(), QStringList{"shared", "record", "3"}}}) {
        SCOPED_TRACE(core::tablePath(def));
        test::HelperProcess other("xbase_locker", QStringList{QString::fromStdString(core::tablePath(def))} + how);
        // Waits until the helper reports it holds the lock; otherwise the undo could run first and
        // succeed.
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        undo(sb, "03");
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"stop \"Atenção\" \"Registro em Uso Na Rede\"",
                                        "info \"Informação\" \"Registro Bloqueado , Aguarde Liberação\""}));
        other.release();
        EXPECT_TRUE(exists(core::DIAR("03", "24")));
        EXPECT_EQ(liveJournalLines("03"), 2);
        EXPECT_EQ(chart("03", "P04SI"), untouched03);
    }
    // The journal held open exclusively elsewhere: the open is refused.
    {
        // An exclusive open by another process makes the undo's own open fail, which gives a
        // different single message.
        test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(diar)), "exclusive"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        undo(sb, "03");
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"info \"Informação\" \"Arquivo está em uso em modo exclusivo\""}));
        other.release();
    }
    // With no other holder left the undo goes through, showing that the refusals left nothing
    // locked or half done.
    kit::ScriptBackend sb;
    undo(sb, "03");
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
}

TEST_F(PostUndo, FailureHalfWayKeepsTheMonthPostedAsItWas)
{
    postedMonth("02", "03");
    // The second chart record fails: every journal line and chart field is put back.
    int count = 0;
    // Calls the engine directly with a silent progress sink, recorded notices and a counting hook.
    // With the two journal lines counted first, calls 3 and 4 fall on the first and second chart
    // records, so the throw lands on the second.
    engine::NoProgress progress;
    engine::RecordingNotices notices;
    // Unlike the screen path, the failure leaves undoPosting as the very exception the hook threw.
    EXPECT_THROW(engine::undoPosting(core::App::get().session(), engine::Period(3, 24), progress, notices, {},
                                     [&] {
                                         if (++count == 4)
                                             throw std::runtime_error("disk gone");
                                     }),
                 std::runtime_error);
    EXPECT_TRUE(exists(core::DIAR("03", "24")));
    EXPECT_EQ(liveJournalLines("03"), 2);
    EXPECT_EQ(chart("03", "P04SI"), untouched03);

    // A later undo through the screen succeeds, so the failed run left the month in a state that
    // can still be undone.
    kit::ScriptBackend again;
    undo(again, "03");
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
}

} // namespace

namespace {

TEST_F(PostUndo, MissingEntryFileIsRefusedWithAMessage)
{
    // A posted month whose entry file was deleted afterwards: refused, nothing changed.
    postedMonth("02", "03");
    // Only the entry file goes; the journal and chart stay as posted.
    ASSERT_TRUE(xbase::Table::erase(core::tablePath(core::LOTE("03", "24"))));
    kit::ScriptBackend sb;
    // The refusal comes before the day screen, so dayCheck is false.
    undo(sb, "03", false);
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{"info \"Informação\" \"Será necessário criar o arquivo de lançamentos\""}));
    EXPECT_TRUE(exists(core::DIAR("03", "24")));
    EXPECT_EQ(chart("03", "P04SI"), untouched03);
}

} // namespace
