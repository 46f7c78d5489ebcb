// The file layer's share rules: erasing or renaming a file some process holds open is
// refused (EBUSY), as a Windows server refuses it; with the rules off it is done as before.
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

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

// Under the share's rules (an open file is not renamed, and the move that cannot replace is
// a second name made, then the first one dropped), a table made under a working name takes
// its name and leaves nothing behind, not even a second name of itself; a working file a
// stopped creation left goes with the next clean-up.
TEST(ShareRules, ATableMadeUnderAWorkingNameLeavesNothingBehind)
{
    TempDir dir;
    pemk::test::ShareRules rules;
    const std::string filled = dir.str() + "/LOTE0424.DBF", empty = dir.str() + "/PLANO.DBF";
    ASSERT_TRUE(Table::createNew(filled, {{"ID", 'C', 4, 0}}, [](Table& t) {
        t.append();
        t.setStr("ID", "A");
    }));
    ASSERT_TRUE(Table::createNew(empty, {{"ID", 'C', 4, 0}}));
    EXPECT_FALSE(Table::createNew(empty, {{"ID", 'C', 4, 0}}));
    for (const std::string& p : {filled, empty}) {
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << p;
    }
    EXPECT_EQ(Table::open(filled, OpenMode::Shared).table->recCount(), 1u);
    const std::string stopped = dir.str() + "/~new-LOTE0524-1.DBF";
    makeFile(stopped);
    Table::eraseUnfinishedCreations(dir.str());
    EXPECT_EQ(QDir(dir.path()).entryList({"~*"}, QDir::Files | QDir::Hidden), QStringList());
}
