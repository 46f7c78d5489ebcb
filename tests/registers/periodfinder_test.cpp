/*
 * Tests findWorkingPeriod, which works out a working month and a two-digit year from the file
 * names in a company directory, given a "today" date. Closed years show up as PLANOyy.DBF and
 * posted months as DIARmmyy.DBF. Files are created empty, so only their names matter.
 * IDENTIFICA_MES_ANO is checked to do the same for the App's open company while leaving the App's
 * month and year empty.
 */
#include "registers/periodfinder.h"

#include "core/app.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using pemk::registers::findWorkingPeriod;
using pemk::registers::WorkingPeriod;

namespace {

// A fixed date keeps the year cases independent of the clock. With this date the default year is
// "26" and probing reaches "27".
const QDate kToday(2026, 7, 15);

// touch creates an empty file. A failed ASSERT returns only from this helper, but the failure is
// still recorded.
void touch(const pemk::test::TempDir& dir, const QString& name)
{
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
}

// A journal name is DIAR, then the month in two digits, then yy. For example, month 3 with "21"
// gives DIAR0321.DBF.
void postMonths(const pemk::test::TempDir& dir, const QString& yy, std::initializer_list<int> months)
{
    for (int m : months)
        touch(dir, QStringLiteral("DIAR%1%2.DBF").arg(m, 2, 10, QLatin1Char('0')).arg(yy));
}

struct YearCase {
    const char* what;
    QStringList files;
    QString year;
};

} // namespace

TEST(WorkingPeriodFinder, WorkingYearFromClosedYears)
{
    // The year after the first run of closed years wins. With 05, 07 and 08 closed, "06" is the
    // first gap. Probing covers years 01 to one past today's year, so 27 counts and 28 does not.
    // With nothing found, today's year "26" is used.
    const YearCase cases[] = {
        {"nothing closed", {}, "26"},
        {"19 and 20 closed", {"PLANO19.DBF", "PLANO20.DBF"}, "21"},
        {"21 and 22 closed", {"PLANO21.DBF", "PLANO22.DBF"}, "23"},
        {"23 closed", {"PLANO23.DBF"}, "24"},
        {"first gap wins", {"PLANO05.dbf", "PLANO07.dbf", "PLANO08.dbf"}, "06"},
        {"year after today is probed", {"PLANO27.DBF"}, "28"},
        {"later years are not", {"PLANO28.DBF"}, "26"},
        {"year 00 is not probed", {"PLANO00.DBF"}, "26"},
        {"case of the name does not matter", {"Plano21.dbf", "plano22.DBF"}, "23"},
        {"other extensions do not count", {"PLANO21.CDX"}, "26"},
    };
    for (const auto& c : cases) {
        pemk::test::TempDir dir;
        for (const auto& f : c.files)
            touch(dir, f);
        EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", kToday).TANO, c.year) << c.what;
    }
}

TEST(WorkingPeriodFinder, TodaysYearIsTheDefault)
{
    pemk::test::TempDir dir;
    // With no files, the period is January of today's year.
    EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", QDate(2031, 1, 2)), (WorkingPeriod{"01", "31"}));
    // Probing stops at the year after today's: 2031's company with 32 closed.
    touch(dir, "PLANO32.DBF");
    EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", QDate(2031, 1, 2)).TANO, "33");
    // With today in 2030, probing stops at 31, so PLANO32 is not seen and "30" stays.
    EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", QDate(2030, 1, 2)).TANO, "30");
}

TEST(WorkingPeriodFinder, WorkingMonthByMode)
{
    struct Case {
        const char* what;
        std::initializer_list<int> posted;
        const char* g;
        const char* r;
    };
    // G gives the month after the run of posted months that starts at January. For example, 1 and
    // 3 posted gives "02", and all twelve give "13". R gives the last month of that run, or "01"
    // if January is missing.
    const Case cases[] = {
        {"none posted", {}, "01", "01"},
        {"January and March, not February", {1, 3}, "02", "01"},
        {"up to May", {1, 2, 3, 4, 5}, "06", "05"},
        {"all twelve", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "13", "12"},
        {"all but January", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "01", "01"},
    };
    for (const auto& c : cases) {
        pemk::test::TempDir dir;
        touch(dir, "PLANO20.DBF");  // working year 21
        postMonths(dir, "21", c.posted);
        // The year-20 journals are complete, so any miscounting of another year's files would show
        // in the result.
        postMonths(dir, "20", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});  // another year's journals
        EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", kToday), (WorkingPeriod{c.g, "21"})) << c.what;
        EXPECT_EQ(findWorkingPeriod(dir.path(), u"R", kToday), (WorkingPeriod{c.r, "21"})) << c.what;
        // Any mode other than "R" works as "G".
        EXPECT_EQ(findWorkingPeriod(dir.path(), u"", kToday).TMES, c.g) << c.what;
        EXPECT_EQ(findWorkingPeriod(dir.path(), u"X", kToday).TMES, c.g) << c.what;
    }
}

TEST(WorkingPeriodFinder, JournalNamesMatchWithoutCase)
{
    pemk::test::TempDir dir;
    touch(dir, "Diar0126.dbf");
    touch(dir, "diar0226.DBF");
    // January and February are posted under mixed-case names, so the next month is "03".
    EXPECT_EQ(findWorkingPeriod(dir.path(), u"G", kToday).TMES, "03");
}

TEST(WorkingPeriodFinder, FindsMonthAndYearOfTheOpenCompanyKeepingNothing)
{
    pemk::test::TempDir root;
    // The directory is named Emp07 while TEMP holds "EMP07", so the company is found despite the
    // case difference.
    ASSERT_TRUE(QDir(root.path()).mkdir("Emp07"));
    for (const char* f : {"Emp07/PLANO23.DBF", "Emp07/DIAR0124.DBF", "Emp07/DIAR0224.DBF"})
        touch(root, f);

    // Resetting the App before and after keeps its globals from leaking into other tests.
    pemk::core::App::reset();
    auto& app = pemk::core::App::get();
    app.TMAE = root.path();
    app.TEMP = "EMP07";

    using pemk::registers::WorkingPeriod;
    EXPECT_EQ(pemk::registers::IDENTIFICA_MES_ANO(app.session(), u"G", kToday), (WorkingPeriod{"03", "24"}));
    EXPECT_EQ(pemk::registers::IDENTIFICA_MES_ANO(app.session(), u"R", kToday), (WorkingPeriod{"02", "24"}));
    // The period is returned without being stored into the App's TMES or TANO.
    EXPECT_TRUE(app.TMES.isEmpty() && app.TANO.isEmpty());
    pemk::core::App::reset();
}
