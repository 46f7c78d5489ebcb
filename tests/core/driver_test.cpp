// The start-up paths run from a script through the test driver program.
#include "support/testsupport.h"
#include "xbase/path.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString driverProgram() { return QString(PEMK_BINARY_DIR) + "/tests/pemk_driver"; }

// File names are matched without regard to case.
bool present(const pemk::test::TempDir& dir, const char* name)
{
    return pemk::xbase::fileExists(pemk::xbase::resolvePath(dir.file(name).toStdString()));
}

} // namespace

TEST(CoreDriver, SharedAndCompanyTablesFromAnEmptyRoot)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    pemk::test::TempDir dir;
    QByteArray out;
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFE"}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), "dialog \" Arquivos 1/1\" \"\"\nexit 0\n");
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIACDX"}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), "dialog \"Reorganizar Indices\" \"\"\nexit 0\n");
    for (const char* name : {"SEMPRE09.DBF", "PLANOECF.DBF", "sempre09.cdx", "planoECF.cdx"})
        EXPECT_TRUE(present(dir, name)) << name;

    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFF", "07"}, &out), 0);
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "INDEXAREMP", "07"}, &out), 0);
    for (const char* name : {"EMP07/CONTROLE.DBF", "EMP07/DADOSENC.DBF", "EMP07/PLANO.DBF", "EMP07/plano.cdx"})
        EXPECT_TRUE(present(dir, name)) << name;

    // A company number that is not two digits never becomes a folder name.
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFF", "../x"}, &out), 2);
}
