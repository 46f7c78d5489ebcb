#include "core/calendar.h"

#include "kit/scripted.h"

#include <gtest/gtest.h>

using pemk::core::AJUSTA;
using pemk::core::CalendarLayout;
using pemk::core::CalendarPopup;
using pemk::core::MESANO;

namespace {

const pemk::core::CalendarDay& dayOf(const CalendarLayout& l, int day)
{
    return l.days.at(static_cast<size_t>(day - 1));
}

} // namespace

TEST(CalendarLayout, MonthsOnTheWeekGrid)
{
    struct Case {
        int year, month;
        const char* line;
        int days;
        int firstX;   // x of day 1 (row y = 90)
        int rows;
        int lastX, lastY;  // position of the month's last day
    };
    const Case cases[] = {
        {2023, 2, "Fevereiro de 2023", 28, 130, 5, 90, 190},
        {2024, 2, "Fevereiro de 2024", 29, 170, 5, 170, 190},
        // 2100 is not a leap year: the calendar shows no 29 February.
        {2100, 2, "Fevereiro de 2100", 28, 50, 5, 10, 190},
        // Starts on a Saturday: one day in the first row, six rows.
        {2025, 3, "Março de 2025", 31, 250, 6, 50, 215},
        // Starts on a Sunday and ends on a Saturday: exactly four rows.
        {2015, 2, "Fevereiro de 2015", 28, 10, 4, 250, 165},
        {2024, 4, "Abril de 2024", 30, 50, 5, 90, 190},
        {2024, 12, "Dezembro de 2024", 31, 10, 5, 90, 190},
    };
    for (const auto& c : cases) {
        const QDate first(c.year, c.month, 1);
        const CalendarLayout l = AJUSTA(first, QDate(c.year, c.month, 1));
        const std::string at = std::to_string(c.month) + "/" + std::to_string(c.year);
        EXPECT_EQ(l.monthLine, QString::fromUtf8(c.line)) << at;
        ASSERT_EQ(static_cast<int>(l.days.size()), c.days) << at;
        EXPECT_EQ(dayOf(l, 1).x, c.firstX) << at;
        EXPECT_EQ(dayOf(l, 1).y, 90) << at;
        EXPECT_EQ(l.rows, c.rows) << at;
        EXPECT_EQ(dayOf(l, c.days).x, c.lastX) << at;
        EXPECT_EQ(dayOf(l, c.days).y, c.lastY) << at;
        for (const auto& d : l.days) {
            // Every day sits in its weekday's column; Sundays are the first column.
            const int wd = QDate(c.year, c.month, d.day).dayOfWeek() % 7;
            EXPECT_EQ(d.x, 10 + 40 * wd) << at << " day " << d.day;
            EXPECT_EQ(d.sunday, wd == 0) << at << " day " << d.day;
        }
    }
}

TEST(CalendarLayout, SelectedDayIsCircledInEveryMonth)
{
    const QDate selected(2024, 1, 15);
    const CalendarLayout jan = AJUSTA(QDate(2024, 1, 1), selected);
    // 15 January 2024 is a Monday in the third row.
    EXPECT_TRUE(dayOf(jan, 15).selected);
    EXPECT_EQ(jan.circle, QRect(QPoint(45, 135), QPoint(75, 162)));

    const CalendarLayout jul = AJUSTA(QDate(2031, 7, 1), selected);
    int marked = 0;
    for (const auto& d : jul.days)
        marked += d.selected ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(dayOf(jul, 15).selected);
    ASSERT_TRUE(jul.circle.has_value());
    EXPECT_EQ(jul.circle->topLeft(), QPoint(dayOf(jul, 15).x - 5, dayOf(jul, 15).y - 5));

    // The 31st selected, a 30-day month shown: no day is marked, no circle.
    const CalendarLayout apr = AJUSTA(QDate(2024, 4, 1), QDate(2024, 3, 31));
    EXPECT_FALSE(apr.circle.has_value());
}

TEST(CalendarLayout, MonthSteps)
{
    EXPECT_EQ(MESANO(QDate(2024, 1, 1), 12), QDate(2025, 1, 1));
    EXPECT_EQ(MESANO(QDate(2025, 1, 1), -12), QDate(2024, 1, 1));
    EXPECT_EQ(MESANO(QDate(2024, 12, 1), 1), QDate(2025, 1, 1));
    EXPECT_EQ(MESANO(QDate(2024, 1, 1), -1), QDate(2023, 12, 1));
    EXPECT_EQ(MESANO(QDate(2024, 6, 1), 1), QDate(2024, 7, 1));
    EXPECT_TRUE(pemk::core::VALDIA(29, 2, 2024));
    EXPECT_FALSE(pemk::core::VALDIA(29, 2, 2023));
    EXPECT_FALSE(pemk::core::VALDIA(31, 4, 2024));
    EXPECT_TRUE(pemk::core::VALDIA(31, 12, 2024));
}

TEST(CalendarPopup, PagesThroughMonthsAndPicksADay)
{
    pemk::kit::ScriptBackend script;
    pemk::kit::ScopedBackend scoped(script);
    CalendarPopup popup(QDate(2024, 1, 20));
    script.expectValue("Mês", "Janeiro de 2024")
        .expectValue("Hoje", "Hoje: 20/01/2024")
        .call([&](pemk::kit::Dialog&) { popup.key(Qt::Key_Up); })
        .expectValue("Mês", "Janeiro de 2025")
        .call([&](pemk::kit::Dialog&) {
            // Laid out from its own first day (a Wednesday).
            EXPECT_EQ(popup.layout().days.front().x, 130);
            popup.key(Qt::Key_Down);
        })
        .expectValue("Mês", "Janeiro de 2024")
        .call([&](pemk::kit::Dialog&) { popup.key(Qt::Key_Left); })
        .expectValue("Mês", "Dezembro de 2023")
        .press("Próximo Mês")
        .press("Próximo Mês")
        .expectValue("Mês", "Fevereiro de 2024")
        .press("Mês Anterior")
        .call([&](pemk::kit::Dialog&) { popup.key(Qt::Key_Right); })
        .expectValue("Mês", "Fevereiro de 2024")
        .press("29");
    popup.exec();
    EXPECT_EQ(script.pendingSteps(), 0u);
    EXPECT_EQ(popup.picked(), QDate(2024, 2, 29));
}

TEST(CalendarPopup, TodayLineAndEsc)
{
    {
        pemk::kit::ScriptBackend script;
        pemk::kit::ScopedBackend scoped(script);
        CalendarPopup popup(QDate(2026, 12, 14));
        script.press("Próximo Mês").press("Hoje");
        popup.exec();
        EXPECT_EQ(popup.picked(), QDate(2026, 12, 14));
    }
    {
        pemk::kit::ScriptBackend script;
        pemk::kit::ScopedBackend scoped(script);
        CalendarPopup popup(QDate(2026, 12, 14));
        script.press("Próximo Mês").esc();
        popup.exec();
        EXPECT_EQ(popup.shownMonth(), QDate(2027, 1, 1));
        EXPECT_FALSE(popup.picked().has_value());
    }
}
