// The chart's period figures and the roll-up of an account, read straight from a chart table.
#include "engine/accountmask.h"
#include "engine/chartfigures.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using engine::Balance;
using engine::Chart;
using engine::ChartPeriod;
using engine::PeriodFigures;
using base::Money;

namespace {

class EngineChartFigures : public test::EngineRoot {
protected:
    // A chart of three accounts: 1 (synthetic), 1.1 and 2. Every month m of account `code`
    // holds SI = offset + m, DE = offset + 100 + m, CR = offset + 200 + m, SF = offset + 300 + m.
    void SetUp() override
    {
        make(engine::PLANO());
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        add("2", 20000);
        add("1", 0);
        add("11", 10000);
        chart->setOrder("plano3");
    }
    void add(const char* code, int offset)
    {
        engine::ChartRecord pla(*chart);
        chart->append();
        pla.setRaw(Chart::P_CODCTA, code);
        for (int m = 1; m <= 12; ++m) {
            pla.setBalance(m, Balance::SI, Money::fromCents(offset + m));
            pla.setBalance(m, Balance::DE, Money::fromCents(offset + 100 + m));
            pla.setBalance(m, Balance::CR, Money::fromCents(offset + 200 + m));
            pla.setBalance(m, Balance::SF, Money::fromCents(offset + 300 + m));
        }
        chart->commit();
    }
    static PeriodFigures cents(int64_t si, int64_t de, int64_t cr, int64_t sf)
    {
        return {Money::fromCents(si), Money::fromCents(de), Money::fromCents(cr), Money::fromCents(sf)};
    }
    std::unique_ptr<xbase::Table> chart;
};

} // namespace

TEST_F(EngineChartFigures, MonthQuarterAndYearFiguresOfARecord)
{
    chart->goTop();
    chart->skip();  // "11"
    ASSERT_EQ(chart->str("P_CODCTA"), "11");
    struct Case {
        ChartPeriod period;
        PeriodFigures want;
    };
    const Case cases[] = {
        {ChartPeriod::ofMonth(QStringLiteral("03")), cents(10003, 10103, 10203, 10303)},
        {ChartPeriod::ofMonth(QStringLiteral("12")), cents(10012, 10112, 10212, 10312)},
        // the quarter: SI of its first month, DE and CR of its three months, SF of its last
        {ChartPeriod::ofQuarter(2), cents(10004, 3 * 10100 + 15, 3 * 10200 + 15, 10306)},
        {ChartPeriod::ofQuarter(4), cents(10010, 3 * 10100 + 33, 3 * 10200 + 33, 10312)},
        // the year: P01SI, the twelve months' DE and CR, P12SF
        {ChartPeriod::ofYear(), cents(10001, 12 * 10100 + 78, 12 * 10200 + 78, 10312)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::periodFigures(*chart, c.period), c.want) << int(c.period.kind) << c.period.quarter;
}

TEST_F(EngineChartFigures, RollUpAddsTheAccountsBelowAndStaysOnTheRecord)
{
    chart->goTop();  // "1": itself and "11"
    const uint32_t rec = chart->recNo();
    EXPECT_EQ(engine::rollUpPeriod(*chart, ChartPeriod::ofMonth(QStringLiteral("01"))),
              cents(10001 + 1, 10101 + 101, 10201 + 201, 10301 + 301));
    EXPECT_EQ(chart->recNo(), rec);

    chart->skip();  // "11": itself only
    EXPECT_EQ(engine::rollUpPeriod(*chart, ChartPeriod::ofQuarter(1)), cents(10001, 30306, 30606, 10303));

    chart->goBottom();  // "2": the last record, the walk ends at the end of the chart
    EXPECT_EQ(engine::rollUpPeriod(*chart, ChartPeriod::ofYear()),
              cents(20001, 12 * 20100 + 78, 12 * 20200 + 78, 20312));
    EXPECT_FALSE(chart->eof());
}

namespace {

// A chart whose records are not in code order; only March (month 3) is read, April holds
// a debit that must never be counted.
class EngineRollUp : public test::EngineRoot {
protected:
    struct Account {
        const char* code;
        int64_t si, de, cr, sf;  // March, in cents
    };
    void SetUp() override
    {
        make(engine::PLANO());
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
    }
    void add(const std::vector<Account>& accounts)
    {
        engine::ChartRecord pla(*chart);
        for (const Account& a : accounts) {
            chart->append();
            pla.setRaw(Chart::P_CODCTA, a.code);
            pla.setBalance(3, Balance::SI, Money::fromCents(a.si));
            pla.setBalance(3, Balance::DE, Money::fromCents(a.de));
            pla.setBalance(3, Balance::CR, Money::fromCents(a.cr));
            pla.setBalance(3, Balance::SF, Money::fromCents(a.sf));
            pla.setBalance(4, Balance::DE, Money::fromCents(1));
            chart->commit();
        }
        chart->setOrder("plano3");
        chart->goTop();
    }
    bool seekCode(const char* code) { return chart->seek(QString(code).leftJustified(15).toStdString()); }
    static PeriodFigures cents(int64_t si, int64_t de, int64_t cr, int64_t sf)
    {
        return {Money::fromCents(si), Money::fromCents(de), Money::fromCents(cr), Money::fromCents(sf)};
    }
    const ChartPeriod march = ChartPeriod::ofMonth(QStringLiteral("03"));
    std::unique_ptr<xbase::Table> chart;
};

} // namespace

TEST_F(EngineRollUp, ParentIsTheSumOfItsChildrenWithBalancesOrMovementOnly)
{
    add({
        {"11010020", 200, 30, 10, 220},
        {"1", 0, 0, 0, 0},
        {"2", 0, 0, 0, 0},
        {"11", 0, 0, 0, 0},
        {"1101", 0, 0, 0, 0},
        {"11010010", 1000, 500, 250, 1250},
        {"12", 0, 0, 0, 0},
        {"12010010", -300, 0, 45, -345},
        {"21010010", 7, 8, 9, 6},
        {"1101001", 0, 0, 0, 0},  // synthetic between 1101 and its children
    });
    struct Case {
        const char* code;
        PeriodFigures withBalances;
        PeriodFigures movement;  // no opening balance, closing = debits - credits
    };
    const Case cases[] = {
        {"1", cents(900, 530, 305, 1125), cents(0, 530, 305, 225)},
        {"11", cents(1200, 530, 260, 1470), cents(0, 530, 260, 270)},
        {"1101", cents(1200, 530, 260, 1470), cents(0, 530, 260, 270)},
        {"11010010", cents(1000, 500, 250, 1250), cents(0, 500, 250, 250)},
        {"12", cents(-300, 0, 45, -345), cents(0, 0, 45, -45)},
        {"2", cents(7, 8, 9, 6), cents(0, 8, 9, -1)},
        {"21010010", cents(7, 8, 9, 6), cents(0, 8, 9, -1)},  // the last account: stops at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(seekCode(c.code));
        const uint32_t recno = chart->recNo();
        EXPECT_EQ(engine::rollUpPeriod(*chart, march), c.withBalances);
        EXPECT_EQ(chart->recNo(), recno);
        EXPECT_EQ(engine::rollUpPeriod(*chart, ChartPeriod::ofMonth(QStringLiteral("3")), false), c.movement);
        EXPECT_EQ(chart->recNo(), recno);
    }

    // The sum adds to what it holds and leaves the chart on the first record past the run;
    // movement only leaves the opening balance alone and adds debits minus credits.
    ASSERT_TRUE(seekCode("12"));
    PeriodFigures sum = cents(1, 1, 1, 1);
    engine::sumAccounts(2, QStringLiteral("12"), *chart, march, sum);
    EXPECT_EQ(sum, cents(-299, 1, 46, -344));
    EXPECT_EQ(chart->str("P_CODCTA"), "2");
    ASSERT_TRUE(seekCode("11"));
    sum = cents(7, 0, 0, 100);
    engine::sumAccounts(2, QStringLiteral("11"), *chart, march, sum, false);
    EXPECT_EQ(sum, cents(7, 530, 260, 100 + 530 - 260));
    EXPECT_EQ(chart->str("P_CODCTA"), "12");
}

TEST_F(EngineRollUp, EveryAccountIsTheSumOfTheAnalyticAccountsUnderIt)
{
    // Only the analytic (eight-digit) accounts carry amounts, as only they receive postings;
    // a duplicated code is counted twice.
    const std::vector<Account> accounts = {
        {"1", 0, 0, 0, 0},
        {"11", 0, 0, 0, 0},
        {"1101", 0, 0, 0, 0},
        {"11010", 0, 0, 0, 0},
        {"11010010", 10000, 2550, 1000, 11550},
        {"11010020", 5000, 0, 4999, 1},
        {"11011", 0, 0, 0, 0},
        {"11011010", -300, 700, 0, 400},
        {"12", 0, 0, 0, 0},
        {"12010010", 123456, 1, 2, 123455},
        {"2", 0, 0, 0, 0},
        {"21", 0, 0, 0, 0},
        {"21010010", -99, 0, 0, -99},
        {"21010010", 1, 1, 1, 1},
    };
    add(accounts);
    const engine::Mask mask{12, "02040709"};
    for (const Account& a : accounts) {
        const QString code = QString::fromLatin1(a.code);
        SCOPED_TRACE(a.code);
        PeriodFigures want;
        for (const Account& b : accounts) {
            if (!QString::fromLatin1(b.code).startsWith(code) || engine::isSynthetic(b.code, mask))
                continue;
            want.si += Money::fromCents(b.si);
            want.de += Money::fromCents(b.de);
            want.cr += Money::fromCents(b.cr);
            want.sf += Money::fromCents(b.sf);
        }
        ASSERT_TRUE(seekCode(a.code));
        EXPECT_EQ(engine::rollUpPeriod(*chart, march), want);
    }
    ASSERT_TRUE(seekCode("1"));
    EXPECT_EQ(engine::rollUpPeriod(*chart, march), cents(138156, 3251, 6001, 135406));
    ASSERT_TRUE(seekCode("11010"));
    EXPECT_EQ(engine::rollUpPeriod(*chart, march), cents(15000, 2550, 5999, 11551));
}
