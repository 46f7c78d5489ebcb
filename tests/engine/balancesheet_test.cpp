// The group of an account as the balance sheet reads it: a number from the leading digits,
// anything else counting as 0.
#include "engine/balancesheet.h"

#include <gtest/gtest.h>

namespace pemk {
namespace {

TEST(BalanceSheetGroup, ReadsTheLeadingDigits)
{
    const std::pair<const char*, int> cases[] = {
        {"01", 1}, {"03", 3}, {" 4", 4}, {"04", 4}, {"FO", 0}, {"CL", 0}, {"", 0}, {"  ", 0}, {"2X", 2},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(engine::groupNumber(QString::fromLatin1(text)), n) << text;
}

} // namespace
} // namespace pemk
