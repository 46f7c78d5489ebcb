/*
 * Covers the month calendar, from its pure layout to the popup built on it. AJUSTA places each day
 * in a grid of 40-unit columns from x 10, Sunday first, with rows 25 units apart from y 90, and
 * marks the selected day by its number alone. MESANO steps whole months with year carry, and
 * VALDIA checks a day against its month and year. The popup turns keys and buttons into month
 * steps and a pick. It is driven once through the scripted backend, whose steps must all be used
 * up, and once through real Qt widgets.
 */
#include "core/calendar.h"

#include "kit/layoutfit.h"
#include "kit/scripted.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using pemk::core::AJUSTA;
using pemk::core::CalendarLayout;
using pemk::core::CalendarPopup;
using pemk::core::MESANO;

namespace {

const pemk::core::CalendarDay& dayOf(const CalendarLayout& l, int day)
{
    // Day 1 sits at index 0; at() throws rather than reading past the end for a day the month
    // lacks.
    return l.days.at(static_cast<size_t>(day - 1));
}

} // namespace

// Worked: Qt numbers Monday 1 to Sunday 7, so the column is 10 + 40 * (dayOfWeek % 7). February
// 2023 starts on a Wednesday, giving x 130. Its 28th falls in the fifth row at y 90 + 4 * 25 =
// 190.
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

// The circle starts 5 units above and left of the selected day and is 31 wide by 28 high. The 15th
// of January 2024 sits at (50, 140), so its circle runs from (45, 135) to (75, 162).
TEST(CalendarLayout, SelectedDayIsCircledInEveryMonth)
{
    const QDate selected(2024, 1, 15);
    const CalendarLayout jan = AJUSTA(QDate(2024, 1, 1), selected);
    // 15 January 2024 is a Monday in the third row.
    EXPECT_TRUE(dayOf(jan, 15).selected);
    EXPECT_EQ(jan.circle, QRect(QPoint(45, 135), QPoint(75, 162)));

    // The selection is matched by day number only, so the 15th of a July years later is still
    // marked, and only that one day.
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
    // Twelve months ahead or back land on the same month of the next or previous year.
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

// Up and Down step a year, Left and Right a month. Worked: from January 2024, Up, Down and Left
// reach December 2023, two "Próximo Mês" presses reach February 2024, "Mês Anterior" and Right
// return to it, and "29" picks the leap day.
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
    // No steps left means every expected month was actually shown.
    EXPECT_EQ(script.pendingSteps(), 0u);
    EXPECT_EQ(popup.picked(), QDate(2024, 2, 29));
}

TEST(CalendarPopup, TodayLineAndEsc)
{
    {
        pemk::kit::ScriptBackend script;
        pemk::kit::ScopedBackend scoped(script);
        CalendarPopup popup(QDate(2026, 12, 14));
        // "Hoje" picks the date the popup was given, even after paging away from it.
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
        // Esc leaves the paged month shown and nothing picked.
        EXPECT_EQ(popup.shownMonth(), QDate(2027, 1, 1));
        EXPECT_FALSE(popup.picked().has_value());
    }
}

TEST(CalendarPopup, PopUpLookArrowKeysAndBackgroundClick)
{
    using namespace pemk::kit;
    ScriptBackend script;
    ScopedBackend scoped(script);
    CalendarPopup popup(QDate(2024, 3, 31));
    Dialog& d = popup.dialog();
    EXPECT_TRUE(d.frameless);
    // The popup opens frameless at row 198, column 323 and is partly transparent.
    EXPECT_EQ(d.screenRow(), 198);
    EXPECT_EQ(d.screenCol(), 323);
    EXPECT_EQ(d.opacity, 200);
    auto ringOf = [](Dialog& dlg) { return dlg.findAs<Shape>("Círculo"); };
    script.key("Up")
        .expectValue("Mês", "Março de 2025")
        .call([&](Dialog& dlg) {
            // 31 March 2025 is a Monday in the sixth row: bold, larger, circled.
            auto* day = dlg.findAs<Button>("31");
            ASSERT_TRUE(day);
            EXPECT_EQ(day->font, (Font{"Courier New", 15, true}));
            EXPECT_EQ(dlg.findAs<Button>("30")->font, (Font{"Courier New", 13, false}));
            auto* sunday = dlg.findAs<Button>("02");
            EXPECT_EQ(sunday->fore, QColor(255, 0, 0));
            EXPECT_EQ(sunday->back, QColor(255, 255, 255));
            Shape* ring = ringOf(dlg);
            ASSERT_TRUE(ring);
            EXPECT_TRUE(ring->isVisible());
            // Rect takes the row before the column. 31 March 2025 is a Monday in the sixth row at
            // (50, 215), so its ring starts at row 210, column 45.
            EXPECT_EQ(ring->rect(), (Rect{215 - 5, 50 - 5, 31, 28}));
            EXPECT_EQ(ring->pen, QColor(0, 0, 255));
            EXPECT_EQ(ring->penWidth, 2);
        })
        .key("Right")
        .expectValue("Mês", "Abril de 2025")
        .call([&](Dialog& dlg) {
            // April has no 31st: nothing circled, nothing in bold.
            EXPECT_FALSE(ringOf(dlg)->isVisible());
            EXPECT_FALSE(dlg.findAs<Button>("30")->font.bold);
        })
        .key("Down")
        .key("Left")
        .expectValue("Mês", "Março de 2024")
        .key("F8")
        .clickBackground();
    popup.exec();
    EXPECT_EQ(script.pendingSteps(), 0u);
    EXPECT_FALSE(popup.picked().has_value());
    // Only F8 was refused.
    int refused = 0;
    for (const auto& r : script.records())
        refused += r.kind == "refused" ? 1 : 0;
    EXPECT_EQ(refused, 1);
}

TEST(CalendarPopupQt, ArrowsPageAndABackgroundClickCloses)
{
    using namespace pemk::kit;
    // With no backend, the popup is built as real Qt widgets; onInit runs once the dialog is
    // running.
    setBackend(nullptr);
    CalendarPopup popup(QDate(2024, 1, 20));
    bool ran = false;
    popup.dialog().onInit = [&] {
        ran = true;
        auto* line = qobject_cast<QLabel*>(popup.dialog().find("Mês")->widget);
        ASSERT_TRUE(line);
        QWidget* win = line->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        // Matches the column and row of the scripted test, in screen pixels.
        EXPECT_EQ(win->pos(), QPoint(323, 198));
        EXPECT_EQ(line->font().family(), "Liberation Mono");
        QTest::keyClick(win->windowHandle(), Qt::Key_Up);
        EXPECT_EQ(line->text(), "Janeiro de 2025");
        QTest::keyClick(win->windowHandle(), Qt::Key_Right);
        EXPECT_EQ(line->text(), "Fevereiro de 2025");
        // The ring follows the 20th: a Thursday in the fourth row (the month
        // starts on a Saturday).
        QWidget* ring = popup.dialog().find("Círculo")->widget;
        ASSERT_TRUE(ring);
        // At its place mapped to the font shown.
        const QPointF k = unitScale(popup.dialog(), QApplication::font());
        // The 20th of February 2025 is a Thursday in the fourth row at (170, 165), so the ring is
        // at (165, 160), scaled by unitScale to the shown font.
        EXPECT_EQ(ring->geometry(), QRect(qRound(165 * k.x()), qRound(160 * k.y()), qRound(31 * k.x()), qRound(28 * k.y())));
        auto* day = qobject_cast<QPushButton*>(popup.dialog().findAs<Button>("20")->widget);
        ASSERT_TRUE(day);
        EXPECT_TRUE(day->font().bold());
        EXPECT_EQ(day->font().pixelSize(), 15);
        QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(qRound(150 * k.x()), qRound(40 * k.y())));
        // Ending the dialog by hand keeps the test from hanging when the click fails to close it.
        if (popup.dialog().isRunning()) {
            ADD_FAILURE() << "the background click did not close the calendar";
            popup.dialog().end(IdOk);
        }
    };
    popup.exec();
    EXPECT_TRUE(ran);
    // The month paged to stays shown after the background click.
    EXPECT_EQ(popup.shownMonth(), QDate(2025, 2, 1));
    EXPECT_FALSE(popup.picked().has_value());
}
