#include "base/text.h"

#include <gtest/gtest.h>

using namespace pemk::base;

namespace {

TEST(Text, ExactComparison)
{
    const struct { const char* a; const char* b; bool equal; int order; } cases[] = {
        {"ABC", "ABC", true, 0},
        {"ABC", "AB", false, 1},   // a shorter right-hand text does not match
        {"AB", "ABC", false, -1},
        {"AB   ", "AB", true, 0},  // trailing blanks are ignored
        {"AB", "AB  ", true, 0},
        {" AB", "AB", false, -1},  // leading blanks count
        {"", "   ", true, 0},
        {"abc", "ABC", false, 1},  // case counts
        {"01", "1", false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactEquals(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.equal) << c.a << "|" << c.b;
        EXPECT_EQ(exactEquals(std::string_view(c.a), std::string_view(c.b)), c.equal) << c.a << "|" << c.b;
        EXPECT_EQ(exactCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order) << c.a << "|" << c.b;
        EXPECT_EQ(exactCompare(std::string_view(c.a), std::string_view(c.b)), c.order) << c.a << "|" << c.b;
    }
    // Stored bytes above 0x7F sort after ASCII.
    EXPECT_GT(exactCompare(std::string_view("\xC7"), std::string_view("Z")), 0);
}

TEST(Text, TrimAndPad)
{
    EXPECT_EQ(rtrim(u"  ab  "), QStringLiteral("  ab"));
    EXPECT_EQ(ltrim(u"  ab  "), QStringLiteral("ab  "));
    EXPECT_EQ(alltrim(u"  ab  "), QStringLiteral("ab"));
    EXPECT_EQ(rtrim(std::string_view("ab\t  ")), "ab\t");
    EXPECT_EQ(alltrim(std::string_view("   ")), "");
    EXPECT_EQ(padRight(u"ab", 4), QStringLiteral("ab  "));
    EXPECT_EQ(padRight(u"abcdef", 4), QStringLiteral("abcd"));
    EXPECT_EQ(padLeft(u"ab", 4, u'0'), QStringLiteral("00ab"));
    EXPECT_EQ(padLeft(u"abcdef", 4), QStringLiteral("cdef"));
    EXPECT_EQ(padCenter(u"ab", 5), QStringLiteral(" ab  "));
    EXPECT_EQ(padRight(std::string_view("ab"), 3), "ab ");
}

TEST(Text, NumbersAsText)
{
    EXPECT_EQ(strZero(7, 2), QStringLiteral("07"));
    EXPECT_EQ(strZero(19, 6), QStringLiteral("000019"));
    EXPECT_EQ(strZero(-5, 3), QStringLiteral("-05"));
    EXPECT_EQ(strZero(123, 2), QStringLiteral("**"));
    EXPECT_EQ(str(5, 3), QStringLiteral("  5"));
    EXPECT_EQ(str(-1.005, 8, 2), QStringLiteral("   -1.01"));
    EXPECT_EQ(str(1234.5, 6, 0), QStringLiteral("  1235"));
    EXPECT_EQ(str(123456, 4), QStringLiteral("****"));
}

} // namespace
