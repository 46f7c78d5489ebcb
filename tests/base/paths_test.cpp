#include "base/paths.h"
#include "base/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pemk::base;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Paths, DriveLetters)
{
    auto roots = [](QChar l) -> QString {
        if (l == u'C')
            return QStringLiteral("/home/u");
        if (l == u'E')
            return QStringLiteral("/media/pen/");
        return {};
    };
    const struct { const char* in; const char* out; } cases[] = {
        {"C:\\Sped_Con\\EMP01", "/home/u/Sped_Con/EMP01"},
        {"c:\\ftp.sys", "/home/u/ftp.sys"},
        {"C:/x/y", "/home/u/x/y"},
        {"C:\\", "/home/u"},
        {"E:\\BACKUP", "/media/pen/BACKUP"},
        {"D:\\X", ""},              // a drive without a root is unavailable
        {"C:\\..\\etc\\passwd", ""}, // cannot climb above the root
        {"EMP01\\LOTE0324.DBF", "EMP01/LOTE0324.DBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapDrivePath(QString::fromLatin1(c.in), roots), QString::fromLatin1(c.out)) << c.in;
}

TEST(Paths, DriveRootsComeFromSettings)
{
    pemk::test::TempDir dir;
    Settings s(dir.file(QStringLiteral("pemk.conf")));
    EXPECT_EQ(driveRoot(u'c', s), QDir::homePath());
    EXPECT_TRUE(driveRoot(u'D', s).isEmpty());
    ASSERT_TRUE(s.setValue(keys::drive(u'c'), dir.path()));
    ASSERT_TRUE(s.setValue(keys::drive(u'D'), dir.file(QStringLiteral("d"))));
    EXPECT_EQ(driveRoot(u'C', s), dir.path());
    touch(dir.file(QStringLiteral("FTP.sys")));
    EXPECT_EQ(resolveDrivePath(u"C:\\ftp.SYS", s), dir.file(QStringLiteral("FTP.sys")));
    EXPECT_EQ(mapDrivePath(u"d:\\Fcont", s), dir.file(QStringLiteral("d/Fcont")));
}

TEST(Paths, CaseInsensitiveResolution)
{
    pemk::test::TempDir dir;
    touch(dir.file(QStringLiteral("Emp01/Diar0324.cdx")));
    touch(dir.file(QStringLiteral("Emp01/lote0324.dbf")));
    const QString base = dir.path() + u'/';
    EXPECT_EQ(resolveCase(base + "EMP01/DIAR0324.CDX"), base + "Emp01/Diar0324.cdx");
    EXPECT_EQ(resolveCase(base + "emp01/LOTE0324.DBF"), base + "Emp01/lote0324.dbf");
    // A missing last part keeps the case written; a missing folder too.
    EXPECT_EQ(resolveCase(base + "EMP01/PLANO24.DBF"), base + "Emp01/PLANO24.DBF");
    EXPECT_EQ(resolveCase(base + "EMP02/Lote0324.dbf"), base + "EMP02/Lote0324.dbf");
    // An exact match wins over another spelling.
    touch(dir.file(QStringLiteral("Emp01/DIAR0324.CDX")));
    EXPECT_EQ(resolveCase(base + "Emp01/DIAR0324.CDX"), base + "Emp01/DIAR0324.CDX");
}

TEST(Paths, ValuesThatBecomePartOfAPath)
{
    EXPECT_TRUE(isCompanyNumber(u"01"));
    EXPECT_TRUE(isCompanyNumber(u"99"));
    for (auto bad : {u"00", u"1", u"001", u"0a", u"..", u"/1", u""})
        EXPECT_FALSE(isCompanyNumber(bad));
    EXPECT_TRUE(isMonth(u"12"));
    EXPECT_FALSE(isMonth(u"13"));
    EXPECT_FALSE(isMonth(u"00"));
    EXPECT_TRUE(isTwoDigitYear(u"24"));
    EXPECT_FALSE(isTwoDigitYear(u"2 "));
    EXPECT_TRUE(isFourDigitYear(u"2024"));
    EXPECT_FALSE(isDigits(u""));

    EXPECT_EQ(safeFileName(u"ACME/LTDA: São João*"), QStringLiteral("ACME_LTDA_ São João_"));
    EXPECT_EQ(safeFileName(u"../../etc"), QStringLiteral("_.._etc"));
    EXPECT_EQ(safeFileName(u"a\\b"), QStringLiteral("a_b"));
}

TEST(Paths, PathStaysInsideItsFolder)
{
    pemk::test::TempDir dir;
    EXPECT_EQ(pathInside(dir.path(), QStringLiteral("Fcont 24.TXT")), dir.file(QStringLiteral("Fcont 24.TXT")));
    EXPECT_EQ(pathInside(dir.path(), QStringLiteral("sub/x.txt")), dir.file(QStringLiteral("sub/x.txt")));
    EXPECT_TRUE(pathInside(dir.path(), QStringLiteral("../x.txt")).isEmpty());
    // An absolute name is joined below the folder.
    EXPECT_EQ(pathInside(dir.path(), QStringLiteral("/etc/passwd")), dir.file(QStringLiteral("etc/passwd")));
    EXPECT_TRUE(pathInside(dir.path(), QStringLiteral("a/../../x")).isEmpty());
    EXPECT_TRUE(pathInside(dir.path(), QStringLiteral(".")).isEmpty());
    // A link inside the folder that leads out of it.
    pemk::test::TempDir other;
    ASSERT_TRUE(QFile::link(other.path(), dir.file(QStringLiteral("out"))));
    EXPECT_TRUE(pathInside(dir.path(), QStringLiteral("out/x.txt")).isEmpty());
}

} // namespace
