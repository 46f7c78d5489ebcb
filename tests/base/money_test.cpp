#include "base/money.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pemk::base;

namespace {

TEST(Money, FromDoubleRoundsHalfAwayFromZero)
{
    const struct { double in; std::int64_t cents; } cases[] = {
        {0.005, 1}, {-0.005, -1}, {0.004, 0}, {1.005, 101}, {-1.005, -101}, {2.675, 268},
        {1234567.89, 123456789}, {0.1 + 0.2, 30}, {-0.0, 0}, {999999999999.995, 99999999999900 + 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromDouble(c.in).cents(), c.cents) << c.in;
    EXPECT_EQ(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()).cents(), 0);
}

TEST(Money, ParseUserText)
{
    const struct { const char* text; std::optional<std::int64_t> cents; } cases[] = {
        {"1.234,56", 123456}, {"1234,56", 123456}, {"1234.56", 123456}, {"1,234.56", 123456},
        {"1.234.567", 123456700}, {"1.234.567,8", 123456780}, {"-5", -500}, {"5-", -500},
        {" 12,3 ", 1230}, {",5", 50}, {"1,005", 101}, {"", 0}, {"   ", 0}, {"+7", 700},
        {"R$ 10", std::nullopt}, {"1,2,3.4.5", std::nullopt}, {"1.234,56.7", std::nullopt},
        {"-", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(m.has_value(), c.cents.has_value()) << c.text;
        if (m) {
            EXPECT_EQ(m->cents(), *c.cents) << c.text;
        }
    }
}

TEST(Money, FieldTextRoundTrip)
{
    const struct { std::int64_t cents; int width; int dec; const char* text; } cases[] = {
        {123456, 12, 2, "     1234.56"}, {-500, 10, 2, "     -5.00"}, {0, 6, 2, "  0.00"},
        {-5, 6, 2, " -0.05"}, {150, 4, 0, "   2"}, {-150, 4, 0, "  -2"},
        {123456, 6, 2, "******"}, {999999999999999999, 19, 2, "9999999999999999.99"},
        {123, 8, 3, "   1.230"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromCents(c.cents).toFieldText(c.width, c.dec), c.text) << c.cents;

    for (std::int64_t cents : {0LL, 1LL, -1LL, 123456LL, -99999999999999LL})
        EXPECT_EQ(Money::fromFieldText(Money::fromCents(cents).toFieldText(19, 2))->cents(), cents);
    EXPECT_EQ(Money::fromFieldText("                   ")->cents(), 0);
    EXPECT_EQ(Money::fromFieldText("  12.345")->cents(), 1235);
    EXPECT_EQ(Money::fromFieldText(" 7")->cents(), 700);
    EXPECT_FALSE(Money::fromFieldText("*****"));
    EXPECT_FALSE(Money::fromFieldText("1,5"));
}

TEST(Money, ArithmeticAndComparison)
{
    const Money a = Money::fromCents(1005), b = Money::fromCents(-250);
    EXPECT_EQ((a + b).cents(), 755);
    EXPECT_EQ((a - b).cents(), 1255);
    EXPECT_EQ((-a).cents(), -1005);
    EXPECT_EQ((a * 3).cents(), 3015);
    EXPECT_EQ((a * 0.5).cents(), 503);   // 5.025 rounds up
    EXPECT_EQ((b * 0.5).cents(), -125);
    EXPECT_EQ((Money::fromCents(-1005) * 0.5).cents(), -503);
    EXPECT_LT(b, a);
    EXPECT_EQ(b.abs().cents(), 250);
    EXPECT_EQ(a.toPlainString(), QStringLiteral("10.05"));
    EXPECT_EQ(Money::fromCents(-5).toPlainString(), QStringLiteral("-0.05"));
    EXPECT_DOUBLE_EQ(a.toDouble(), 10.05);
}

TEST(Money, SafeDivisionYieldsZeroOnZeroDivisor)
{
    EXPECT_EQ(safeDiv(10.0, 0.0), 0.0);
    EXPECT_EQ(safeDiv(10.0, 4.0), 2.5);
    EXPECT_EQ(safeDiv(Money::fromCents(1000), 0.0).cents(), 0);
    EXPECT_EQ(safeDiv(Money::fromCents(1000), 3.0).cents(), 333);
    EXPECT_EQ(safeDiv(Money::fromCents(1001), 2.0).cents(), 501);
    EXPECT_EQ(safeDiv(Money::fromCents(-1001), 2.0).cents(), -501);
    EXPECT_EQ(safeDiv(Money::fromCents(500), Money()), 0.0);
    EXPECT_DOUBLE_EQ(safeDiv(Money::fromCents(500), Money::fromCents(2000)), 0.25);
}

} // namespace
