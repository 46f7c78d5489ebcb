#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <functional>

#include "reports/tdosprn.h"
#include "support/testsupport.h"

using pemk::reports::TDosPrn;
using pemk::test::TempDir;

namespace {

QByteArray hex(const QByteArray& bytes) { return bytes.toHex(' ').toUpper(); }

// Runs the steps on a fresh stream, finishes it and returns the file's bytes.
QByteArray streamBytes(const std::function<void(TDosPrn&)>& steps)
{
    TempDir dir;
    TDosPrn prn;
    EXPECT_TRUE(prn.New(QStringLiteral("tela.prn"), dir.path()));
    prn.StartPage();
    steps(prn);
    EXPECT_TRUE(prn.End());
    return pemk::test::readAll(prn.fileName());
}

struct StreamCase {
    const char* name;
    std::function<void(TDosPrn&)> steps;
    const char* bytes;  // hexadecimal
};

} // namespace

TEST(TDosPrn, ByteStreamTable)
{
    const StreamCase cases[] = {
        {"worked example",
         [](TDosPrn& p) {
             p.Command(p.cNormal);
             p.Say(1, 1, "ABC");
             p.Say(1, 10, "X");
             p.Say(3, 0, "Y");
             p.EndPage();
         },
         "12 0D 0A 20 41 42 43 20 20 20 20 20 20 58 0D 0A 0D 0A 59 0C"},
        {"two pages: a row above the current one starts the next page",
         [](TDosPrn& p) {
             p.Say(0, 0, "P1");
             p.Say(2, 3, "A");
             p.Say(1, 0, "P2");
             p.EndPage();
         },
         "50 31 0D 0A 0D 0A 20 20 20 41 0C 0D 0A 50 32 0C"},
        {"same row: the current column appends, one to the left breaks the page",
         [](TDosPrn& p) {
             p.Say(0, 0, "AB");
             p.Say(0, 2, "C");
             p.Say(0, 2, "D");
         },
         "41 42 43 0C 20 20 44 0C"},
        {"a pitch byte before a page-breaking Say stays on the old page",
         [](TDosPrn& p) {
             p.Say(2, 0, "A");
             p.Command(p.cCompress);
             p.Say(0, 0, "B");
             p.EndPage();
         },
         "0D 0A 0D 0A 41 0F 0C 42 0C"},
        {"End right after EndPage adds no page; End ends a pending page",
         [](TDosPrn& p) {
             p.Say(0, 0, "A");
             p.EndPage();
             p.Say(0, 0, "B");
         },
         "41 0C 42 0C"},
        {"Command: numbers, text lists, empty pieces, non-numbers, the members",
         [](TDosPrn& p) {
             p.Command(27, 64);
             p.Command("27,64");
             p.Command(27, "", 64);
             p.Command("27,,64");
             p.Command("x", " 7");
             p.Command(1, 2, "3,4", 5, 6);
             p.Command(p.cCompress, p.cNormal, p.cFormFeed);
             p.Command(199);  // control bytes are never converted
             p.Say(0, 0, "Z");
         },
         "1B 40 1B 40 1B 1B 00 07 01 02 03 04 05 06 0F 12 0C C7 5A 0C"},
        {"SayCmp: 17 characters advance 10 columns, 10 advance 6, 1 and 0 advance 1 and 0",
         [](TDosPrn& p) {
             p.SayCmp(0, 0, "ABCDEFGHIJKLMNOPQ");
             p.Say(0, 10, "|");
             p.SayCmp(1, 0, "ABCDEFGHIJ");
             p.Say(1, 6, "|");
             p.SayCmp(2, 0, "A");
             p.SayCmp(2, 1, "");
             p.Say(2, 1, "|");
         },
         "0F 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 12 7C 0D 0A "
         "0F 41 42 43 44 45 46 47 48 49 4A 12 7C 0D 0A 0F 41 12 0F 12 7C 0C"},
        {"text goes to code page 850 unless asked not to; columns count characters",
         [](TDosPrn& p) {
             p.Say(0, 0, QStringLiteral("Ação"));
             p.Say(0, 5, "X");
             p.Say(1, 0, QStringLiteral("é"), false);
             p.lAnsiToOem = false;
             p.SayCmp(1, 1, QStringLiteral("ç"));
             p.SayCmp(1, 2, QStringLiteral("ç"), true);
         },
         "41 87 C6 6F 20 58 0D 0A E9 0F E7 12 0F 87 12 0C"},
        {"margins move every placement",
         [](TDosPrn& p) {
             p.nTopMargin = 1;
             p.nLeftMargin = 2;
             p.Say(0, 0, "A");
             p.Say(0, 1, "B");
         },
         "0D 0A 20 20 41 42 0C"},
        {"without form feeds, ZeraBuffer writes the page early",
         [](TDosPrn& p) {
             p.lZeraBfr = true;
             p.Say(0, 0, "A");
             p.ZeraBuffer();
             p.Say(0, 3, "B");
             p.NewLine();
         },
         "41 20 20 42 0D 0A"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(streamBytes(c.steps)), QByteArray(c.bytes));
    }
}

TEST(TDosPrn, CodeBytesForThePreview)
{
    TDosPrn p;
    EXPECT_EQ(TDosPrn::CodeBytes(p.cCompress), std::string("\x0f"));
    EXPECT_EQ(TDosPrn::CodeBytes(QStringLiteral("27,64,,1")), std::string("\x1b\x40"));
    EXPECT_EQ(TDosPrn::CodeBytes(QStringLiteral("")), std::string());
}

TEST(TDosPrn, EachRunWritesItsOwnFile)
{
    TempDir dir;
    TDosPrn a, b, c;
    ASSERT_TRUE(a.New(QStringLiteral("tela.prn"), dir.path()));
    ASSERT_TRUE(b.New(QStringLiteral("tela.prn"), dir.path()));
    ASSERT_TRUE(c.New(QStringLiteral("../x/lpt1"), dir.path()));
    EXPECT_NE(a.fileName(), b.fileName());
    const QRegularExpression tela(QStringLiteral("^TELA-\\w{6}\\.PRN$"));
    EXPECT_TRUE(tela.match(QFileInfo(a.fileName()).fileName()).hasMatch()) << a.fileName().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^LPT1-\\w{6}\\.PRN$"))
                    .match(QFileInfo(c.fileName()).fileName())
                    .hasMatch())
        << c.fileName().toStdString();
    for (TDosPrn* p : {&a, &b, &c})
        EXPECT_EQ(QFileInfo(p->fileName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    a.Say(0, 0, "A");
    b.Say(0, 0, "B");
    EXPECT_TRUE(a.End());
    EXPECT_TRUE(b.End());
    EXPECT_TRUE(c.End());
    EXPECT_EQ(pemk::test::readAll(a.fileName()), QByteArray("A\x0c"));
    EXPECT_EQ(pemk::test::readAll(b.fileName()), QByteArray("B\x0c"));
    EXPECT_EQ(QFileInfo(c.fileName()).size(), 0);

    // A run that stops before End leaves no file behind; a finished one keeps it
    // for the preview.
    QString unfinished;
    {
        TDosPrn d;
        ASSERT_TRUE(d.New(QStringLiteral("tela.prn"), dir.path()));
        d.Say(0, 0, "D");
        unfinished = d.fileName();
        EXPECT_TRUE(QFile::exists(unfinished));
        ASSERT_TRUE(d.New(QStringLiteral("tela.prn"), dir.path()));  // opened again
        EXPECT_FALSE(QFile::exists(unfinished));
        unfinished = d.fileName();
    }
    EXPECT_FALSE(QFile::exists(unfinished));
    EXPECT_TRUE(QFile::exists(a.fileName()));
}

TEST(TDosPrn, CreateFailureLeavesAUsableStreamThatReportsFailure)
{
    TempDir dir;
    TDosPrn p;
    EXPECT_FALSE(p.New(QStringLiteral("tela.prn"), dir.file(QStringLiteral("missing"))));
    EXPECT_LT(p.hDC, 0);
    EXPECT_EQ(p.LastError, ENOENT);
    p.Say(0, 0, "A");
    p.EndPage();
    EXPECT_NE(p.LastError, 0);
    EXPECT_FALSE(p.End());
    EXPECT_FALSE(p.Ok());
}

TEST(TDosPrn, WriteFailureIsNotAFinishedReport)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    TDosPrn p;
    ASSERT_TRUE(p.NewOnFile(QStringLiteral("/dev/full")));
    p.Say(0, 0, "A");
    p.EndPage();
    EXPECT_EQ(p.LastError, ENOSPC);
    EXPECT_EQ(p.nRow + p.nCol, 0);  // the stream goes on with the next page
    p.Say(0, 0, "B");
    EXPECT_FALSE(p.End());
    EXPECT_FALSE(p.Ok());

    TDosPrn q;
    ASSERT_TRUE(q.NewOnFile(QStringLiteral("/dev/full")));
    TempDir dir;
    QFile f(dir.file(QStringLiteral("in.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_FALSE(q.PrintFile(f.fileName()));
    EXPECT_EQ(q.LastError, ENOSPC);
    EXPECT_FALSE(q.End());
}

TEST(TDosPrn, PrintFileCopiesWholeFilesInBlocks)
{
    TempDir dir;
    const auto makeFile = [&](const QString& name, int size) {
        QByteArray data;
        for (int i = 0; i < size; ++i)
            data += char(i * 7 % 256);
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return data;
    };
    const QByteArray odd = makeFile(QStringLiteral("odd.bin"), 5000);
    const QByteArray even = makeFile(QStringLiteral("even.bin"), 4096);
    const QByteArray none = makeFile(QStringLiteral("empty.bin"), 0);

    TDosPrn p;
    ASSERT_TRUE(p.NewOnFile(dir.file(QStringLiteral("out.prn"))));
    EXPECT_TRUE(p.PrintFile(dir.file(QStringLiteral("odd.bin"))));
    EXPECT_TRUE(p.PrintFile(dir.file(QStringLiteral("even.bin"))));
    EXPECT_TRUE(p.PrintFile(dir.file(QStringLiteral("empty.bin"))));
    EXPECT_FALSE(p.PrintFile(dir.file(QStringLiteral("missing.bin"))));
    EXPECT_TRUE(p.End());
    EXPECT_EQ(pemk::test::readAll(dir.file(QStringLiteral("out.prn"))), odd + even + none);

    // a named output file is truncated on the next open
    TDosPrn q;
    ASSERT_TRUE(q.NewOnFile(dir.file(QStringLiteral("out.prn"))));
    EXPECT_TRUE(q.End());
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("out.prn"))).size(), 0);
}

TEST(TDosPrn, TemporaryFolderLookup)
{
    TempDir dir;
    const QByteArray saved = qgetenv("TEMP");
    const bool had = qEnvironmentVariableIsSet("TEMP");
    qputenv("TEMP", (dir.path() + QStringLiteral("/")).toLocal8Bit());
    EXPECT_EQ(pemk::reports::DIRTEMPDOWINDOWS(), dir.path());
    qputenv("TEMP", dir.file(QStringLiteral("missing")).toLocal8Bit());
    EXPECT_EQ(pemk::reports::DIRTEMPDOWINDOWS(), QDir::tempPath());
    if (had)
        qputenv("TEMP", saved);
    else
        qunsetenv("TEMP");
}
