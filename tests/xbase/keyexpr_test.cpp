#include "xbase/keyexpr.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pemk::xbase;

namespace {

// LANCAM C6 @1, DATALA D8 @7, VALORD N19.2 @15, NOME C10 @34
FieldList fields()
{
    return {{"LANCAM", 'C', 6, 0, 1}, {"DATALA", 'D', 8, 0, 7}, {"VALORD", 'N', 19, 2, 15},
            {"NOME", 'C', 10, 0, 34}};
}

std::string record(const std::string& lancam, const std::string& date, double value, const std::string& nome)
{
    std::string r(44, ' ');
    std::memcpy(&r[1], lancam.data(), std::min<size_t>(6, lancam.size()));
    std::memcpy(&r[7], date.data(), std::min<size_t>(8, date.size()));
    char num[32];
    std::snprintf(num, sizeof num, "%19.2f", value);
    std::memcpy(&r[15], num, 19);
    std::memcpy(&r[34], nome.data(), std::min<size_t>(10, nome.size()));
    return r;
}

} // namespace

TEST(KeyExpr, CharacterExpressions)
{
    // "Ação é" in Windows-1252 bytes.
    const std::string accented = "a\xE7\xE3o \xE9z\xFF\x9A";
    const std::string rec = record("000042", "20240325", -12.5, accented);
    struct Case {
        const char* expr;
        int length;
        std::string key;
    } cases[] = {
        {"lancam", 6, "000042"},
        {"LanCam", 6, "000042"},
        {"dtoc(datala)+lancam", 16, "25/03/2024000042"},
        {"DTOS(DATALA)", 8, "20240325"},
        {"nome+dtoc(datala)", 20, accented + " 25/03/2024"},
        {"UPPER(nome)", 10, "A\xC7\xC3O \xC9Z\x9F\x8A "},
        {"STR(valord,10,2)", 10, "    -12.50"},
        {"STR(valord)", 10, "       -13"},
        {"STR(valord,2)", 2, "**"},
        {"SUBSTR(lancam,3,2)", 2, "00"},
        {"SUBSTR(lancam,5)", 2, "42"},
        {"substr( lancam , 4 , 10 )", 3, "042"},
        {"UPPER(SUBSTR(nome,1,3))+lancam", 9, "A\xC7\xC3" "000042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        KeyExpr e(c.expr, fields());
        EXPECT_EQ(e.keyType(), 'C');
        EXPECT_EQ(e.keyLength(), c.length);
        EXPECT_EQ(e.evaluate(rec), c.key);
    }
}

TEST(KeyExpr, BlankDates)
{
    const std::string rec = record("000001", "        ", 0, "");
    EXPECT_EQ(KeyExpr("dtoc(datala)", fields()).evaluate(rec), "  /  /    ");
    EXPECT_EQ(KeyExpr("dtos(datala)", fields()).evaluate(rec), "        ");
    KeyExpr d("datala", fields());
    EXPECT_EQ(d.keyType(), 'N');
    EXPECT_EQ(d.evaluate(rec), encodeNumericKey(0.0));
}

TEST(KeyExpr, NumericAndDateKeysSortByValue)
{
    EXPECT_EQ(julianDay(2000, 1, 1), 2451545);
    KeyExpr d("DATALA", fields());
    EXPECT_EQ(d.keyLength(), 8);
    EXPECT_EQ(d.evaluate(record("", "20000101", 0, "")), encodeNumericKey(2451545.0));
    EXPECT_LT(d.evaluate(record("", "19991231", 0, "")), d.evaluate(record("", "20000101", 0, "")));
    EXPECT_LT(d.evaluate(record("", "        ", 0, "")), d.evaluate(record("", "19000101", 0, "")));

    KeyExpr v("valord", fields());
    EXPECT_EQ(v.keyType(), 'N');
    const double values[] = {-1e9, -12.5, -0.01, 0.0, 0.01, 3.0, 12.5, 1e12};
    for (size_t i = 0; i + 1 < std::size(values); ++i) {
        const std::string a = v.evaluate(record("", "", values[i], ""));
        const std::string b = v.evaluate(record("", "", values[i + 1], ""));
        EXPECT_LT(a, b) << values[i] << " vs " << values[i + 1];  // std::string compares as unsigned bytes
        EXPECT_DOUBLE_EQ(decodeNumericKey(a), values[i]);
    }
    EXPECT_EQ(encodeNumericKey(-0.0), encodeNumericKey(0.0));
    std::string blank(44, ' ');
    EXPECT_EQ(v.evaluate(blank), encodeNumericKey(0.0));
}

TEST(KeyExpr, RejectsBadExpressions)
{
    for (const char* bad : {"nosuch", "dtoc(lancam)", "lancam+valord", "datala+lancam", "upper(valord)",
                            "lancam)", "dtoc(datala", "foo(lancam)", "", "str(valord,0)", "substr(nome,0,2)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(KeyExpr(bad, fields()), XbaseError);
    }
    KeyExpr e("lancam", fields());
    EXPECT_THROW(e.evaluate(std::string(4, ' ')), XbaseError);
}
