#include "base/codepage.h"

#include <gtest/gtest.h>

using namespace pemk::base;

namespace {

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(CodePage, PortugueseLettersFrom1252To850)
{
    // á é í ó ú â ê ô ã õ ç Á É Ç º ª
    const QString letters = QString::fromUtf8("áéíóúâêôãõçÁÉÇºª");
    const std::string ansi = toCp1252(letters);
    EXPECT_EQ(ansi, bytes({0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xE2, 0xEA, 0xF4, 0xE3, 0xF5, 0xE7, 0xC1,
                           0xC9, 0xC7, 0xBA, 0xAA}));
    EXPECT_EQ(cp1252ToCp850(ansi), bytes({0xA0, 0x82, 0xA1, 0xA2, 0xA3, 0x83, 0x88, 0x93, 0xC6,
                                          0xE4, 0x87, 0xB5, 0x90, 0x80, 0xA7, 0xA6}));
    EXPECT_EQ(fromCp850(cp1252ToCp850(ansi)), letters);
    EXPECT_EQ(fromCp1252(ansi), letters);
    EXPECT_EQ(toCp850(letters), cp1252ToCp850(ansi));
}

TEST(CodePage, CharactersWithout850FormBecomePlain)
{
    // € ‚ „ … ‘ ’ “ ” – — Š š Ž ž Œ œ Ÿ ™ ‰
    const std::string ansi = bytes({0x80, 0x82, 0x84, 0x85, 0x91, 0x92, 0x93, 0x94, 0x96, 0x97, 0x8A,
                                    0x9A, 0x8E, 0x9E, 0x8C, 0x9C, 0x9F, 0x99, 0x89});
    EXPECT_EQ(cp1252ToCp850(ansi), "?,\".''\"\"--SsZzOoY??");
    EXPECT_EQ(cp1252ToCp850("Texto ASCII 123\r\n"), "Texto ASCII 123\r\n");
}

TEST(CodePage, RoundTripsAndUnmappable)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(toCp1252(fromCp1252(one)), one) << b;
        EXPECT_EQ(toCp850(fromCp850(one)), one) << b;
    }
    EXPECT_EQ(toCp1252(QString::fromUtf8("a\u4E2Db")), "a?b");
    EXPECT_EQ(toCp850(QString::fromUtf8("€")), "?");
    EXPECT_EQ(fromCp1252(bytes({0x80})), QString::fromUtf8("€"));
    EXPECT_EQ(fromCp850(bytes({0xC4, 0xB3})), QString::fromUtf8("─│"));
}

} // namespace
