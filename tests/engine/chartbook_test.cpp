// The registers' writes to the chart and the control record.
#include "engine/chartbook.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

// Only the code pair varies between calls; the fixed group "AT" is what the group test later
// expects on every account it does not touch.
AccountFields account(const QString& codigo, const QString& codcta)
{
    AccountFields a;
    a.codigo = codigo;
    a.codcta = codcta;
    a.nome = QStringLiteral("CONTA");
    a.grau = QStringLiteral("4");
    a.grupo = QStringLiteral("AT");
    return a;
}

// Tests of the chart's account writes and the control record. Each table is reached through the
// fixture's `make` and `open`, and a second `open` of the same file plays another station.
class ChartBook : public test::EngineRoot {
protected:
    // Creates an empty PLANO table and adds each (codigo, codcta) pair through `addAccount`,
    // expecting each add to succeed. The caller gets the open table, positioned wherever the last
    // add left it.
    std::unique_ptr<xbase::Table> chartWith(const std::vector<std::pair<const char*, const char*>>& accounts)
    {
        make(PLANO());
        auto t = open(PLANO());
        for (const auto& [codigo, codcta] : accounts) {
            EXPECT_EQ(addAccount(*t, account(codigo, codcta), notices),
                      RecordWrite::Done);
        }
        return t;
    }
    // Reads field `f` of each record from top to eof, so a test can compare a whole column as one
    // list.
    static std::vector<std::string> column(xbase::Table& t, Chart f)
    {
        Record<Chart> r(t);
        std::vector<std::string> out;
        // Setting order 0 first makes the walk independent of the order a caller left on the
        // table.
        t.setOrder(0);
        for (t.goTop(); !t.eof(); t.skip())
            out.push_back(r.str(f));
        return out;
    }
};

TEST_F(ChartBook, OnlyAnIdleAccountIsDeleted)
{
    // One balance cell each in the first, a middle and the last month, of three different kinds,
    // so movement anywhere in the year has to block the delete.
    const std::pair<int, Balance> moved[] = {{1, Balance::SI}, {6, Balance::CR}, {12, Balance::SF}};
    for (const auto& [month, kind] : moved) {
        // A fresh chart for each case. The table file is erased at the end of the iteration, so
        // `chartWith` starts empty again.
        auto t = chartWith({{"000019", "1"}});
        t->goTop();
        ChartRecord r(*t);
        ASSERT_TRUE(t->lockRecord());
        // A single negative cent is enough to count as movement.
        r.setBalance(month, kind, base::Money::fromCents(-1));
        t->commit();
        t->unlock();
        EXPECT_FALSE(isIdle(r));
        // Clearing here leaves only this refusal's notice to count.
        notices.notices.clear();
        EXPECT_EQ(deleteAccount(*t, notices), AccountDelete::NotIdle);
        EXPECT_FALSE(t->isDeleted());
        ASSERT_EQ(notices.notices.size(), 1u);
        EXPECT_EQ(notices.notices[0].text, "Conta não pode ser excluida por haver movimento nesta conta !!!");

        ASSERT_TRUE(t->lockRecord());
        // A default `Money` empties the cell again, so the account is idle and the same delete now
        // succeeds.
        r.setBalance(month, kind, {});
        t->commit();
        t->unlock();
        EXPECT_EQ(deleteAccount(*t, notices), AccountDelete::Deleted);
        EXPECT_TRUE(t->isDeleted());
        // The handle is closed before its file is erased.
        t.reset();
        xbase::Table::erase(session.tablePath(PLANO()));
    }
}

TEST_F(ChartBook, ARecordHeldElsewhereIsLeftAlone)
{
    auto t = chartWith({{"000019", "1"}});
    // A second handle on the same file holds the record lock, as another station would.
    auto other = open(PLANO());
    other->goTop();
    ASSERT_TRUE(other->lockRecord());
    t->goTop();
    notices.notices.clear();
    EXPECT_EQ(deleteAccount(*t, notices), AccountDelete::Locked);
    // `alterAccount` is refused as well, so the codcta "2" it carries must not reach the table.
    EXPECT_EQ(alterAccount(*t, t->recNo(), storedAccount(*t), account("000019", "2"), notices), RecordWrite::Locked);
    EXPECT_EQ(setClassifiedCode(*t, "3", "0"), RecordWrite::Locked);
    ASSERT_EQ(notices.notices.size(), 2u);  // the grid's edit says nothing
    EXPECT_EQ(notices.notices[0].text, "Registro em Uso Na Rede");
    EXPECT_EQ(notices.notices[0].title, "Atenção");
    EXPECT_FALSE(t->isDeleted());
    // The code is still "1": none of the refused writes touched the record.
    EXPECT_EQ(column(*t, Chart::P_CODCTA), (std::vector<std::string>{"1"}));
}

TEST_F(ChartBook, AlterWritesOverWhatItLoadedOnly)
{
    // Only the fields a dialog writes back count: a posting that moved the balances or a
    // result page the repair screen does not write is no change to it.
    auto t = chartWith({{"000019", "1"}});
    // A second handle changes a balance after the first one has loaded the account.
    auto other = open(PLANO());
    t->goTop();
    // This is the snapshot the dialog would hold. It is taken before the other station's change.
    const AccountFields loaded = storedAccount(*t);
    other->goTop();
    ASSERT_TRUE(other->lockRecord());
    ChartRecord(*other).setBalance(3, Balance::DE, base::Money::fromCents(500));
    other->commit();
    other->unlock();
    notices.notices.clear();
    // The alter succeeds because balances are not among the loaded fields it compares.
    EXPECT_EQ(alterAccount(*t, 1, loaded, account("000019", "2"), notices), RecordWrite::Done);
    // The other station's 500 cents survive the alter, and the new code is written.
    EXPECT_EQ(ChartRecord(*t).balance(3, Balance::DE).cents(), 500);
    EXPECT_EQ(column(*t, Chart::P_CODCTA), (std::vector<std::string>{"2"}));

    make(CONTROLE());
    auto con = open(CONTROLE());
    ControlValues v;
    v.ndi = 12;
    v.resultPage = 600;
    // With no loaded record (`nullopt`) the control record is appended. The final `true` includes
    // the result page in what is written and compared.
    ASSERT_EQ(writeControl(*con, std::nullopt, v, true, notices), RecordWrite::Done);
    const auto read = readControl(*con);
    auto otherCon = open(CONTROLE());
    otherCon->goTop();
    ASSERT_TRUE(otherCon->lockRecord());
    // The other station changes the field that reads back as `resultPage`.
    ControlRecord(*otherCon).setInteger(Control::DIAPAGDR, 700);
    otherCon->commit();
    otherCon->unlock();
    v.pages[0] = 9;
    // With the result page included, the other station's 700 is a conflict and nothing is written.
    EXPECT_EQ(writeControl(*con, read, v, true, notices), RecordWrite::ChangedElsewhere);
    // With `false` the result page is neither compared nor written, so the same values go through.
    // `pages[0]` becomes 9 and the result page keeps the other station's 700.
    EXPECT_EQ(writeControl(*con, read, v, false, notices), RecordWrite::Done);
    EXPECT_EQ(readControl(*con)->pages[0], 9);
    EXPECT_EQ(readControl(*con)->resultPage, 700);
    // Only the conflict produced a notice; the successful writes say nothing.
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].text, "O registro de controle foi alterado em outra estação");
}

TEST_F(ChartBook, GroupGoesToTheAccountsUnderACode)
{
    auto t = chartWith({{"000019", "1"}, {"000027", "11"}, {"000035", "1101"}, {"000043", "12"}, {"000051", "2"}});
    std::vector<QString> told;
    // The trailing space in "11 " is not part of the match. Only codes starting with "11" are
    // changed: "11" and "1101", but not "1", "12" or "2". The callback hears each changed code.
    setGroup(*t, QStringLiteral("11 "), QStringLiteral("PA"), notices, [&](const QString& c) { told.push_back(c); });
    EXPECT_EQ(told, (std::vector<QString>{"11", "1101"}));
    EXPECT_EQ(column(*t, Chart::P_GRUPO), (std::vector<std::string>{"AT", "PA", "PA", "AT", "AT"}));
    // An empty code matches every account.
    setGroup(*t, QString(), QStringLiteral("DE"), notices);
    EXPECT_EQ(column(*t, Chart::P_GRUPO), (std::vector<std::string>{"DE", "DE", "DE", "DE", "DE"}));
}

TEST_F(ChartBook, ControlRecordAndJournalPages)
{
    make(CONTROLE());
    auto con = open(CONTROLE());
    // With no control record there is nothing to read, and a journal page reads as 0.
    EXPECT_FALSE(readControl(*con));
    EXPECT_EQ(journalPage(*con, 3), 0);
    EXPECT_EQ(setNextJournalPage(*con, 3, 40, notices), RecordWrite::Done);  // no record: nothing kept
    EXPECT_EQ(con->recCount(), 0u);

    ControlValues v;
    v.ndi = 12;
    v.graus = QStringLiteral("02040709");
    v.pages[0] = 1;
    v.closingPage = 500;
    v.resultPage = 600;
    EXPECT_EQ(writeControl(*con, std::nullopt, v, true, notices), RecordWrite::Done);  // appended
    v.resultPage = 7;
    v.pages[11] = 120;
    // With `false` the result page 7 is not stored (600 stays), while `pages[11]` = 120 is.
    EXPECT_EQ(writeControl(*con, readControl(*con), v, false, notices), RecordWrite::Done);  // a closed year's screen
    EXPECT_EQ(con->recCount(), 1u);

    // Month 3's next page lands in `pages[3]`, the slot that `journalPage(…, 4)` reads back.
    EXPECT_EQ(setNextJournalPage(*con, 3, 41, notices), RecordWrite::Done);
    // For month 12 there is no next month's slot. The 130 goes to `closingPage`, and `pages[11]`
    // keeps 120.
    EXPECT_EQ(setNextJournalPage(*con, 12, 130, notices), RecordWrite::Done);
    const auto back = readControl(*con);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ndi, 12);
    EXPECT_EQ(back->graus, "02040709");
    EXPECT_EQ(back->pages[0], 1);
    EXPECT_EQ(back->pages[3], 41);
    EXPECT_EQ(back->pages[11], 120);
    EXPECT_EQ(back->closingPage, 130);
    EXPECT_EQ(back->resultPage, 600);
    EXPECT_EQ(journalPage(*con, 4), 41);
    // None of these writes raised a notice.
    EXPECT_TRUE(notices.notices.empty());
}

} // namespace
