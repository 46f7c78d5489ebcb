#include <QDir>
#include <gtest/gtest.h>
#include "support/testsupport.h"

TEST(TestSupport, TempDirExists)
{
    pemk::test::TempDir d;
    EXPECT_TRUE(QDir(d.path()).exists());
}
