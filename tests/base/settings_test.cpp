#include "base/settings.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pemk::base;

namespace {

int modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

TEST(Settings, NoBuiltInValues)
{
    pemk::test::TempDir dir;
    Settings s(dir.file(QStringLiteral("none/pemk.conf")));
    for (const char* key : {keys::SupportFtpHost, keys::SupportFtpPassword, keys::WebVersionUrl,
                            keys::OfficeName, keys::Calculator, "drives/C"})
        EXPECT_TRUE(s.value(QString::fromLatin1(key)).isEmpty()) << key;
    EXPECT_TRUE(s.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(s.filePath())); // reading creates nothing
}

TEST(Settings, WrittenOwnerOnlyAndReadBack)
{
    pemk::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("cfg/pemk/pemk.conf"));
    {
        Settings s(path);
        ASSERT_TRUE(s.setValue(QString::fromLatin1(keys::SupportFtpPassword), QStringLiteral("p=a\\ss\nwo rd ")));
        ASSERT_TRUE(s.setValue(QString::fromLatin1(keys::OfficeName), QString::fromUtf8("Escritório São José")));
        ASSERT_TRUE(s.setValue(keys::drive(u'e'), QStringLiteral("/media/pen")));
        ASSERT_TRUE(s.setValue(QStringLiteral("plain"), QStringLiteral("x")));
        ASSERT_TRUE(s.setValue(QStringLiteral("quoted/lead"), QStringLiteral(" \"a\" ")));
        ASSERT_TRUE(s.setValue(QStringLiteral("quoted/open"), QStringLiteral("\"b")));
    }
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("cfg/pemk"))), 0700);
    Settings again(path);
    EXPECT_EQ(again.value(QString::fromLatin1(keys::SupportFtpPassword)), QStringLiteral("p=a\\ss\nwo rd "));
    EXPECT_EQ(again.value(QString::fromLatin1(keys::OfficeName)), QString::fromUtf8("Escritório São José"));
    EXPECT_EQ(again.value(QStringLiteral("drives/E")), QStringLiteral("/media/pen"));
    EXPECT_EQ(again.value(QStringLiteral("plain")), QStringLiteral("x"));
    EXPECT_EQ(again.value(QStringLiteral("quoted/lead")), QStringLiteral(" \"a\" "));
    EXPECT_EQ(again.value(QStringLiteral("quoted/open")), QStringLiteral("\"b"));
    ASSERT_TRUE(again.remove(QStringLiteral("plain")));
    EXPECT_FALSE(Settings(path).contains(QStringLiteral("plain")));
    EXPECT_FALSE(again.setValue(QStringLiteral("bad=key"), QStringLiteral("v")));
}

TEST(Settings, WiderModeIsNarrowedOnRead)
{
    pemk::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("pemk.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[support]\nftpHost=ftp.example.org\n; comment\n[web]\r\nversionUrl = http://x/v\r\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    Settings s(path);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(s.value(QString::fromLatin1(keys::SupportFtpHost)), QStringLiteral("ftp.example.org"));
    // Blanks around "=" are not part of the value.
    EXPECT_EQ(s.value(QString::fromLatin1(keys::WebVersionUrl)), QStringLiteral("http://x/v"));
}

TEST(Settings, LocationFromEnvironment)
{
    pemk::test::TempDir dir;
    const QByteArray old = qgetenv("PEMK_CONFIG_DIR");
    qputenv("PEMK_CONFIG_DIR", dir.path().toUtf8());
    EXPECT_EQ(Settings::defaultPath(), dir.file(QStringLiteral("pemk.conf")));
    Settings s;
    ASSERT_TRUE(s.setValue(QStringLiteral("tools/calculator"), QStringLiteral("gnome-calculator")));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("pemk.conf"))));
    if (old.isEmpty())
        qunsetenv("PEMK_CONFIG_DIR");
    else
        qputenv("PEMK_CONFIG_DIR", old);
    if (qEnvironmentVariableIsEmpty("PEMK_CONFIG_DIR")) {
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        EXPECT_EQ(Settings::defaultPath(), dir.file(QStringLiteral("pemk/pemk.conf")));
        if (oldXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
    }
}

} // namespace
