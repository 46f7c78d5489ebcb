// An account's month totalled from an entry file.
#include "engine/entrytotals.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using base::Money;
using engine::MonthFromEntries;

namespace {

class EngineEntryTotals : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(engine::PLANO());
        make(engine::LOTE("03", "24"));
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        entries = open(engine::LOTE("03", "24"), xbase::OpenMode::Exclusive);
        account("000019", 5000);
        account("000027", -700);
        entry("000019", "000027", 1000, "");
        // the marker counts only at the end of the stored (100-character) complement
        entry("000019", "000027", 250, (std::string(97, ' ') + "#E#").c_str());
        entry("000019", "000027", 10, "AJUSTE #E#");
        entry("000027", "000019", 300, "PAGAMENTO");
        entry("000035", "000019", 45, "");
    }
    void account(const char* code, int64_t march)
    {
        chart->append();
        chart->setStr("P_CODIGO", code);
        chart->setScaled("P03SI", march);
        chart->setScaled("P04SI", 99999);
        chart->commit();
    }
    void entry(const char* debit, const char* credit, int64_t cents, const char* comple)
    {
        entries->append();
        entries->setStr("CONTAD", debit);
        entries->setStr("CONTAC", credit);
        entries->setScaled("VALORD", cents);
        entries->setScaled("VALORC", cents);
        entries->setStr("COMPLE", comple);
        entries->commit();
    }
    static MonthFromEntries cents(int64_t si, int64_t d, int64_t c)
    {
        return {Money::fromCents(si), Money::fromCents(d), Money::fromCents(c), Money::fromCents(si + d - c)};
    }
    MonthFromEntries total(const char* code, bool includeClosing)
    {
        return engine::monthFromEntries(QString::fromLatin1(code), QStringLiteral("03"), includeClosing, *entries,
                                        *chart);
    }
    std::unique_ptr<xbase::Table> chart, entries;
};

} // namespace

TEST_F(EngineEntryTotals, OpeningBalanceAndBothSidesOfTheMonth)
{
    // closing entries (COMPLE ending in the marker, as stored) are left out unless asked for
    EXPECT_EQ(total("000019", false), cents(5000, 1010, 300 + 45));
    EXPECT_EQ(total("000019", true), cents(5000, 1260, 345));
    EXPECT_EQ(total("000027", false), cents(-700, 300, 1010));
    EXPECT_EQ(total("000027", true), cents(-700, 300, 1260));
    // trailing blanks of the code are ignored
    EXPECT_EQ(total("000019  ", false), cents(5000, 1010, 345));
    // an account missing from the chart keeps no opening balance but totals its entries
    EXPECT_EQ(total("000035", false), cents(0, 45, 0));
    // a blank code totals nothing
    EXPECT_EQ(total("      ", true), cents(0, 0, 0));
    EXPECT_EQ(entries->order(), 4);
    EXPECT_EQ(chart->order(), 2);
}
