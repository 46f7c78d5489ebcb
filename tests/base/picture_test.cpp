#include "base/picture.h"

#include <gtest/gtest.h>

using namespace pemk::base;

namespace {

struct TextCase {
    const char* value;
    const char* picture;
    const char* shown;
};

TEST(Transform, TextPictures)
{
    const TextCase cases[] = {
        {"11222333000181", "@R 99.999.999/9999-99", "11.222.333/0001-81"},
        {"000019", "@R 99999-9", "00001-9"},
        {"58000123", "@R 99999-999", "58000-123"},
        {"12345678901", "@R 999.999.999-99", "123.456.789-01"},
        {"pb2012001", "@R !!/9999/999", "PB/2012/001"},
        {"pb123456x7", "@R !! 999.999/!-9", "PB 123.456/X-7"},
        {"abc ção", "@!", "ABC ÇÃO"},
        {"abc", "!XX", "Abc"},
        // Without "@R" a literal takes the place of the value's character.
        {"(83)3222-1234", "(99)9999-9999", "(83)3222-1234"},
        {"8332221234", "99-99", "83-22"},
        // Short values are padded, literals still shown.
        {"", "@R 99.999", "  .   "},
        {"1234", "@R 99999-9", "1234 - "},
        {"12345678901234", "@R 999.999.999.99999", "123.456.789.01234"},
        {"1234567890123", "@R 999.999.999.99999", "123.456.789.0123 "},
        {"texto", "", "texto"},
        {"abc", "@K 999", "abc"},
        {"a, b", "@S!", "A, B"},
        {"123", "@999", "123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transform(QString::fromUtf8(c.value), QString::fromUtf8(c.picture)),
                  QString::fromUtf8(c.shown))
            << c.value << " under " << c.picture;
}

struct NumberCase {
    double value;
    const char* picture;
    const char* shown;
};

TEST(Transform, NumberPictures)
{
    const NumberCase cases[] = {
        {1234567.89, "@E 999,999,999.99", "  1.234.567,89"},
        {-5, "@E 999,999,999.99", "         -5,00"},
        {0, "@E 999,999,999.99", "          0,00"},
        {0.5, "@E 999,999,999.99", "          0,50"},
        {-0.5, "@E 999,999,999.99", "         -0,50"},
        {-123, "@E 999,999.99", "   -123,00"},
        {-123456, "@E 999,999.99", "*******,**"}, // no room for the sign
        {-999999999.99, "@E 9999,999,999.99", "-999.999.999,99"},
        {1234567.89, "999,999,999.99", "  1,234,567.89"},
        {1234567.89, "@E 999,999.99", "*******,**"},
        {1000, "@E 999", "***"},
        {12, "@E 999", " 12"},
        {1.005, "@E 9.99", "1,01"},     // rounds the decimal value, half away from zero
        {-1.005, "@E 99.99", "-1,01"},
        {2.675, "99.99", " 2.68"},
        {1234.5, "@E 999999", "  1235"},
        {31, "99", "31"},
        {0, "@Z 999.99", "      "},
        {5, "@B 999", "5  "},
        {1234567.89, "@E 999999999.99", "  1234567,89"},
        {-0.001, "999.99", "  0.00"}, // a zero after rounding has no sign
        {7, "@E 99", " 7"},
        {123456, "@E 999999", "123456"},
        {1234.5, "@E 999,999", "  1.235"},
        {-0.5, "@E 9,999,999.99", "       -0,50"},
        {12345.6, "@E 99,999.99", "12.345,60"},
        {-1234.5, "@R 999999,999.99", "    -1,234.50"},
        {99999999.99, "@E 99,999,999.99", "99.999.999,99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transform(c.value, QString::fromUtf8(c.picture)), QString::fromUtf8(c.shown))
            << c.value << " under " << c.picture;
}

TEST(Transform, MoneyIsExactForLargeAmounts)
{
    EXPECT_EQ(transform(Money::fromCents(123456789012345), u"@E 9,999,999,999,999.99"),
              QStringLiteral("1.234.567.890.123,45"));
    EXPECT_EQ(transform(Money::fromCents(-500), u"@E 999,999,999.99"), QStringLiteral("         -5,00"));
    EXPECT_EQ(transform(Money::fromCents(123456), u""), QStringLiteral("      1234.56"));
    EXPECT_EQ(transform(Money::fromCents(123456), u"@E"), QStringLiteral("      1234,56"));
}

TEST(PictureParse, FunctionsAndTemplate)
{
    const Picture p = Picture::parse(u"@E 999,999.99");
    EXPECT_TRUE(p.european);
    EXPECT_EQ(p.mask, QStringLiteral("999,999.99"));
    const Picture s = Picture::parse(u"@S20!");
    EXPECT_EQ(s.scrollWidth, 20);
    EXPECT_TRUE(s.upper);
    const Picture odd = Picture::parse(u"@999"); // no template at all
    EXPECT_TRUE(odd.mask.isEmpty());
    EXPECT_TRUE(Picture::parse(u"@K 99999").clearOnKey);
}

TEST(EntryMask, TextWithInsertedLiterals)
{
    EntryMask m(QStringLiteral("@R 99999-9"), ValueKind::Text, 6);
    EXPECT_EQ(m.length(), 7);
    EXPECT_EQ(m.display(QStringLiteral("000019")), QStringLiteral("00001-9"));
    EXPECT_EQ(m.value(QStringLiteral("00001-9")).toString(), QStringLiteral("000019"));
    EXPECT_TRUE(m.isEditable(4));
    EXPECT_FALSE(m.isEditable(5));
    EXPECT_EQ(m.nextEditable(4), 6);
    EXPECT_EQ(m.prevEditable(6), 4);
    EXPECT_EQ(m.firstEditable(), 0);
    EXPECT_EQ(m.accept(0, u'7'), QChar(u'7'));
    EXPECT_FALSE(m.accept(0, u'a'));
    EXPECT_FALSE(m.accept(5, u'1')); // the literal
    EXPECT_EQ(m.display(QString()), QStringLiteral("     - "));
}

TEST(EntryMask, CnpjRoundTripAndStoredLiterals)
{
    EntryMask cnpj(QStringLiteral("@R 99.999.999/9999-99"), ValueKind::Text, 14);
    const QString shown = cnpj.display(QStringLiteral("11222333000181"));
    EXPECT_EQ(shown, QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(cnpj.value(shown).toString(), QStringLiteral("11222333000181"));

    EntryMask seq(QStringLiteral("@R !!/9999/999"), ValueKind::Text, 11);
    seq.setStoreLiterals(true);
    EXPECT_EQ(seq.value(QStringLiteral("PB/2012/001")).toString(), QStringLiteral("PB/2012/001"));
    EXPECT_EQ(seq.display(QStringLiteral("PB/2012/001")), QStringLiteral("PB/2012/001"));

    // Without "@R" the literals are part of the value.
    EntryMask phone(QStringLiteral("(99)9999-9999"), ValueKind::Text, 13);
    EXPECT_EQ(phone.value(QStringLiteral("(83)3222-1234")).toString(), QStringLiteral("(83)3222-1234"));
    EXPECT_EQ(phone.display(QString()), QStringLiteral("(  )    -    "));
}

TEST(EntryMask, UpperCaseAndCharacterClasses)
{
    EntryMask upper(QStringLiteral("@!"), ValueKind::Text, 5);
    EXPECT_EQ(upper.length(), 5);
    QString typed = upper.display(QString());
    const QString keys = QStringLiteral("abc");
    for (int i = 0; i < keys.size(); ++i)
        typed[i] = *upper.accept(i, keys[i]);
    EXPECT_EQ(upper.value(typed).toString(), QStringLiteral("ABC  "));
    EXPECT_EQ(upper.accept(0, u'ç'), QChar(u'Ç'));

    EntryMask classes(QStringLiteral("!ANLYX9#"), ValueKind::Text, 8);
    struct { int pos; QChar typed; std::optional<QChar> result; } cases[] = {
        {0, u'a', QChar(u'A')}, {1, u'b', QChar(u'b')}, {1, u'1', std::nullopt},
        {2, u'1', QChar(u'1')}, {2, u'-', std::nullopt}, {3, u't', QChar(u'T')},
        {3, u'x', std::nullopt}, {4, u'n', QChar(u'N')}, {4, u't', std::nullopt},
        {5, u'-', QChar(u'-')}, {6, u'-', std::nullopt}, {7, u'-', QChar(u'-')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classes.accept(c.pos, c.typed), c.result) << c.pos;
}

TEST(EntryMask, NumbersAndMoney)
{
    EntryMask m(QStringLiteral("@E 999,999,999.99"), ValueKind::Money, 19, 2);
    EXPECT_EQ(m.length(), 14);
    EXPECT_EQ(m.decimalPos(), 11);
    const QString shown = m.display(QVariant::fromValue(Money::fromCents(123456789)));
    EXPECT_EQ(shown, QStringLiteral("  1.234.567,89"));
    EXPECT_EQ(m.value(shown).value<Money>(), Money::fromCents(123456789));
    EXPECT_EQ(m.value(QStringLiteral("         -5,00")).value<Money>(), Money::fromCents(-500));
    EXPECT_EQ(m.value(QStringLiteral("  1.2 4.5  ,8 ")).value<Money>(), Money::fromCents(124580));
    EXPECT_FALSE(m.isEditable(3)); // thousands mark
    EXPECT_FALSE(m.isEditable(11));
    EXPECT_EQ(m.accept(0, u'-'), QChar(u'-'));
    EXPECT_FALSE(m.accept(0, u'a'));

    EntryMask day(QStringLiteral("99"), ValueKind::Number, 2);
    EXPECT_EQ(day.display(7), QStringLiteral(" 7"));
    EXPECT_DOUBLE_EQ(day.value(QStringLiteral("31")).toDouble(), 31.0);

    EntryMask plain(QString(), ValueKind::Number, 6, 2); // default template 999.99
    EXPECT_EQ(plain.display(12.5), QStringLiteral(" 12.50"));
    EXPECT_DOUBLE_EQ(plain.value(QStringLiteral("-12.25")).toDouble(), -12.25);
}

TEST(EntryMask, Dates)
{
    EntryMask m(QStringLiteral("@D"), ValueKind::Date, 8);
    EXPECT_EQ(m.length(), 10);
    EXPECT_FALSE(m.isEditable(2));
    EXPECT_EQ(m.display(QVariant::fromValue(Date(2024, 2, 29))), QStringLiteral("29/02/2024"));
    EXPECT_EQ(m.display(QVariant::fromValue(Date())), QStringLiteral("  /  /    "));
    EXPECT_EQ(m.value(QStringLiteral("29/02/2024")).value<Date>(), Date(2024, 2, 29));
    EXPECT_FALSE(m.value(QStringLiteral("29/02/2023")).isValid());
    const QVariant blank = m.value(QStringLiteral("  /  /    "));
    ASSERT_TRUE(blank.isValid());
    EXPECT_TRUE(blank.value<Date>().isNull());
}

} // namespace
