#pragma once
// The month calendar pop-up of the button bar: a small viewer of a month that
// pages through months and years; clicking a day or today's date closes it.
// The picked date goes nowhere else.
//
// The month's layout is a pure computation (AJUSTA) so it can be checked
// without a screen; CalendarPopup shows it through the kit.
#include "kit/dialog.h"

#include <QDate>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace pemk::core {

// "Janeiro" .. "Dezembro".
const std::array<QString, 12>& calendarMonthNames();

// Whether day exists in the month of the year (calendar rules).
bool VALDIA(int day, int month, int year);

// The first day of the month `months` away from the month of `first` (+1 next
// month, -12 the same month of the previous year). Rolls over the year.
QDate MESANO(const QDate& first, int months);

struct CalendarDay {
    int day = 0;
    int x = 0, y = 0;       // label position in the window, pixels
    bool sunday = false;    // red on white; other days black on yellow
    bool selected = false;  // bold, circled
};

struct CalendarLayout {
    QDate first;                    // first day of the month shown
    QString monthLine;              // "Março de 2024"
    std::vector<CalendarDay> days;  // the days of the month, in order
    int rows = 0;                   // week rows used (at most six)
    // Box of the circle around the selected day; none when the month has no
    // day of that number (the 31st selected, a 30-day month shown).
    std::optional<QRect> circle;
};

// Lays out the month that starts at `first`; the day numbered as `selected`'s
// day is the selected one. Weeks run Sunday to Saturday: columns at
// x = 10 + 40 * (weekday - 1), rows from y = 90 every 25 pixels.
CalendarLayout AJUSTA(const QDate& first, const QDate& selected);

// The calendar's state and its screen.
class CalendarPopup {
public:
    explicit CalendarPopup(const QDate& today);
    ~CalendarPopup();
    CalendarPopup(const CalendarPopup&) = delete;
    CalendarPopup& operator=(const CalendarPopup&) = delete;

    // Shows the calendar modally; returns when it closes.
    void exec();

    const QDate& today() const { return today_; }
    const QDate& shownMonth() const { return first_; }
    const CalendarLayout& layout() const { return layout_; }
    // The date clicked (a day or today's line); none when left with Esc.
    const std::optional<QDate>& picked() const { return picked_; }

    // Month steps: Right/Left one month, Up/Down one year (Qt key codes); Esc
    // closes. Returns false for other keys.
    bool key(int qtKey);
    void step(int months);
    // A click on a day label of the month shown, or on today's line.
    void pickDay(int day);
    void pickToday();

    kit::Dialog& dialog() { return *dlg_; }

private:
    void build();
    void relayout();

    QDate today_, first_, selected_;
    std::optional<QDate> picked_;
    CalendarLayout layout_;
    std::unique_ptr<kit::Dialog> dlg_;
    kit::Say* monthLine_ = nullptr;
    kit::Shape* circle_ = nullptr;
    // Day labels on the 6 x 7 week grid; each shows the day that falls there.
    std::array<kit::Button*, 42> cells_{};
};

// Shows the calendar for today's month.
void CALEND();

} // namespace pemk::core
