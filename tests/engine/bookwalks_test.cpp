// The ledger's and the journal book's walks on a small journal: accounts and days in their
// order, the selection of accounts and of a day, running balances, standard texts and
// complements cut as the books print them, totals.
#include "engine/journalbook.h"
#include "engine/ledger.h"
#include "engine/standardtexts.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using base::Money;
using engine::Balance;
using engine::Chart;
using engine::Histor;
using engine::Journal;

namespace {

class EngineBookWalks : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(engine::PLANO());
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        account("1101", "000019", "CAIXA", 50000);
        account("2101", "000035", "FORNECEDORES", -20000);
        make(engine::HISTOR());
        histor = open(engine::HISTOR(), xbase::OpenMode::Exclusive);
        engine::HistorRecord h(*histor);
        histor->append();
        h.setRaw(Histor::H_CODIGO, "001");
        h.setRaw(Histor::H_DESCRI, "PAGAMENTO A FORNECEDOR NESTA DATA");
        histor->commit();
        make(engine::DIAR("03", "25"));
        journal = open(engine::DIAR("03", "25"), xbase::OpenMode::Exclusive);
        // Stored out of order.
        line("20250310", "000002", "000035", "2101", "000019", 0, 3000, "000", "COMPRA A PRAZO NF 123 #E#");
        line("20250305", "000001", "000019", "1101", "000035", 10000, 0, "001", std::string(40, 'X') + "FIM");
        line("20250310", "000002", "000019", "1101", "", 3000, 0, "000", "COMPRA");
        line("20250305", "000001", "000035", "2101", "000019", 0, 10000, "009", "");
    }
    void account(const char* codcta, const char* codigo, const char* nome, int64_t si)
    {
        engine::ChartRecord p(*chart);
        chart->append();
        p.setRaw(Chart::P_CODCTA, codcta);
        p.setRaw(Chart::P_CODIGO, codigo);
        p.setRaw(Chart::P_NOME, nome);
        p.setBalance(3, Balance::SI, Money::fromCents(si));
        chart->commit();
    }
    void line(const char* date, const char* lancam, const char* contas, const char* codcta, const char* contra,
              int64_t d, int64_t c, const char* histor, const std::string& comple)
    {
        engine::JournalRecord j(*journal);
        journal->append();
        j.setDtos(Journal::DATADI, date);
        j.setRaw(Journal::LANCAM, lancam);
        j.setRaw(Journal::CONTAS, contas);
        j.setRaw(Journal::CODCTA, codcta);
        j.setRaw(Journal::CONTRA, contra);
        j.setMoney(Journal::VALORD, Money::fromCents(d));
        j.setMoney(Journal::VALORC, Money::fromCents(c));
        j.setRaw(Journal::HISTOR, histor);
        j.setRaw(Journal::COMPLE, comple);
        journal->commit();
    }
    std::unique_ptr<xbase::Table> chart, histor, journal;
};

} // namespace

TEST_F(EngineBookWalks, LedgerAccountsLinesAndBalances)
{
    auto ledger = engine::walkLedger(*journal, *chart, *histor, QStringLiteral("03"), {"1101", "2101", 0});
    ASSERT_EQ(ledger.accounts.size(), 2u);
    const auto& caixa = ledger.accounts[0];
    EXPECT_EQ(caixa.code, "1101");
    EXPECT_EQ(caixa.reduced, "000019");
    EXPECT_EQ(caixa.name, "CAIXA");
    EXPECT_EQ(caixa.opening, Money::fromCents(50000));
    ASSERT_EQ(caixa.lines.size(), 2u);
    // A line with a standard text: its text, then the complement in pieces of 30, 38, 25.
    EXPECT_EQ(caixa.lines[0].first, "PAGAMENTO A FORNECED");
    EXPECT_EQ(caixa.lines[0].second, QString(30, 'X'));
    EXPECT_EQ(caixa.lines[0].cont1, QString(10, 'X') + "FIM");
    EXPECT_EQ(caixa.lines[0].balance, Money::fromCents(60000));
    // Without one: the complement in pieces of 20, 10, 18, 45.
    EXPECT_EQ(caixa.lines[1].first, "COMPRA");
    EXPECT_EQ(caixa.lines[1].balance, Money::fromCents(63000));
    EXPECT_EQ(caixa.debits, Money::fromCents(13000));
    EXPECT_TRUE(caixa.moreFollow);
    const auto& forn = ledger.accounts[1];
    EXPECT_EQ(forn.lines.size(), 2u);
    EXPECT_EQ(forn.lines.back().balance, Money::fromCents(-33000));
    EXPECT_FALSE(forn.moreFollow);
    EXPECT_EQ(ledger.count, 4);
    EXPECT_EQ(ledger.debits, Money::fromCents(13000));
    EXPECT_EQ(ledger.credits, Money::fromCents(13000));

    // One account, one day: the other day's lines are left out of the lines and the totals.
    ledger = engine::walkLedger(*journal, *chart, *histor, QStringLiteral("03"), {"1101", "1101", 10});
    ASSERT_EQ(ledger.accounts.size(), 1u);
    ASSERT_EQ(ledger.accounts[0].lines.size(), 1u);
    EXPECT_EQ(ledger.accounts[0].lines[0].balance, Money::fromCents(53000));
    EXPECT_TRUE(ledger.accounts[0].moreFollow);  // the supplier's lines follow, not listed
    EXPECT_EQ(ledger.count, 1);

    // A first account without lines lists nothing.
    EXPECT_TRUE(engine::walkLedger(*journal, *chart, *histor, QStringLiteral("03"), {"1102", "2101", 0}).accounts.empty());
}

TEST_F(EngineBookWalks, JournalBookDaysAndTexts)
{
    const auto days = engine::walkJournalBook(*journal, *histor);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].date, "20250305");
    ASSERT_EQ(days[0].lines.size(), 2u);
    EXPECT_EQ(days[0].lines[0].histText, "PAGAMENTO A FORNECED");
    EXPECT_EQ(days[0].lines[0].comp1, QString(20, 'X'));
    EXPECT_EQ(days[0].lines[0].comp2, QString(20, 'X') + "FIM");
    EXPECT_EQ(days[0].lines[1].histText, "");  // a code the register lacks
    EXPECT_EQ(days[1].date, "20250310");
    // The closing marker is taken out of the complement.
    EXPECT_EQ(days[1].lines[0].comp1, "COMPRA A PRAZO NF 12");
    EXPECT_EQ(days[1].lines[0].comp2, "3");
    EXPECT_EQ(days[1].lines[0].credit, Money::fromCents(3000));
    EXPECT_EQ(days[1].lines[1].codcta, "1101");

    journal->zap();
    EXPECT_TRUE(engine::walkJournalBook(*journal, *histor).empty());
}

// The standard texts read once find what a seek finds: the first live record of a code in
// index order, nothing for a code the register lacks or only has deleted.
TEST_F(EngineBookWalks, StandardTextsReadOnceFindWhatASeekFinds)
{
    engine::HistorRecord h(*histor);
    const std::pair<const char*, const char*> more[] = {
        {"002", "PRIMEIRO"}, {"002", "SEGUNDO"}, {"003", "APAGADO"}, {"   ", "SEM CODIGO"}};
    for (const auto& [code, text] : more) {
        histor->append();
        h.setRaw(Histor::H_CODIGO, code);
        h.setRaw(Histor::H_DESCRI, text);
        histor->commit();
        if (std::string(code) == "003")
            histor->deleteRecord();
    }
    const engine::StandardTexts texts(*histor);
    histor->setOrder("histori1");
    for (const char* code : {"001", "002", "003", "004", "   "}) {
        SCOPED_TRACE(code);
        const QString* found = texts.find(code);
        const bool sought = histor->seek(code);
        ASSERT_EQ(found != nullptr, sought);
        if (sought) {
            EXPECT_EQ(*found, h.text(Histor::H_DESCRI));
        }
    }
    EXPECT_EQ(*texts.find("002"), "PRIMEIRO");
}
