// The file layer's share rules: erasing or renaming a file some process holds open is
// refused (EBUSY), as a Windows server refuses it; with the rules off it is done as before.
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <functional>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

void makeFile(const std::string& p)
{
    const int fd = os::openFile(p, os::Create::Truncate);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os::writeAt(fd, "x", 1, 0), 1);
    os::closeFile(fd);
}

struct Case {
    const char* name;
    const char* held;  // the file kept open while the call is made
    std::function<bool(const std::string& a, const std::string& b)> call;
};

const Case cases[] = {
    {"erase", "a", [](auto& a, auto&) { return os::removeFile(a); }},
    {"rename from", "a", [](auto& a, auto& b) { return os::renameFile(a, b); }},
    {"rename onto", "b", [](auto& a, auto& b) { return os::renameFile(a, b); }},
    {"move from", "a", [](auto& a, auto& b) { return os::renameNoReplace(a, b + ".new"); }},
};

} // namespace

TEST(ShareRules, AFileHeldOpenHereIsNeitherErasedNorRenamedNorReplaced)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string a = dir.str() + "/A.DBF", b = dir.str() + "/B.DBF";
        makeFile(a);
        makeFile(b);
        const std::string held = dir.str() + (c.held[0] == 'a' ? "/A.DBF" : "/B.DBF");
        {
            pemk::test::ShareRules rules;
            const int fd = os::openReadOnly(held);
            ASSERT_GE(fd, 0);
            EXPECT_FALSE(c.call(a, b));
            EXPECT_EQ(os::lastError(), EBUSY);
            EXPECT_TRUE(os::pathExists(a));
            EXPECT_TRUE(os::pathExists(b));
            os::closeFile(fd);
            // Closed, the same call goes through.
            EXPECT_TRUE(c.call(a, b));
        }
        // Off, an open file is erased and renamed as the system allows.
        makeFile(a);
        makeFile(b);
        os::removeFile(b + ".new");
        const int fd = os::openReadOnly(held);
        EXPECT_TRUE(c.call(a, b));
        os::closeFile(fd);
    }
}

TEST(ShareRules, AFileAnotherProcessHoldsIsRefusedUntilItLetsGo)
{
    TempDir dir;
    const std::string p = dir.str() + "/HELD.DBF";
    Table::create(p, {{"ID", 'C', 4, 0}});
    pemk::test::ShareRules rules;
    EXPECT_STREQ(std::getenv("PEMK_SHARE_RULES"), "windows");  // what the helper inherits
    pemk::test::HelperProcess h("xbase_locker", {QString::fromStdString(p), "shared"});
    ASSERT_EQ(h.line(), "ready");
    EXPECT_FALSE(os::renameFile(p, p + ".x"));
    EXPECT_EQ(os::lastError(), EBUSY);
    EXPECT_FALSE(os::removeFile(p));
    ASSERT_EQ(h.release(), 0);
    EXPECT_TRUE(os::removeFile(p));
}
