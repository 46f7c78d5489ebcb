// The period value and the session's paths.
#include "engine/period.h"
#include "engine/session.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using pemk::engine::Period;
using pemk::engine::Session;

// Each row gives a month and a two-digit year and the texts expected from them. The December and
// January rows check that next and previous cross the year: 12/24 gives 0125 as next, and 01/24
// gives 1223 as previous.
TEST(EnginePeriod, DerivedTextsWrapAtTheYearsEnds)
{
    struct Case {
        int month, year;
        const char *mm, *yy, *mmyy, *next, *previous, *nextMonth, *before, *after, *four;
    };
    // The rows for years 99 and 0 show that next and previous wrap the two-digit year: 12/99 goes
    // on to 0100, and 01/00 goes back to 1299. fourDigitYear gives 1999 for 99, 2000 for 0 and
    // 2089 for 89. The before and after texts are expected exactly as listed.
    const Case cases[] = {
        {3, 24, "03", "24", "0324", "0424", "0224", "04", "23", "25", "2024"},
        {12, 24, "12", "24", "1224", "0125", "1124", "01", "23", "25", "2024"},
        {1, 24, "01", "24", "0124", "0224", "1223", "02", "23", "25", "2024"},
        {12, 99, "12", "99", "1299", "0100", "1199", "01", "98", "100", "1999"},
        {1, 0, "01", "00", "0100", "0200", "1299", "02", "-1", "01", "2000"},
        {12, 89, "12", "89", "1289", "0190", "1189", "01", "88", "90", "2089"},
    };
    for (const Case& c : cases) {
        const Period p(c.month, c.year);
        // Labels a failing expectation with the row's mmyy text, so it is clear which row failed.
        SCOPED_TRACE(c.mmyy);
        EXPECT_EQ(p.mm(), QLatin1String(c.mm));
        EXPECT_EQ(p.yy(), QLatin1String(c.yy));
        EXPECT_EQ(p.mmyy(), QLatin1String(c.mmyy));
        EXPECT_EQ(p.next().mmyy(), QLatin1String(c.next));
        EXPECT_EQ(p.previous().mmyy(), QLatin1String(c.previous));
        EXPECT_EQ(p.nextMonthText(), QLatin1String(c.nextMonth));
        EXPECT_EQ(p.yearBeforeText(), QLatin1String(c.before));
        EXPECT_EQ(p.yearAfterText(), QLatin1String(c.after));
        EXPECT_EQ(p.fourDigitYear(), QLatin1String(c.four));
    }
    // The last December before any month of year 0 is December of year 99. The wrap goes back
    // across the century boundary.
    EXPECT_EQ(Period(5, 0).lastDecember(), Period(12, 99));
}

TEST(EnginePeriod, FromTheDialogsTexts)
{
    // Blanks around the dialog's texts are accepted: "3 " and " 4" give the same period as
    // Period(3, 4).
    EXPECT_EQ(Period::fromText(QStringLiteral("3 "), QStringLiteral(" 4")), Period(3, 4));
    EXPECT_EQ(Period::fromText(QStringLiteral("12"), QStringLiteral("99")), Period(12, 99));
    // Every pair here is refused: a month outside 1..12, a blank month or year, a non-digit, or a
    // three-digit year. The result of fromText is tested as false, not caught as an exception.
    for (auto [m, y] : {std::pair{"13", "24"}, {"00", "24"}, {"  ", "24"}, {"03", "  "}, {"a3", "24"}, {"03", "124"}})
        EXPECT_FALSE(Period::fromText(QLatin1String(m), QLatin1String(y))) << m << "/" << y;
    // Out-of-range numbers given to the constructor throw invalid_argument. Month 0 and year 100
    // both throw.
    EXPECT_THROW(Period(0, 24), std::invalid_argument);
    EXPECT_THROW(Period(1, 100), std::invalid_argument);
}

// The company folder exists on disk as "emp01" and the table as "Plano.dbf", while the session
// names them in upper case.
TEST(EngineSession, PathsFoundWithoutRegardToCase)
{
    pemk::test::TempDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("emp01"));
    QFile f(dir.path() + QStringLiteral("/emp01/Plano.dbf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Session s;
    s.root = dir.path();
    s.company = QStringLiteral("EMP01");
    // companyPath only joins the root and the company as given. It yields "/EMP01" although the
    // folder on disk is lowercase.
    EXPECT_EQ(s.companyPath(), dir.path() + QStringLiteral("/EMP01"));
    // tablePath finds the existing file without regard to case and returns the names as stored, in
    // a std::string.
    EXPECT_EQ(s.tablePath(pemk::engine::PLANO()), (dir.path() + QStringLiteral("/emp01/Plano.dbf")).toStdString());
    // A file that does not exist keeps the requested name, but it goes under the company folder as
    // found on disk.
    EXPECT_EQ(s.companyFile(QStringLiteral("LOTE0324.DBF")), dir.path() + QStringLiteral("/emp01/LOTE0324.DBF"));
    // rootFile only joins the data root and the name given.
    EXPECT_EQ(s.rootFile(QStringLiteral("SEMPRE09.DBF")), dir.path() + QStringLiteral("/SEMPRE09.DBF"));
    // The working copy of the 03/24 journal gets a "~" before its file name and lives in the
    // company folder found on disk.
    EXPECT_EQ(s.workingPath(pemk::engine::DIAR("03", "24")), (dir.path() + QStringLiteral("/emp01/~DIAR0324.DBF")).toStdString());
}
