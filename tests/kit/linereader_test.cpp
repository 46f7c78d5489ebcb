#include "kit/linereader.h"

#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using pemk::kit::LineReader;
using pemk::test::TempDir;

namespace {

QString write(const TempDir& dir, const std::string& bytes)
{
    const QString path = dir.file("in.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
    return path;
}

std::vector<std::string> readAllLines(const QString& path)
{
    LineReader in;
    EXPECT_TRUE(in.open(path));
    std::vector<std::string> lines;
    while (!in.atEnd())
        lines.push_back(*in.readBytes());
    EXPECT_FALSE(in.readBytes());
    EXPECT_EQ(in.lineNumber(), int(lines.size()));
    return lines;
}

} // namespace

TEST(LineReader, LineEnds)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        std::string bytes;
        V lines;
    } cases[] = {
        {"CR LF", "a\r\nbb\r\n", {"a", "bb"}},
        {"LF", "a\nbb\n", {"a", "bb"}},
        {"last line without an end", "a\r\nbb", {"a", "bb"}},
        {"empty file", "", {}},
        {"empty lines", "\r\n\n\r\n", {"", "", ""}},
        {"a CR alone stays", "a\rb\r\n", {"a\rb"}},
        {"DOS end mark after the last line", "x\r\n\x1A", {"x"}},
        {"DOS end mark ending the last line", "x\x1A", {"x"}},
        {"end mark inside a line", "x\x1Ay\n", {"x\x1Ay"}},
        {"end mark alone on a line before others", "\x1A\nz\n", {"\x1A", "z"}},
    };
    TempDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(readAllLines(write(dir, c.bytes)), c.lines) << c.name;
}

TEST(LineReader, LongLinesAcrossTheReadBuffer)
{
    TempDir dir;
    // The CR of the first line is the last byte of a 64 KiB read, its LF the first of the next.
    const std::string first(64 * 1024 - 1, 'A');
    const std::string second(200 * 1024, 'B');
    const auto lines = readAllLines(write(dir, first + "\r\n" + second + "\r\nfim"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], second);
    EXPECT_EQ(lines[2], "fim");
}

TEST(LineReader, Windows1252TextAndFailures)
{
    TempDir dir;
    LineReader in(write(dir, "A\xE7\xE3o \x80 1\r\n"));
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.readLine(), QString::fromUtf8("Ação € 1"));
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.readLine());

    LineReader missing;
    EXPECT_FALSE(missing.open(dir.file("nada.txt")));
    EXPECT_TRUE(missing.atEnd());
    EXPECT_FALSE(missing.readBytes());
    // Opening another file starts over.
    ASSERT_TRUE(in.open(write(dir, "um\ndois\n")));
    EXPECT_EQ(in.readBytes(), std::string("um"));
    in.close();
    EXPECT_TRUE(in.atEnd());
}
