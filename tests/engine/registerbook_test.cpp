// The registers' writes to the data root's registers (code reservation, the accountants'
// fields) and the table repairs' writes (the refill from a ".ALT" copy, the first record).
#include "engine/chartbook.h"
#include "engine/registerbook.h"
#include "engine/tablerepair.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

// One test shortens the table-wide append wait. TearDown puts it back to 10000 ms so later tests
// do not inherit the short wait.
class RegisterBook : public test::EngineRoot {
protected:
    void TearDown() override
    {
        xbase::Table::setAppendWait(std::chrono::milliseconds(10000));
        EngineRoot::TearDown();
    }
    // Appends each code with the text "TEXTO code". Every record is saved and unlocked so other
    // handles can lock it.
    std::unique_ptr<xbase::Table> texts(const std::vector<const char*>& codes)
    {
        make(HISTOR());
        auto t = open(HISTOR());
        for (const char* code : codes) {
            EXPECT_TRUE(t->append());
            storeHistor(*t, {{Histor::H_CODIGO, code}, {Histor::H_DESCRI, QStringLiteral("TEXTO ") + code}});
            saveRecord(*t);
            t->unlock();
        }
        return t;
    }
    // Sets order 0 on the table it is given, which changes that table's order. The reading skips
    // deleted records.
    static std::vector<std::string> codes(xbase::Table& t)
    {
        const HistorRecord r(t);
        std::vector<std::string> out;
        t.setOrder(0);
        for (t.goTop(); !t.eof(); t.skip())
            out.push_back(r.str(Histor::H_CODIGO));
        return out;
    }
};

TEST_F(RegisterBook, ACodeIsReservedOnceAndTheTableKeepsItsOrder)
{
    auto t = texts({"001", "003"});
    t->setOrder(2);
    std::uint32_t recno = 0;
    // An existing code is refused, and recno stays 0.
    EXPECT_EQ(reserveCode(*t, 1, fieldName(Histor::H_CODIGO), "003", recno), CodeReservation::Exists);
    EXPECT_EQ(recno, 0u);
    // A new code is appended as record 3, and recno reports it.
    EXPECT_EQ(reserveCode(*t, 1, fieldName(Histor::H_CODIGO), "002", recno), CodeReservation::Reserved);
    EXPECT_EQ(recno, 3u);
    EXPECT_EQ(t->recNo(), 3u) << "on the reserved record";
    // The caller's order must survive the reservation, so it is checked before codes() changes it.
    EXPECT_EQ(t->order(), 2);
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"001", "003", "002"}));
    // The reserved record stays locked for the dialog that reserved it.
    auto other = open(HISTOR());
    other->goTo(3);
    // A second handle cannot lock the reserved record.
    EXPECT_FALSE(other->lockRecord());

    // Deleting a reservation that is given up.
    t->goTo(3);
    deleteRecord(*t);
    // The deleted reservation is skipped in the listing but stays in the file as deleted.
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"001", "003"}));
    t->goTo(3);
    EXPECT_TRUE(t->isDeleted());
}

TEST_F(RegisterBook, ARefusedAppendWritesNothing)
{
    auto t = texts({"001"});
    make(CONTADOR());
    auto accountants = open(CONTADOR());
    auto holder = open(HISTOR());
    auto holderOfAccountants = open(CONTADOR());
    // Other handles hold both files locked. The 50 ms wait makes the appends give up quickly.
    ASSERT_TRUE(holder->lockFile());
    ASSERT_TRUE(holderOfAccountants->lockFile());
    xbase::Table::setAppendWait(std::chrono::milliseconds(50));

    std::uint32_t recno = 0;
    EXPECT_EQ(reserveCode(*t, 1, fieldName(Histor::H_CODIGO), "002", recno), CodeReservation::Locked);
    // The refused accountant write tells exactly one notice. The refused reservation tells none.
    EXPECT_EQ(addContador(*accountants, {{Contador::CONTCPF, "12345678901"}}, {}, notices), RecordWrite::Locked);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].toLine(), "stop \"Atenção\" \"Registro em Uso Na Rede\"");
    // Neither table gained a record.
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"001"}));
    EXPECT_EQ(accountants->recCount(), 0u);
}

TEST_F(RegisterBook, AnAccountantIsWrittenAsGivenWithItsValidity)
{
    make(CONTADOR());
    auto t = open(CONTADOR());
    const ContadorValues values = {{Contador::CONTCPF, "12345678901"},
                                   {Contador::CONTNOM, QStringLiteral("JOÃO")},
                                   {Contador::NSEQCRC, " B/2012/001"}};
    ASSERT_EQ(addContador(*t, values, base::Date::fromDtos("20271231"), notices), RecordWrite::Done);
    const ContadorRecord r(*t);
    EXPECT_EQ(r.str(Contador::CONTCPF), "12345678901");
    EXPECT_EQ(r.text(Contador::CONTNOM), QStringLiteral("JOÃO"));
    // Ã is the single byte C3 on disk.
    EXPECT_EQ(r.raw(Contador::CONTNOM).substr(0, 5), "JO\xC3O ") << "Windows-1252 on disk";
    // The leading blank of the sequence number is kept.
    EXPECT_EQ(r.str(Contador::NSEQCRC), " B/2012/001") << "no blank taken away";
    EXPECT_EQ(r.dtos(Contador::DTCRCVA), "20271231");

    // Altered under the caller's lock: a validity taken away leaves the date blank.
    storeContador(*t, {{Contador::CONTNOM, QStringLiteral("MARIA")}}, {});
    saveRecord(*t);
    t->unlock();
    EXPECT_EQ(r.str(Contador::CONTNOM), "MARIA");
    EXPECT_EQ(r.str(Contador::CONTCPF), "12345678901");
    EXPECT_EQ(r.dtos(Contador::DTCRCVA), "        ");
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(RegisterBook, RefillBringsBackOnlyTheMissingRecordsInTheTablesLayout)
{
    // The copy and the table differ in layout: amounts with three decimals against two, WHEN as a
    // date against text, and an extra ADDED field in the table.
    const xbase::FieldDef code{"CODE", 'C', 3, 0}, amount3{"AMOUNT", 'N', 12, 3}, amount2{"AMOUNT", 'N', 12, 2};
    const xbase::FieldDef date{"WHEN", 'D', 8, 0}, dateAsText{"WHEN", 'C', 8, 0}, added{"ADDED", 'C', 2, 0};
    auto table = [&](const char* name, const xbase::FieldList& fields) {
        const std::string path = dir.path().toStdString() + "/" + name;
        xbase::Table::create(path, fields);
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    };
    auto fill = [](xbase::Table& t, const std::vector<std::pair<const char*, std::int64_t>>& rows) {
        for (const auto& [c, v] : rows) {
            t.append();
            t.setStr("CODE", c);
            t.setScaled("AMOUNT", v);
            t.setDate("WHEN", "20240131");
            t.commit();
        }
    };
    auto lines = [](xbase::Table& t) {
        std::vector<std::string> out;
        for (t.goTop(); !t.eof(); t.skip())
            out.push_back(t.str("CODE") + " " + std::to_string(t.scaled("AMOUNT")) + " [" + t.str("WHEN") + "]");
        return out;
    };

    // Another layout: amounts to the table's decimals, a field of another type left empty,
    // a deleted record left behind.
    auto alt = table("T.ALT", {code, amount3, date});
    auto t = table("T.DBF", {code, amount2, dateAsText, added});
    // Amounts in thousandths round to the table's two decimals: 1.005 becomes 101 cents, −1.005
    // becomes −101, and 1.004 becomes 100.
    fill(*alt, {{"A", 1005}, {"B", -1005}, {"C", 1004}, {"D", 7}});
    alt->goTo(4);
    // The deleted D is not brought back, so the callback is told three times, once per copied
    // record.
    alt->deleteRecord();
    alt->commit();
    int told = 0;
    refillFromAlt(*t, *alt, [&] { ++told; });
    EXPECT_EQ(told, 3);
    // WHEN is left empty because its types differ. The rounded amounts are kept.
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"A 101 []", "B -101 []", "C 100 []"}));

    // A refill an earlier run left half done: each record the table holds already counts
    // once, equal records included.
    auto alt2 = table("U.ALT", {code, amount2, date});
    auto u = table("U.DBF", {code, amount2, date});
    // U already holds A and B. The copy holds A twice, so only the second A and C are missing.
    fill(*alt2, {{"A", 5}, {"B", 6}, {"A", 5}, {"C", 7}});
    fill(*u, {{"A", 5}, {"B", 6}});
    refillFromAlt(*u, *alt2);
    EXPECT_EQ(lines(*u), (std::vector<std::string>{"A 5 [20240131]", "B 6 [20240131]", "A 5 [20240131]",
                                                   "C 7 [20240131]"}));
    // A second refill finds nothing missing and adds no record.
    refillFromAlt(*u, *alt2);
    EXPECT_EQ(u->recCount(), 4u);
}

TEST_F(RegisterBook, TheInitialRecordGoesOnlyIntoAnEmptyTable)
{
    make(CONTROLE());
    auto t = open(CONTROLE(), xbase::OpenMode::Exclusive);
    appendInitialRecord(CONTROLE(), *t);
    // The second call adds nothing because the table is no longer empty.
    appendInitialRecord(CONTROLE(), *t);
    ASSERT_EQ(t->recCount(), 1u);
    t->goTop();
    const ControlRecord r(*t);
    // The initial control record holds 12 in C_NDI and "02040709" in C_GRAUS.
    EXPECT_EQ(r.integer(Control::C_NDI), 12);
    EXPECT_EQ(r.str(Control::C_GRAUS), "02040709");
}

} // namespace
