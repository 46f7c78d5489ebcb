// The chart's period figures and the roll-up of an account, read straight from a chart table.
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
