/*
 * Lays out and shows a one-month calendar pop-up. AJUSTA turns a month and a selected day into
 * screen positions for each day; CalendarPopup builds its dialog once, with a fixed grid of 42 day
 * buttons, and relayout fills that grid from AJUSTA's layout after every month change. Arrow keys
 * and the two arrow buttons move by months or years through MESANO. Clicking a day or the today
 * button stores the picked date and closes with Ok, while Esc or a background click closes with
 * Cancel.
 */
#include "core/calendar.h"

#include "base/date.h"
#include "base/paths.h"
#include "core/app.h"

namespace pemk::core {

namespace {

constexpr int kFirstX = 10;
constexpr int kFirstY = 90;
constexpr int kColumnStep = 40;
constexpr int kRowStep = 25;
constexpr int kSaturday = 7;

const QColor kWindowBack(202, 228, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 128, 0);

const QString kCourier = QStringLiteral("Courier New");
constexpr int kOpacity = 200;

kit::Font dayFont(bool selected) { return kit::Font{kCourier, selected ? 15 : 13, selected}; }

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Weekday as the calendar counts it: 1 Sunday .. 7 Saturday.
int weekday(const QDate& d) { return d.dayOfWeek() % 7 + 1; }

} // namespace

const std::array<QString, 12>& calendarMonthNames()
{
    static const std::array<QString, 12> names = {
        QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"),
        QStringLiteral("Abril"),   QStringLiteral("Maio"),      QStringLiteral("Junho"),
        QStringLiteral("Julho"),   QStringLiteral("Agosto"),    QStringLiteral("Setembro"),
        QStringLiteral("Outubro"), QStringLiteral("Novembro"),  QStringLiteral("Dezembro")};
    return names;
}

// A mend of the day test as first designed, which took every year divisible by 4 as a leap
// year and so showed a 29 February 2100: the calendar follows the real leap-year rule
// (base::Date), as every other date of the program does.
bool VALDIA(int day, int month, int year)
{
    return day >= 1 && day <= base::Date::daysInMonth(year, month);
}

QDate MESANO(const QDate& first, int months)
{
    // The date is turned into one count of months, so steps cross year ends: January 2024 with -1
    // gives index 24287, year 2023 and month 12.
    const int index = first.year() * 12 + (first.month() - 1) + months;
    // Rounds down for negative indices as well: index -1 gives year (-1 - 11) / 12 = -1 and month
    // 12.
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return QDate(year, index - year * 12 + 1, 1);
}

CalendarLayout AJUSTA(const QDate& first, const QDate& selected)
{
    CalendarLayout out;
    out.first = QDate(first.year(), first.month(), 1);
    out.monthLine = calendarMonthNames()[out.first.month() - 1] + QStringLiteral(" de ")
                    + QStringLiteral("%1").arg(out.first.year(), 4, 10, QLatin1Char('0'));

    // Day 1 starts in its weekday's column: a month beginning on Wednesday (4) puts it at x = 10 +
    // 40 * 3 = 130, and day 4, the Saturday, ends the first row.
    int wd = weekday(out.first);
    int x = kFirstX + kColumnStep * (wd - 1);
    int y = kFirstY;
    // Days 29 to 31 that the month lacks are skipped, so days holds day 1 onward with no gaps.
    for (int day = 1; day <= 31; ++day) {
        if (!VALDIA(day, out.first.month(), out.first.year()))
            continue;
        CalendarDay d;
        d.day = day;
        d.x = x;
        d.y = y;
        d.sunday = wd == 1;
        // Only the day number is compared, so the same day of any month shown is marked.
        d.selected = day == selected.day();
        if (d.selected)
            out.circle = QRect(QPoint(x - 5, y - 5), QPoint(x + 25, y + 22));
        out.days.push_back(d);
        // Updated for each day, so it ends as the number of rows the last day reaches.
        out.rows = (y - kFirstY) / kRowStep + 1;
        x += kColumnStep;
        if (wd == kSaturday) {
            x = kFirstX;
            y += kRowStep;
            wd = 1;
        } else {
            ++wd;
        }
    }
    return out;
}

CalendarPopup::CalendarPopup(const QDate& today)
    : today_(today), first_(today.year(), today.month(), 1), selected_(today)
{
    build();
    relayout();
}

CalendarPopup::~CalendarPopup() = default;

void CalendarPopup::build()
{
    // A pop-up over the main window: left 323, top 198, right 604, bottom 460.
    dlg_ = std::make_unique<kit::Dialog>(QString(), 281, 262);
    kit::Dialog& d = *dlg_;
    d.background = kWindowBack;
    d.frameless = true;
    // Positions go top first, then left.
    d.setPosition(198, 323);
    d.opacity = kOpacity;
    d.onKey = [this](int qtKey, Qt::KeyboardModifiers) { return key(qtKey); };
    d.onBackgroundClick = [this] { dlg_->end(kit::IdCancel); };

    const QString bitmaps = App::get().CBITMAPS;
    auto& prev = d.button(6, 12, QString(), 29, 26, [this] { step(-1); });
    prev.setName(QStringLiteral("Mês Anterior")).setTooltip(QStringLiteral("Mês Anterior"));
    prev.bitmap = base::resolveCase(bitmaps + QStringLiteral("ESQUERDA.BMP"));
    prev.styled = false;

    monthLine_ = &d.say(11, 46, QString(), 196, 16);
    monthLine_->setName(QStringLiteral("Mês"));
    monthLine_->fore = kWhite;
    monthLine_->back = kBlue;
    monthLine_->font = kit::Font{kCourier, 15, true};

    auto& next = d.button(6, 246, QString(), 29, 26, [this] { step(1); });
    next.setName(QStringLiteral("Próximo Mês")).setTooltip(QStringLiteral("Próximo Mês"));
    next.bitmap = base::resolveCase(bitmaps + QStringLiteral("DIREITA.BMP"));
    next.styled = false;

    auto& band = d.say(54, 8, QString(), 270, 21);
    band.back = kYellow;
    static const char* const heads[] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
    for (int i = 0; i < 7; ++i) {
        auto& h = d.say(56, kFirstX + kColumnStep * i, QString::fromLatin1(heads[i]), 30, 16);
        h.fore = kBlack;
        h.back = kYellow;
        h.font = kit::Font{kCourier, 13, true};
    }

    // Six rows of seven cover any month: a 31-day month beginning on Saturday needs a lead of 6
    // and so 37 cells.
    for (int cell = 0; cell < 42; ++cell) {
        const int row = cell / 7;
        const int col = cell % 7;
        auto& b = d.button(kFirstY + kRowStep * row, kFirstX + kColumnStep * col, QString(), 20, 16,
                           [this, cell] {
                               // The caption, not the cell number, gives the day, so hidden cells
                               // with empty captions do nothing.
                               const QString text = cells_[cell]->caption();
                               if (!text.isEmpty())
                                   pickDay(text.toInt());
                           });
        b.styled = false;
        b.flat = true;
        b.font = dayFont(false);
        b.fore = col == 0 ? kRed : kBlack;
        b.back = col == 0 ? kWhite : kYellow;
        cells_[cell] = &b;
    }

    auto& hoje = d.button(235, 10, QStringLiteral("Hoje: ") + base::Date::fromQDate(today_).dtoc(), 130, 16,
                          [this] { pickToday(); });
    hoje.setName(QStringLiteral("Hoje"));
    hoje.styled = false;
    hoje.flat = true;
    hoje.fore = kWhite;
    hoje.back = kGreen;

    d.say(235, 180, QStringLiteral("Esc - Sair"), 90, 16);

    // The circle around the selected day, drawn over the labels; starts
    // off the window.
    circle_ = &d.ellipse(-100, -100, 31, 28);
    circle_->setName(QStringLiteral("Círculo"));
    circle_->pen = kBlue;
    circle_->penWidth = 2;
}

void CalendarPopup::relayout()
{
    layout_ = AJUSTA(first_, selected_);
    // Empty cells before day 1: 0 when the month starts on Sunday, 3 when it starts on Wednesday,
    // where cell 3 shows "01".
    const int lead = weekday(first_) - 1;
    for (int cell = 0; cell < 42; ++cell) {
        const int index = cell - lead;
        const bool shown = index >= 0 && index < static_cast<int>(layout_.days.size());
        kit::Button& b = *cells_[cell];
        b.font = dayFont(shown && layout_.days[index].selected);
        b.setCaption(shown ? twoDigits(layout_.days[index].day) : QString());
        b.setVisible(shown);
    }
    // The circle moves only when a day is marked; otherwise it is hidden where it was.
    if (layout_.circle) {
        const QRect& r = *layout_.circle;
        circle_->setRect(kit::Rect{r.top(), r.left(), r.width(), r.height()});
    }
    circle_->setVisible(layout_.circle.has_value());
    monthLine_->setText(layout_.monthLine);
}

void CalendarPopup::exec()
{
    dlg_->exec();
}

bool CalendarPopup::key(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Right:
        step(1);
        return true;
    case Qt::Key_Left:
        step(-1);
        return true;
    case Qt::Key_Up:
        // Up and Down move a whole year, Right and Left one month; keys not listed return false
        // and are left to the dialog.
        step(12);
        return true;
    case Qt::Key_Down:
        step(-12);
        return true;
    case Qt::Key_Escape:
        dlg_->end(kit::IdCancel);
        return true;
    default:
        return false;
    }
}

void CalendarPopup::step(int months)
{
    first_ = MESANO(first_, months);
    relayout();
}

void CalendarPopup::pickDay(int day)
{
    // A day the shown month lacks is ignored and the dialog stays open.
    if (!VALDIA(day, first_.month(), first_.year()))
        return;
    picked_ = QDate(first_.year(), first_.month(), day);
    dlg_->end(kit::IdOk);
}

void CalendarPopup::pickToday()
{
    picked_ = today_;
    dlg_->end(kit::IdOk);
}

void CALEND()
{
    CalendarPopup popup(QDate::currentDate());
    popup.exec();
}

} // namespace pemk::core
