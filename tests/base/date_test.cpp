#include "base/date.h"

#include <gtest/gtest.h>

using namespace pemk::base;

namespace {

TEST(Date, CtodReadsTwoDigitYearsFrom1980)
{
    const struct { const char* text; bool ok; int y, m, d; } cases[] = {
        {"01/01/80", true, 1980, 1, 1},
        {"31/12/79", true, 2079, 12, 31},
        {"15/06/99", true, 1999, 6, 15},
        {"15/06/00", true, 2000, 6, 15},
        {"1/2/2024", true, 2024, 2, 1},
        {"29/02/2024", true, 2024, 2, 29},
        {"29/02/2000", true, 2000, 2, 29},
        {"29/02/2023", false, 0, 0, 0},
        {"29/02/1900", false, 0, 0, 0},
        {"31/04/2024", false, 0, 0, 0},
        {"00/01/2024", false, 0, 0, 0},
        {"01/13/2024", false, 0, 0, 0},
        {"01/01/202", false, 0, 0, 0},
        {"ab/01/2024", false, 0, 0, 0},
        {"01-01-2024", false, 0, 0, 0},
        {"  /  /    ", true, 0, 0, 0},
        {"", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        const Date d = Date::ctod(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(d, c.y ? Date(c.y, c.m, c.d) : Date()) << c.text;
    }
}

TEST(Date, TextForms)
{
    const Date d(2024, 3, 5);
    EXPECT_EQ(d.dtoc(), QStringLiteral("05/03/2024"));
    EXPECT_EQ(d.dtos(), "20240305");
    EXPECT_EQ(Date::fromDtos("20240305"), d);
    EXPECT_EQ(Date().dtoc(), QStringLiteral("  /  /    "));
    EXPECT_EQ(Date().dtos(), "        ");
    EXPECT_TRUE(Date::fromDtos("        ").isNull());
    EXPECT_TRUE(Date::fromDtos("20230229").isNull());
    EXPECT_TRUE(Date::fromDtos("2024030").isNull());
    EXPECT_EQ(Date(1999, 12, 31).toQDate(), QDate(1999, 12, 31));
    EXPECT_EQ(Date::fromQDate(QDate()), Date());
}

TEST(Date, CalendarArithmetic)
{
    EXPECT_TRUE(Date(2023, 2, 29).isNull());
    EXPECT_EQ(Date(2024, 2, 10).endOfMonth(), Date(2024, 2, 29));
    EXPECT_EQ(Date(2023, 2, 10).endOfMonth(), Date(2023, 2, 28));
    EXPECT_EQ(Date(2100, 2, 1).endOfMonth(), Date(2100, 2, 28));
    EXPECT_EQ(Date(2024, 12, 31).addDays(1), Date(2025, 1, 1));
    EXPECT_EQ(Date(2024, 3, 1).addDays(-1), Date(2024, 2, 29));
    EXPECT_EQ(Date(2024, 1, 1).daysTo(Date(2025, 1, 1)), 366);
    EXPECT_EQ(Date(2024, 12, 15).dow(), 1); // a Sunday
    EXPECT_EQ(Date(2024, 12, 21).dow(), 7); // a Saturday
    EXPECT_EQ(Date().dow(), 0);
    EXPECT_TRUE(Date().addDays(5).isNull());
    EXPECT_LT(Date(), Date(1980, 1, 1));
    EXPECT_LT(Date(2024, 1, 31), Date(2024, 2, 1));
    EXPECT_EQ(Date::fullYear(80), 1980);
    EXPECT_EQ(Date::fullYear(79), 2079);
}

} // namespace
