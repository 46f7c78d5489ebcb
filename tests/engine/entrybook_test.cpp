// The entry book: the writes of a month's entry file that the screens and the imports ask
// for, with its locks and the day sums, against a real entry file.
#include "engine/entrybook.h"
#include "engine/monthrun.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;
using base::Money;

namespace {

EntryLine entry(const char* number, const char* date, const char* debit, const char* credit, int64_t d, int64_t c,
                const char* comple = "")
{
    return {QString::fromLatin1(number), date, QString::fromLatin1(debit), QString::fromLatin1(credit),
            Money::fromCents(d), Money::fromCents(c), QStringLiteral("001"), QString::fromUtf8(comple)};
}

class EntryBookTest : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(LOTE("03", "24"));
        lote = open(LOTE("03", "24"));
        book.emplace(*lote);
    }
    void fill(const std::vector<EntryLine>& lines)
    {
        for (const EntryLine& l : lines)
            ASSERT_TRUE(book->add(l));
    }
    // The live lines' numbers, in number order.
    QStringList numbers()
    {
        QStringList out;
        lote->setOrder("lote1");
        for (lote->goTop(); !lote->eof(); lote->skip())
            out << book->line().number;
        return out;
    }
    uint32_t recnoOf(const char* number)
    {
        EXPECT_TRUE(book->hasNumber(QString::fromLatin1(number)));
        return lote->recNo();
    }

    std::unique_ptr<xbase::Table> lote;
    std::optional<EntryBook> book;
};

TEST_F(EntryBookTest, NumbersAddsAndChangesLines)
{
    EXPECT_EQ(book->nextNumber(), "000001");
    const EntryLine first = entry("000001", "20240304", "000043", "", 10000, 0, "PAGAMENTO ÇÃO");
    fill({first, entry("000007", "20240305", "", "000051", 0, 5000)});
    EXPECT_EQ(book->nextNumber(), "000008");
    ASSERT_TRUE(book->hasNumber("000001"));
    EXPECT_EQ(book->line(), first);
    EXPECT_FALSE(book->hasNumber("000002"));

    // A replacement writes every field but the number.
    EntryLine other = entry("999999", "20240306", "000124", "005100", 700, 700, "OUTRO");
    EXPECT_TRUE(book->replace(recnoOf("000001"), other, notices));
    other.number = "000001";
    book->hasNumber("000001");
    EXPECT_EQ(book->line(), other);

    // A change writes only what it names, given the line as stored.
    EXPECT_TRUE(book->change(
        recnoOf("000007"),
        [](const EntryLine& stored) {
            EntryChange c;
            c.debitAmount = stored.creditAmount;
            return c;
        },
        notices));
    book->hasNumber("000007");
    EXPECT_EQ(book->line().debitAmount, Money::fromCents(5000));
    EXPECT_EQ(book->line().date, "20240305");
    EXPECT_TRUE(notices.notices.empty());
}

// The grid's new line holds its number only: its amounts stay blank until keyed, and it
// goes when nothing was keyed into it.
TEST_F(EntryBookTest, AnEmptyLineKeepsItsFieldsBlankAndGoesWhenUnkeyed)
{
    fill({entry("000001", "20240304", "000043", "", 100, 0)});
    EXPECT_EQ(book->addEmpty(), QStringLiteral("000002"));
    const uint32_t empty = lote->recNo();
    EXPECT_EQ(book->addEmpty(), QStringLiteral("000003"));
    const uint32_t dated = lote->recNo();
    EntryRecord rec(*lote);
    lote->goTo(empty);
    EXPECT_EQ(rec.raw(Entry::VALORD), std::string(19, ' '));
    EXPECT_TRUE(book->change(
        dated,
        [](const EntryLine&) {
            EntryChange c;
            c.date = "20240310";
            return c;
        },
        notices));
    lote->goTo(dated);
    EXPECT_EQ(rec.raw(Entry::VALORC), std::string(19, ' '));

    EXPECT_FALSE(book->removeUnkeyed(recnoOf("000001")));
    EXPECT_FALSE(book->removeUnkeyed(dated));
    EXPECT_TRUE(book->removeUnkeyed(empty));
    EXPECT_EQ(numbers(), (QStringList{"000001", "000003"}));
}

// The import numbers each line after the highest number while it holds its lock.
TEST_F(EntryBookTest, NumberedAppendFollowsTheHighestNumber)
{
    fill({entry("000009", "20240304", "000043", "", 100, 0), entry("000002", "20240304", "", "000043", 0, 100)});
    EXPECT_EQ(book->addNumbered(entry("", "20240320", "000043", "000051", 123456, 123456)), QStringLiteral("000010"));
    EXPECT_EQ(book->addNumbered(entry("", "20240321", "", "000124", 0, 1000)), QStringLiteral("000011"));
    ASSERT_TRUE(book->hasNumber("000010"));
    EXPECT_EQ(book->line().debitAmount, Money::fromCents(123456));
}

// Every day sum of the entries goes through one rule; the dialog's figures count every
// amount, the posting's check only the sides that name an account.
TEST_F(EntryBookTest, DaySumsCountEveryAmountOrTheNamedSides)
{
    fill({
        entry("000001", "20240304", "000043", "", 10000, 0),
        entry("000002", "20240304", "", "000051", 2500, 5000),  // a debit amount with no debit account
        entry("000003", "20240304", "000124", "", 700, 700),    // a credit amount with no credit account
        entry("000004", "20240305", "000051", "000124", 10000, 9000),
    });
    book->hasNumber("000003");
    const uint32_t here = lote->recNo();
    const DaySums every = book->daySums("20240304", DayCount::EveryAmount);
    EXPECT_EQ(every, (DaySums{Money::fromCents(13200), Money::fromCents(5700)}));
    EXPECT_EQ(lote->recNo(), here);
    const DaySums named = book->daySums("20240304", DayCount::NamedSides);
    EXPECT_EQ(named, (DaySums{Money::fromCents(10700), Money::fromCents(5000)}));
    EXPECT_EQ(book->daySums("20240331", DayCount::EveryAmount), DaySums{});

    const std::vector<DayDifference> days = dayDifferences(*lote);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0], (DayDifference{"04/03/2024", named.difference()}));
    EXPECT_EQ(days[1], (DayDifference{"05/03/2024", Money::fromCents(1000)}));
}

// The deletions of many lines: a line another user holds locked stays, and each such
// line is told.
TEST_F(EntryBookTest, DeletionsSkipALockedLineAndSaySo)
{
    const std::string imported = importedComplement("IMPORTADO");
    fill({
        entry("000001", "20240301", "000043", "", 100, 0),
        entry("000002", "20240302", "000043", "", 100, 0),
        entry("000003", "20240303", "000043", "", 100, 0, "ENCERRAMENTO #E#"),
        entry("000004", "20240304", "000043", "", 100, 0, imported.c_str()),
        entry("000005", "20240305", "000043", "", 100, 0, imported.c_str()),
        entry("000006", "20240306", "000043", "", 100, 0, "KEYED * NOT IN COLUMN 100"),
        entry("000007", "20240307", "000043", "", 100, 0, imported.c_str()),
    });
    auto other = open(LOTE("03", "24"));
    ASSERT_TRUE(other->lockRecord(recnoOf("000002")));

    std::vector<uint32_t> listed;
    for (const char* n : {"000001", "000002", "000003", "000004", "000005", "000006", "000007"})
        listed.push_back(recnoOf(n));
    EXPECT_EQ(book->removeInterval(listed, 1, 2, notices), 1);
    EXPECT_EQ(notices.lines(), QStringList{R"(stop "Atenção" "Registro em Uso Na Rede")"});
    EXPECT_EQ(book->removeImported("20240301", "20240306", notices), 2);
    const std::vector<uint32_t> all = {recnoOf("000002"), recnoOf("000003"), recnoOf("000006"), recnoOf("000007")};
    EXPECT_EQ(book->removeClosing(all, notices), 1);
    EXPECT_EQ(numbers(), (QStringList{"000002", "000006", "000007"}));

    // A selection over given lines; the locked one is still refused.
    const std::vector<uint32_t> live = {recnoOf("000002"), recnoOf("000006"), recnoOf("000007")};
    EXPECT_EQ(book->removeWhere(
                  live, [](const EntryLine& l) { return l.number != "000007"; }, notices),
              1);
    EXPECT_EQ(numbers(), (QStringList{"000002", "000007"}));
    EXPECT_EQ(notices.notices.size(), 2u);
    EXPECT_FALSE(book->remove(recnoOf("000002"), notices));
    other->unlock();
    EXPECT_TRUE(book->remove(recnoOf("000002"), notices));
    EXPECT_EQ(numbers(), (QStringList{"000007"}));
}

// A line another station deleted after it was read: a change or a deletion reads it once
// locked, writes nothing and names it.
TEST_F(EntryBookTest, LineDeletedElsewhereIsToldAndLeft)
{
    fill({
        entry("000001", "20240301", "000043", "", 100, 0, "PRIMEIRA"),
        entry("000002", "20240302", "000043", "", 100, 0, "SEGUNDA"),
    });
    const uint32_t first = recnoOf("000001"), second = recnoOf("000002");
    book->table().goTo(first);  // read here before the other station deletes it
    {
        auto other = open(LOTE("03", "24"));
        EntryBook elsewhere(*other);
        ASSERT_TRUE(elsewhere.remove(first, notices));
        ASSERT_TRUE(elsewhere.remove(second, notices));
    }
    EXPECT_FALSE(book->change(first, [](const EntryLine&) {
        EntryChange c;
        c.complement = QStringLiteral("EDITADA");
        return c;
    }, notices));
    EXPECT_FALSE(book->remove(second, notices));
    // A deletion of many lines names the lines it takes that are gone; the others pass.
    EXPECT_EQ(book->removeWhere({first, second}, [](const EntryLine& l) { return l.number == "000002"; }, notices), 0);
    EXPECT_EQ(notices.lines(), (QStringList{R"(alert "Atenção" "O lançamento 000001 foi excluído em outra estação")",
                                            R"(alert "Atenção" "O lançamento 000002 foi excluído em outra estação")",
                                            R"(alert "Atenção" "O lançamento 000002 foi excluído em outra estação")"}));
    book->table().goTo(first);
    EXPECT_TRUE(book->table().isDeleted());
    EXPECT_EQ(book->line().complement, "PRIMEIRA");
    EXPECT_FALSE(book->table().isLocked(first));
}

TEST_F(EntryBookTest, ImportedAndClosingMarks)
{
    const std::string c = importedComplement("ABC");
    EXPECT_EQ(c.size(), 100u);
    EXPECT_TRUE(isImportedComplement(c));
    EXPECT_FALSE(isImportedComplement("ABC *"));
    EXPECT_TRUE(isClosingComplement(QStringLiteral("TRANSF. #E#")));
    EXPECT_FALSE(isClosingComplement(QStringLiteral("TRANSF.")));
}

} // namespace
