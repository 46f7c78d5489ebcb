// The cash book's period restore on tables made the way the cash book makes them,
// with a second process holding locks where the restore must give way.
#include "exchange/cashrestore.h"
#include "core/app.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "support/companytables.h"
#include "support/companyroot.h"
#include "support/scriptlog.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <chrono>

using namespace pemk;

namespace {

// The cash book's record layout; fill() builds both the book and its backup from it, so records
// can move between the two field for field.
const xbase::FieldList kCashFields{
    {"DATAMOV", 'D', 8, 0, 0}, {"TIPOMOV", 'C', 1, 0, 0},  {"VALORMO", 'N', 14, 2, 0},
    {"CODIHIS", 'C', 3, 0, 0}, {"HISTOR1", 'C', 40, 0, 0}, {"HISTOR2", 'C', 40, 0, 0},
    {"USUARIO", 'C', 10, 0, 0},
};

// One record for fill(); cents go through setScaled into the two-decimal VALORMO, and rows()
// prints them back unscaled, so 5000 reads as "5000".
struct Movement {
    const char* date;
    const char* kind;
    int64_t cents;
    const char* text2;
};

class CashRestore : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        test::makeRootAndCompanyTables();
        // The book starts with one record dated before any period the tests use and one whose
        // second text line carries the removal mark; each test checks whether that marked record
        // survives.
        caixa = fill("EMP01/livcaixa.dbf", {{"20240215", "E", 5000, ""}, {"20240301", "S", 100, "APAGUE QUANDO RESTAURAR"}});
        // The date tag is built under an exclusive open, and reset() closes the table so later
        // shared opens, and the restore itself, can reach it.
        auto t = xbase::Table::open(caixa, xbase::OpenMode::Exclusive).table;
        t->createTag("livcai1", "DTOS(DATAMOV)");
        t.reset();
        // An empty history table is enough for the restore to open; the third test erases it to
        // reach the "not found" path.
        xbase::Table::create(dir.str() + "/historic.dbf", {{"CODIHIS", 'C', 3, 0, 0}, {"DESCRIC", 'C', 40, 0, 0}});
        // Only the path is set: the backup exists only in tests that fill it, so the second test
        // can check that a missing backup is created empty.
        backup = dir.str() + "/EMP01/bkpcaixa.dbf";
    }

    std::string fill(const std::string& name, const std::vector<Movement>& rows)
    {
        const std::string path = dir.str() + "/" + name;
        // Every row gets the same history code and user; HISTOR1 is "mov " plus the date, which
        // rows() prints before the bar.
        xbase::Table::create(path, kCashFields);
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const Movement& m : rows) {
            t->append();
            t->setDate("DATAMOV", m.date);
            t->setStr("TIPOMOV", m.kind);
            t->setScaled("VALORMO", m.cents);
            t->setStr("CODIHIS", "010");
            t->setStr("HISTOR1", std::string("mov ") + m.date);
            t->setStr("HISTOR2", m.text2);
            t->setStr("USUARIO", "someone");
            t->commit();
        }
        return path;
    }

    // The live records of a table in file order: date, kind, amount, second text line.
    static std::vector<std::string> rows(const std::string& path)
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Shared).table;
        // Order 0 means file order rather than the date tag, so the backup's out-of-date-order
        // records show up exactly where they sit.
        t->setOrder(0);
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->date("DATAMOV") + " " + t->str("TIPOMOV") + " " + std::to_string(t->scaled("VALORMO")) +
                          " " + t->str("HISTOR1") + "|" + t->str("HISTOR2"));
        return out;
    }

    void restore(kit::ScriptBackend& sb)
    {
        // The scoped backend sends every dialog the restore opens to the script until this
        // function returns.
        kit::ScopedBackend use(sb);
        exchange::RESTPER1();
    }

    std::string caixa, backup;
};

TEST_F(CashRestore, MovesThePeriodBackAndRemovesTheMarkedLines)
{
    // Backup records are deliberately out of date order: 20240420 sits between 20240305 and
    // 20240310.
    fill("EMP01/bkpcaixa.dbf", {{"20240302", "E", 1000, ""},
                                {"20240305", "S", 250, ""},
                                {"20240420", "E", 9900, ""},
                                {"20240310", "E", 77, ""}});
    kit::ScriptBackend sb;
    // The period dialog opens already filled; the test only widens the end to 31/03 before
    // confirming.
    sb.expectValue("Período de", "02/03/2024").expectValue("Até", "10/03/2024");
    sb.type("Até", "31/03/2024").press("&Ok");
    restore(sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(test::shownMessages(sb).empty());
    // Restored records come after the book's own; the 20240301 record with the removal mark is
    // gone.
    EXPECT_EQ(rows(caixa), (std::vector<std::string>{"20240215 E 5000 mov 20240215|", "20240302 E 1000 mov 20240302|",
                                                      "20240305 S 250 mov 20240305|"}));
    // The visit stops at the first record beyond the period: the one after it stays.
    EXPECT_EQ(rows(backup), (std::vector<std::string>{"20240420 E 9900 mov 20240420|", "20240310 E 77 mov 20240310|"}));
}

TEST_F(CashRestore, AMissingBackupIsMadeEmptyAndOnlyTheMarkedLinesGo)
{
    kit::ScriptBackend sb;
    // With no backup file both dates must be typed, since there is no record to fill them from.
    sb.type("Período de", "01/03/2024").type("Até", "31/03/2024").press("&Ok");
    restore(sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(rows(backup).empty());
    EXPECT_EQ(rows(caixa), (std::vector<std::string>{"20240215 E 5000 mov 20240215|"}));
}

TEST_F(CashRestore, RefusesTablesThatAreAbsentOrHeldElsewhere)
{
    {
        // The helper runs in its own process and prints "ready" once it holds the lock, so the
        // restore only starts after the table is really taken.
        test::HelperProcess holder("xbase_locker", {QString::fromStdString(caixa), "exclusive"});
        ASSERT_EQ(holder.line(), "ready");
        kit::ScriptBackend sb;
        restore(sb);
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Informação: Arquivo está em uso em modo exclusivo"}));
        // The lock is dropped inside the block so the erase and the second restore below see a
        // free table.
        holder.release();
    }
    xbase::Table::erase(dir.str() + "/historic.dbf");
    kit::ScriptBackend sb;
    restore(sb);
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Informação: Arquivo não encontrado: historic.dbf"}));
    // Neither refusal creates the backup.
    EXPECT_FALSE(xbase::Table::exists(backup));
}

TEST_F(CashRestore, GivesWayToLocksAndKeepsTheMarkedLinesWhenTheBookIsHeld)
{
    // Both backup dates fall inside the period the dialog offers, so only the lock decides what
    // moves.
    fill("EMP01/bkpcaixa.dbf", {{"20240302", "E", 1000, ""}, {"20240303", "E", 2000, ""}});
    {
        // The first backup record is in use elsewhere: it is neither copied nor removed.
        test::HelperProcess holder("xbase_locker",
                                   {QString::fromStdString(backup), "shared", "record", "1"});
        ASSERT_EQ(holder.line(), "ready");
        kit::ScriptBackend sb;
        // answerOk dismisses the "record in use" warning so the restore can carry on with the next
        // record.
        sb.press("&Ok").answerOk();
        restore(sb);
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Registro em Uso Na Rede"}));
        holder.release();
    }
    // Record 1 stays in the backup and the 20240303 record moved to the book; the marked line was
    // still removed.
    EXPECT_EQ(rows(backup), (std::vector<std::string>{"20240302 E 1000 mov 20240302|"}));
    EXPECT_EQ(rows(caixa), (std::vector<std::string>{"20240215 E 5000 mov 20240215|", "20240303 E 2000 mov 20240303|"}));

    // The cash book held whole by another station: nothing copied, nothing removed.
    fill("EMP01/livcaixa.dbf", {{"20240215", "E", 5000, ""}, {"20240301", "S", 100, "APAGUE QUANDO RESTAURAR"}});
    // The append lock wait is shortened so the refusal comes after 200 ms instead of the usual
    // wait.
    xbase::Table::setAppendWait(std::chrono::milliseconds(200));
    {
        // A file lock held elsewhere stops the restore from appending to the book at all.
        test::HelperProcess holder("xbase_locker", {QString::fromStdString(caixa), "shared", "file"});
        ASSERT_EQ(holder.line(), "ready");
        kit::ScriptBackend sb;
        sb.press("&Ok");
        restore(sb);
        EXPECT_EQ(test::shownMessages(sb),
                  (std::vector<QString>{"Atenção: Livro caixa bloqueado na rede. Restauração interrompida."}));
        holder.release();
    }
    // The wait is set through Table rather than an open table, so it is put back before later
    // tests run.
    xbase::Table::setAppendWait(std::chrono::seconds(10));
    EXPECT_EQ(rows(backup), (std::vector<std::string>{"20240302 E 1000 mov 20240302|"}));
    EXPECT_EQ(rows(caixa), (std::vector<std::string>{"20240215 E 5000 mov 20240215|",
                                                      "20240301 S 100 mov 20240301|APAGUE QUANDO RESTAURAR"}));
}

} // namespace
