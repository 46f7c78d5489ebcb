#include <gtest/gtest.h>
#include <QSet>
#include "registers/accountcode.h"

using namespace pemk::registers;

namespace {

struct MaskCase {
    const char* graus;
    int ndi;
    const char* code;
    const char* masked;  // before padding
    const char* level;
    bool synthetic;
};

const MaskCase kMaskCases[] = {
    // the usual five-level mask X.X.XX.X.XXX
    {"02040709", 12, "1", "1", "0", true},
    {"02040709", 12, "11", "1.1", "1", true},
    {"02040709", 12, "1101", "1.1.01", "2", true},
    {"02040709", 12, "11010", "1.1.01.0", "3", true},
    {"02040709", 12, "1101001", "1.1.01.0.01", "4", true},
    {"02040709", 12, "11010010", "1.1.01.0.010", "4", false},
    {"02040709", 12, "1101001001", "1.1.01.0.01001", "4", false},
    {"02040709", 12, "  11010010     ", "1.1.01.0.010", "4", false},
    // three levels: the last one takes every further digit
    {"0204", 12, "11", "1.1", "1", true},
    {"0204", 12, "1101", "1.1.01", "2", true},
    {"0204", 12, "11010010", "1.1.010010", "2", true},
    // separators past the end: only one trailing full stop is removed
    {"02040811", 12, "11010", "1.1.010.", "3", true},
    {"02040811", 12, "11010010", "1.1.010.01.0", "4", false},
    // the one-character form of a new control record, read as pairs 24 and 79
    {"2479", 12, "11", "11", "0", true},
    {"2479", 12, "1101", "1101.", "1", true},
    {"2479", 12, "11010", "11010.", "1", true},
    {"2479", 12, "11010010", "11010010.", "1", true},
    // blank mask: no separators; synthetic while shorter than ndi
    {"", 12, "11010010", "11010010", "0", true},
    {"               ", 8, "11010010", "11010010", "0", false},
    {"", 8, "1101001", "1101001", "0", true},
    // odd length: the last character is a pair of value 0 (separator in front)
    {"02040", 12, "1101", ".1.1.01", "3", true},
    {"02040", 12, "110", "1.1.0", "2", true},
    {"02040", 10, "11010010", ".1.1.010010", "3", false},  // 8 + 2.5 is not below 10
    {"02040", 10, "1101001", ".1.1.01001", "3", true},     // 7 + 2.5 is below 10
    // an empty code stays empty
    {"02040709", 12, "", "", "0", true},
};

} // namespace

TEST(AccountCode, MaskedFormLevelAndSyntheticTable)
{
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(std::string("mask '") + c.graus + "' code '" + c.code + "'");
        const pemk::engine::Mask mask{c.ndi, c.graus};
        const QString code = QString::fromLatin1(c.code);
        const QString expected = QString::fromLatin1(c.masked).leftJustified(15, QLatin1Char(' '));
        EXPECT_EQ(MASCARA(code, mask), expected);
        EXPECT_EQ(FUN_GRAU(code, mask), QString::fromLatin1(c.level));
        EXPECT_EQ(SINTET(code, mask), c.synthetic);
    }
}

TEST(AccountCode, MaskedFormPadsToTableWidthButNeverCuts)
{
    const pemk::engine::Mask mask{12, "02040709"};
    EXPECT_EQ(MASCARA(QStringLiteral("11010010"), mask, 20), QStringLiteral("1.1.01.0.010        "));
    // 14 digits with four separators: 18 characters, longer than P_CODCTA
    EXPECT_EQ(MASCARA(QStringLiteral("11010010012345"), mask), QStringLiteral("1.1.01.0.010012345"));
}

TEST(AccountCode, EditPictureTable)
{
    const struct {
        const char* graus;
        int ndi;
        const char* picture;
    } cases[] = {
        {"02040709", 12, "@R 9.9.99.9.9999999"},
        {"0204", 12, "@R 9.9.9999999999"},
        {"02040811", 12, "@R 9.9.999.99.99999"},
        {"2479", 12, "@R 999999999999.."},
        {"", 12, "@R 999999999999"},
        {"02040709", 3, "@R 9.9.9999999999"},  // at most ndi - 1 separators
        {"02040709", 0, "@R 999999999999"},
        {"02  0709", 12, "@R 9.99999999999"},   // a blank pair ends the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graus);
        EXPECT_EQ(PICT_CTA({c.ndi, c.graus}), QString::fromLatin1(c.picture));
    }
    EXPECT_EQ(PICT_CTA2ANTIGO({12, "2479"}), QStringLiteral("@R 9.9.99.9.999"));
}

TEST(AccountCode, CheckDigitTable)
{
    const struct {
        const char* base;
        const char* full;
    } cases[] = {
        {"12345", "123455"},  // S 50, r 6
        {"00006", "000060"},  // r 1 -> 0
        {"00001", "000019"},
        {"00002", "000027"},
        {"00000", "000000"},  // r 0 -> 0
        {"0A001", "0A0019"},  // a non-digit counts 0
        {"1234567890123", "12345678901231"},  // weights keep growing past 9
        {"", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(GERAMOD11(QString::fromLatin1(c.base)), QString::fromLatin1(c.full));
    }
}

namespace {

// A chart reduced to its set of reduced codes.
class FakeReducedCodes : public ReducedCodeIndex {
public:
    QSet<QString> codes;
    QString highestReducedCode() const override
    {
        QString best;
        for (const QString& c : codes)
            if (c > best)
                best = c;
        return best;
    }
    bool hasReducedCode(const QString& code) const override { return codes.contains(code); }
};

} // namespace

TEST(AccountCode, NextReducedCodeFromTheHighest)
{
    FakeReducedCodes chart;
    QString field = QStringLiteral("      ");
    EXPECT_EQ(GERAPLACOD(field, chart), ReducedCodeCheck::Free);
    EXPECT_EQ(field, QStringLiteral("000019"));
    chart.codes.insert(field);

    field.clear();
    EXPECT_EQ(GERAPLACOD(field, chart), ReducedCodeCheck::Free);
    EXPECT_EQ(field, QStringLiteral("000027"));
    chart.codes.insert(field);

    // a typed code is only looked up, its check digit is not verified
    field = QStringLiteral("000019");
    EXPECT_EQ(GERAPLACOD(field, chart), ReducedCodeCheck::Exists);
    field = QStringLiteral("000011");
    EXPECT_EQ(GERAPLACOD(field, chart), ReducedCodeCheck::Free);
    EXPECT_EQ(field, QStringLiteral("000011"));

    // the alter dialog's button replaces whatever the field held
    field = QStringLiteral("000019");
    EXPECT_TRUE(G_ERAPLA2(field, chart));
    EXPECT_EQ(field, QStringLiteral("000035"));

    // the next number follows the highest, not the first gap
    chart.codes.insert(QStringLiteral("123455"));
    EXPECT_EQ(nextReducedCode(chart.highestReducedCode()), GERAMOD11(QStringLiteral("12346")));
}

TEST(AccountCode, ReducedCodeSequenceEnds)
{
    EXPECT_EQ(nextReducedCode(QStringLiteral("999980")), GERAMOD11(QStringLiteral("99999")));
    EXPECT_EQ(nextReducedCode(QStringLiteral("999998")), std::nullopt);

    FakeReducedCodes chart;
    chart.codes.insert(QStringLiteral("999998"));
    QString field;
    EXPECT_EQ(GERAPLACOD(field, chart), ReducedCodeCheck::Exhausted);
    EXPECT_TRUE(field.isEmpty());
    field = QStringLiteral("000019");
    EXPECT_FALSE(G_ERAPLA2(field, chart));
    EXPECT_EQ(field, QStringLiteral("000019"));
}

