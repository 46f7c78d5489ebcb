#include "kit/layoutfit.h"

#include "kit/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace pemk::kit {

namespace {

const char* kFitScaleProp = "pemkFitScale";      // the share of its font the fit left a control
const char* kFitBaseFontProp = "pemkFitBaseFont";  // the font before the fit scaled it
const char* kFitIconProp = "pemkFitIcon";        // a button's icon size before the fit

// The system font the screens were drawn for: letters six pixels wide on
// average, lines thirteen high.
constexpr double kDrawnLetterWidth = 6.0;
constexpr double kDrawnLineHeight = 13.0;
// Space kept between a widened control and its neighbour.
constexpr int kGap = 2;
// Space kept after a text, before the control it names: wider, so that the
// text never runs up to the box beside it.
constexpr int kTextGap = 6;
// A font is never scaled below this share of its size: past it the controls
// beside or below make room.
constexpr double kSmallestScale = 0.9;

// The average width of the letters, as the system reckons its dialog units.
double letterWidth(const QFontMetrics& fm)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return fm.horizontalAdvance(letters) / 52.0;
}

// The size the widget needs to show its whole text in its present font; an
// empty size where nothing needs measuring.
QSize needed(const Control& c, QWidget* w)
{
    const QFontMetrics fm(w->font());
    QStyle* st = w->style();
    switch (c.kind()) {
    case Control::Kind::Say:
    case Control::Kind::Title: {
        auto* l = qobject_cast<QLabel*>(w);
        // A page view (rich text that scrolls) is not fitted to its text.
        if (!l || l->text().isEmpty() || l->property("pemkPageView").toBool() ||
            (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(l->text())))
            return {};
        const QSize t = textSize(fm, l->text());
        const int m = 2 * l->margin() + 2 * l->frameWidth();
        return {t.width() + m + (c.kind() == Control::Kind::Title ? 4 : 0), t.height() + m};
    }
    case Control::Kind::Button: {
        auto* b = qobject_cast<QPushButton*>(w);
        if (!b)
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        const QRect cr = st->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const int frameW = std::max(0, b->width() - cr.width()), frameH = std::max(0, b->height() - cr.height());
        QSize t = b->text().isEmpty() ? QSize(0, 0) : textSize(fm, shownText(b->text()));
        if (!b->icon().isNull()) {
            t.setWidth(t.width() + b->iconSize().width() + (b->text().isEmpty() ? 0 : 4));
            t.setHeight(std::max(t.height(), b->iconSize().height()));
        }
        if (t.isEmpty())
            return {};
        return {t.width() + frameW + 2, t.height() + frameH};
    }
    case Control::Kind::Check: {
        const int ind = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        const QSize t = textSize(fm, shownText(c.caption()));
        return {t.width() + ind + 2, std::max(t.height(), st->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w))};
    }
    case Control::Kind::Radio: {
        const auto items = w->findChildren<QRadioButton*>();
        if (items.isEmpty())
            return {};
        const int ind = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                        st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
        const int lineH = std::max(fm.height(), st->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w));
        int width = 0, sum = 0;
        for (auto* rb : items) {
            const int one = textSize(QFontMetrics(rb->font()), shownText(rb->text())).width() + ind + 2;
            width = std::max(width, one);
            sum += one;
        }
        const int spacing = w->layout() ? std::max(0, w->layout()->spacing()) : 0;
        const int n = static_cast<int>(items.size());
        if (qobject_cast<QHBoxLayout*>(w->layout()))
            return {sum + (n - 1) * spacing, lineH};
        return {width, n * lineH + (n - 1) * spacing};
    }
    case Control::Kind::Group: {
        auto* g = qobject_cast<QGroupBox*>(w);
        if (!g || g->title().isEmpty())
            return {};
        return {fm.horizontalAdvance(shownText(g->title())) + 12, fm.height()};
    }
    case Control::Kind::Combo: {
        auto* cb = qobject_cast<QComboBox*>(w);
        if (!cb || cb->count() == 0)
            return {};
        QStyleOptionComboBox opt;
        opt.initFrom(cb);
        opt.editable = cb->isEditable();
        const QRect field = st->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        int width = 0;
        for (int i = 0; i < cb->count(); ++i)
            width = std::max(width, fm.horizontalAdvance(cb->itemText(i)));
        return {width + 4 + std::max(0, cb->width() - field.width()) + 1, 0};
    }
    case Control::Kind::Get: {
        auto* le = qobject_cast<QLineEdit*>(w);
        if (!le)
            return {};
        const int frame = le->hasFrame() ? st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, le) : 0;
        const QMargins tm = le->textMargins();
        // An empty field is as high as the text typed into it will be.
        const int height = fm.height() + 2 * frame + tm.top() + tm.bottom();
        QString text = le->echoMode() == QLineEdit::Password ? QString(le->text().size(), QLatin1Char('*')) : le->text();
        // A field far longer than its box ever showed scrolls: only what it holds is measured.
        const int drawnChars = static_cast<int>(c.rect().width / kDrawnLetterWidth);
        if (c.dialog().units() == Units::Pixels && text.size() > drawnChars * 3 / 2)
            text = text.trimmed();
        // One a little longer scrolls too: the blanks that pad it count only as far
        // as its box showed.
        else if (c.dialog().units() == Units::Pixels && text.size() > drawnChars) {
            qsizetype held = text.size();
            while (held > 0 && text.at(held - 1) == QLatin1Char(' '))
                --held;
            text = text.left(std::max<qsizetype>(held, drawnChars));
        }
        if (text.isEmpty())
            return {0, height};
        // Two pixels clear on each side of the text, and the trailing action's room.
        int actions = 0;
        for (QAction* a : le->actions())
            if (a->isVisible())
                actions += 24;
        return {fm.horizontalAdvance(text) + 2 * frame + 4 + tm.left() + tm.right() + actions + 1, height};
    }
    default:
        return {};
    }
}

// The font k times as large, rounded up (never below k of it).
QFont scaledFont(QFont f, double k)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(7, static_cast<int>(std::ceil(f.pixelSize() * k - 1e-6))));
    else
        f.setPointSizeF(std::max(5.0, std::ceil(f.pointSizeF() * k * 4 - 1e-6) / 4));
    return f;
}

// Sets the widget's font to its base font scaled by k (1: the base font).
void scaleWidgetFont(QWidget* w, double k)
{
    if (!w->property(kFitBaseFontProp).isValid())
        w->setProperty(kFitBaseFontProp, w->font());
    const QFont base = w->property(kFitBaseFontProp).value<QFont>();
    const QFont f = k >= 1.0 ? base : scaledFont(base, k);
    if (w->font() != f)
        w->setFont(f);
    // Items of a radio menu follow their box.
    for (auto* rb : w->findChildren<QRadioButton*>())
        if (rb->font() != f)
            rb->setFont(f);
    w->setProperty(kFitScaleProp, k);
}

// Puts the widget back to the font and icon it had before any fit.
void unfit(QWidget* w)
{
    if (w->property(kFitBaseFontProp).isValid()) {
        scaleWidgetFont(w, 1.0);
        w->setProperty(kFitBaseFontProp, QVariant());
        w->setProperty(kFitScaleProp, QVariant());
    }
    if (auto* b = qobject_cast<QPushButton*>(w); b && b->property(kFitIconProp).isValid()) {
        b->setIconSize(b->property(kFitIconProp).toSize());
        b->setProperty(kFitIconProp, QVariant());
    }
}

struct Item {
    Control* c;
    QWidget* w;
    QRect box;
    bool obstacle;  // others are kept clear of it
};

bool excludedFromRoom(const Control& c)
{
    return c.kind() == Control::Kind::Bitmap || c.kind() == Control::Kind::Shape;
}

// The group box that holds the control (its centre inside the box), if any.
const Item* holder(const std::vector<Item>& items, const Item& it)
{
    const Item* best = nullptr;
    for (const Item& g : items)
        if (&g != &it && g.c->kind() == Control::Kind::Group && g.obstacle && g.box.contains(it.box.center()) &&
            (!best || best->box.contains(g.box)))
            best = &g;
    return best;
}

// Kinds of boxes a dialog lines up in columns of one width (fields, lists,
// option menus, check boxes, browses).
bool linedUpInColumns(Control::Kind k)
{
    switch (k) {
    case Control::Kind::Get:
    case Control::Kind::Combo:
    case Control::Kind::Radio:
    case Control::Kind::Check:
    case Control::Kind::Browse:
        return true;
    default:
        return false;
    }
}

// Frames that hold others: they grow when what they hold is pushed apart.
bool isFrame(const Control& c)
{
    return c.kind() == Control::Kind::Group || c.kind() == Control::Kind::Shape;
}

class Fitter {
public:
    // `reflow`: controls may be pushed apart.
    Fitter(std::vector<Item>& items, QSize limit, bool reflow) : items_(items), limit_(limit), reflow_(reflow) {}

    // Free pixels beside the item in a direction: 0 right, 1 left, 2 down, 3 up.
    int room(const Item& it, int dir) const
    {
        const QRect b = it.box;
        const Item* in = holder(items_, it);
        const bool text = it.c->kind() == Control::Kind::Say;
        const int after = text ? kTextGap : kGap;  // kept clear to the right
        int edge;
        switch (dir) {
        case 0: edge = in ? in->box.right() - 6 : limit_.width() - 1 - kGap; break;
        case 1: edge = in ? in->box.left() + 6 : kGap; break;
        case 2: edge = in ? in->box.bottom() - 4 : limit_.height() - 1 - kGap; break;
        default: edge = in ? in->box.top() + 4 + QFontMetrics(in->w->font()).height() / 2 : kGap; break;
        }
        for (const Item& o : items_) {
            if (&o == &it || !o.obstacle || excludedFromRoom(*o.c) || o.box.isEmpty())
                continue;
            if (o.c->kind() == Control::Kind::Group && o.box.contains(b.center()))
                continue;  // its own frame, reckoned above
            const bool rows = o.box.top() <= b.bottom() && o.box.bottom() >= b.top();
            const bool cols = o.box.left() <= b.right() && o.box.right() >= b.left();
            if (o.c->kind() == Control::Kind::Group) {
                // Kept outside a group box it does not belong to.
                if (dir == 0 && rows && o.box.left() > b.right())
                    edge = std::min(edge, o.box.left() - after);
                else if (dir == 1 && rows && o.box.right() < b.left())
                    edge = std::max(edge, o.box.right() + kGap);
                else if (dir == 2 && cols && o.box.top() > b.bottom())
                    edge = std::min(edge, o.box.top() - kGap);
                else if (dir == 3 && cols && o.box.bottom() < b.top())
                    edge = std::max(edge, o.box.bottom() + kGap);
                continue;
            }
            if (dir == 0 && rows && o.box.left() > b.right())
                edge = std::min(edge, o.box.left() - after);
            else if (dir == 1 && rows && o.box.right() < b.left())
                edge = std::max(edge, o.box.right() + kGap);
            else if (dir == 2 && cols && o.box.top() > b.bottom())
                edge = std::min(edge, o.box.top() - kGap);
            else if (dir == 3 && cols && o.box.bottom() < b.top())
                edge = std::max(edge, o.box.bottom() + kGap);
        }
        switch (dir) {
        case 0: return std::max(0, edge - b.right());
        case 1: return std::max(0, b.left() - edge);
        case 2: return std::max(0, edge - b.bottom());
        default: return std::max(0, b.top() - edge);
        }
    }

    void apply(Item& it) { it.w->setGeometry(it.box); }

    // Makes the item at least `want` wide: to the right, then to the left.
    // Makes the item at least `want` wide: to the right, then (when
    // `bothWays`) to the left.
    void widen(Item& it, int want, bool bothWays)
    {
        int lack = want - it.box.width();
        if (lack <= 0)
            return;
        const int r = std::min(lack, room(it, 0));
        it.box.setRight(it.box.right() + r);
        lack -= r;
        if (lack > 0 && bothWays) {
            const int l = std::min(lack, room(it, 1));
            it.box.setLeft(it.box.left() - l);
        }
        apply(it);
    }

    // Makes the item at least `want` high: downwards, then (when `bothWays`)
    // upwards.
    void heighten(Item& it, int want, bool bothWays)
    {
        int lack = want - it.box.height();
        if (lack <= 0)
            return;
        const int d = std::min(lack, room(it, 2));
        it.box.setBottom(it.box.bottom() + d);
        lack -= d;
        if (lack > 0 && bothWays) {
            const int u = std::min(lack, room(it, 3));
            it.box.setTop(it.box.top() - u);
        }
        apply(it);
    }

    // A box too small for its text grows into the free room to its right and
    // below it; then, where the dialog may change, what lies beyond moves
    // along (columns and rows stay lined up, the text keeps its font);
    // otherwise it grows to the left and above, and last its font is made a
    // little smaller.
    void fit(Item& it)
    {
        QSize need = needed(*it.c, it.w);
        if (need.width() <= 0 && need.height() <= 0)
            return;
        const bool group = it.c->kind() == Control::Kind::Group;
        if (need.width() > it.box.width())
            widen(it, need.width(), false);
        if (!group && need.height() > it.box.height())
            heighten(it, need.height(), false);
        // A radio menu's items closer together before anything moves.
        if (it.c->kind() == Control::Kind::Radio && it.w->layout()) {
            need = needed(*it.c, it.w);
            if (need.height() > it.box.height())
                it.w->layout()->setSpacing(0);
        }
        // An icon a little smaller (never below two thirds of it) before anything moves.
        if (auto* b = qobject_cast<QPushButton*>(it.w); b && !b->icon().isNull()) {
            need = needed(*it.c, it.w);
            const int over = need.height() - it.box.height();
            if (over > 0) {
                if (!b->property(kFitIconProp).isValid())
                    b->setProperty(kFitIconProp, b->iconSize());
                const int drawn = b->property(kFitIconProp).toSize().height();
                const int side = std::max({8, drawn * 2 / 3, b->iconSize().height() - over});
                b->setIconSize(QSize(side, side));
            }
        }
        need = needed(*it.c, it.w);
        // (Again where a frame's margin took part of what was made.)
        for (int round = 0; round < 3 && reflow_ && !group && need.height() > it.box.height(); ++round) {
            pushDown(it, need.height() - it.box.height());
            heighten(it, need.height(), false);
        }
        for (int round = 0; round < 3 && reflow_ && need.width() > it.box.width(); ++round) {
            pushRight(it, need.width() - it.box.width());
            widen(it, need.width(), false);
        }
        need = needed(*it.c, it.w);
        if (need.width() > it.box.width())
            widen(it, need.width(), true);
        if (!group && need.height() > it.box.height())
            heighten(it, need.height(), true);
        // Last, the font a little smaller until the text fits.
        for (int round = 0; round < 8; ++round) {
            need = needed(*it.c, it.w);
            const bool wide = need.width() > it.box.width();
            const bool tall = !group && need.height() > it.box.height();
            if (!wide && !tall)
                break;
            double k = it.w->property(kFitScaleProp).isValid() ? it.w->property(kFitScaleProp).toDouble() : 1.0;
            if (k <= kSmallestScale)
                break;
            double step = 1.0;
            if (wide)
                step = std::min(step, double(it.box.width()) / need.width());
            if (tall)
                step = std::min(step, double(it.box.height()) / need.height());
            k = std::max(kSmallestScale, k * std::min(step, 0.95));
            scaleWidgetFont(it.w, k);
        }
    }

    // Keeps what a group box holds below its title: where something starts
    // on the title or the frame's top line, it and all below move down.
    void clearTitle(Item& g)
    {
        auto* box = qobject_cast<QGroupBox*>(g.w);
        if (!box || !reflow_)
            return;
        // A control above reaching down onto the title: the box and all below it move down.
        const QRect drawn = drawnGroupFrame(box);
        int over = 0;
        for (const Item& o : items_)
            if (&o != &g && o.obstacle && !excludedFromRoom(*o.c) && !isFrame(*o.c) && o.box.top() < g.box.top() &&
                o.box.left() <= drawn.right() && o.box.right() >= drawn.left())
                over = std::max(over, o.box.bottom() + 1 - drawn.top());
        if (over > 0)
            pushDownFrom(g.box.top() - 1, over, nullptr);
        const int inside = insideGroupFrame(box).top();
        int lack = 0;
        for (const Item& o : items_)
            if (&o != &g && !o.box.isEmpty() && holder(items_, o) == &g)
                lack = std::max(lack, inside - o.box.top());
        if (lack > 0)
            pushDownFrom(g.box.top(), lack, nullptr);
    }

private:
    // Moves down by `by` every control that starts below the item's bottom,
    // and makes taller the frames the line crosses.
    void pushDown(Item& it, int by) { pushDownFrom(it.box.bottom(), by, &it); }

    void pushDownFrom(int cut, int by, const Item* except)
    {
        for (Item& o : items_) {
            if (&o == except || o.box.isEmpty())
                continue;
            if (o.box.top() > cut)
                o.box.translate(0, by);
            else if (isFrame(*o.c) && o.box.bottom() > cut)
                o.box.setBottom(o.box.bottom() + by);
            else
                continue;
            apply(o);
        }
    }

    // The same to the right of the item.
    void pushRight(Item& it, int by)
    {
        const int cut = it.box.right();
        for (Item& o : items_) {
            if (&o == &it || o.box.isEmpty())
                continue;
            if (o.box.left() > cut)
                o.box.translate(by, 0);
            else if (isFrame(*o.c) && o.box.right() > cut)
                o.box.setRight(o.box.right() + by);
            else
                continue;
            apply(o);
        }
    }

    std::vector<Item>& items_;
    QSize limit_;
    bool reflow_;
};

} // namespace

QFont fittedFont(const QWidget* w, QFont font)
{
    const QVariant k = w->property(kFitScaleProp);
    if (!k.isValid() || k.toDouble() >= 1.0)
        return font;
    return scaledFont(font, k.toDouble());
}

QPointF unitScale(const Dialog& dlg, const QFont& unitFont)
{
    const QFontMetrics fm(unitFont);
    if (dlg.units() == Units::DialogUnits)
        return {letterWidth(fm) / 4.0, fm.height() / 8.0};
    return {std::max(1.0, letterWidth(fm) / kDrawnLetterWidth), std::max(1.0, fm.height() / kDrawnLineHeight)};
}

QString layoutSignature(const Dialog& dlg)
{
    QString sig;
    for (const auto& up : dlg.controls()) {
        const Control& c = *up;
        sig += QString::number(c.rectRevision());
        sig += c.isVisible() ? QLatin1Char('v') : QLatin1Char('h');
        if (c.kind() == Control::Kind::Say)
            sig += static_cast<const Say&>(c).text();
        else if (c.kind() == Control::Kind::Combo)
            sig += static_cast<const Combo&>(c).items().join(QLatin1Char('\x02'));
        else if (c.kind() == Control::Kind::Radio)
            sig += static_cast<const Radio&>(c).items().join(QLatin1Char('\x02'));
        else
            sig += c.caption();
        sig += QLatin1Char('\x01');
    }
    return sig;
}

void fitDialog(QWidget* view, Dialog& dlg, const QFont& unitFont, int top)
{
    const QPointF scale = unitScale(dlg, unitFont);
    double sx = scale.x(), sy = scale.y();
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    // Room for a window frame round the dialog.
    const QSize limit(avail.width() - 8, avail.height() - top - 32);
    const int baseW = std::max(1, dlg.width()), baseH = std::max(1, dlg.height());
    // A dialog sized from another window already has its size in pixels: its controls
    // keep the font's scale, and what the scale takes past the edge ends there (below).
    if (!dlg.screenSized && baseW * sx > limit.width())
        sx = std::max(0.5, double(limit.width()) / baseW);
    if (!dlg.screenSized && baseH * sy > limit.height())
        sy = std::max(0.5, double(limit.height()) / baseH);
    int width = static_cast<int>(std::lround(baseW * sx));
    int height = static_cast<int>(std::lround(baseH * sy));
    if (dlg.screenSized) {
        width = baseW;
        height = baseH;
    }

    std::vector<Item> items;
    for (const auto& up : dlg.controls()) {
        Control& c = *up;
        QWidget* w = c.widget;
        if (!w || w->parentWidget() != view)
            continue;
        unfit(w);
        const Rect& r = c.rect();
        QRect box(static_cast<int>(std::lround(r.col * sx)), static_cast<int>(std::lround(r.row * sy)),
                  static_cast<int>(std::lround(r.width * sx)), static_cast<int>(std::lround(r.height * sy)));
        if (r.width <= 0)
            box.setWidth(w->sizeHint().width());
        if (r.height <= 0 || c.kind() == Control::Kind::Combo)
            box.setHeight(w->sizeHint().height());  // a drop-down shows its list only when dropped
        items.push_back({&c, w, box, c.isVisible()});
        w->setGeometry(box);
    }
    // Groups first: their titles widen them before others are kept inside,
    // and what they hold moves below their titles, the outer ones first.
    Fitter fitter(items, QSize(limit.width(), limit.height()), true);
    std::vector<Item*> groups;
    for (Item& it : items)
        if (it.c->kind() == Control::Kind::Group) {
            fitter.fit(it);
            groups.push_back(&it);
        }
    std::stable_sort(groups.begin(), groups.end(), [](const Item* a, const Item* b) { return a->box.top() < b->box.top(); });
    for (Item* g : groups)
        fitter.clearTitle(*g);
    for (Item& it : items) {
        if (it.c->kind() == Control::Kind::Group)
            continue;
        // A text without a width of its own takes no more than the room beside it.
        if (it.c->rect().width <= 0 && it.box.width() > 1) {
            const int natural = it.box.width();
            it.box.setWidth(1);
            it.box.setWidth(std::min(natural, 1 + fitter.room(it, 0)));
            it.w->setGeometry(it.box);
        }
        fitter.fit(it);
    }
    // Boxes the dialog puts in one column of one width end at one right edge:
    // the one the fit widened most takes the others along, as far as the room
    // beside each goes.
    std::map<std::tuple<int, int, int>, std::vector<Item*>> columns;
    for (Item& it : items)
        if (it.obstacle && !it.box.isEmpty() && linedUpInColumns(it.c->kind()) && it.c->rect().width > 0)
            columns[{static_cast<int>(it.c->kind()), it.c->rect().col, it.c->rect().width}].push_back(&it);
    for (auto& [key, members] : columns) {
        int right = 0;
        for (const Item* m : members)
            right = std::max(right, m->box.right());
        for (Item* m : members)
            if (m->box.right() < right)
                fitter.widen(*m, right - m->box.left() + 1, false);
    }

    // The dialog holds every control (one sized from another window keeps its size).
    for (const Item& it : items) {
        if (it.box.isEmpty() || dlg.screenSized)
            continue;
        if (it.box.right() + 4 >= width)
            width = std::max(width, std::min(limit.width(), it.box.right() + 6));
        if (top + it.box.bottom() + 4 >= height)
            height = std::max(height, std::min(limit.height() + top, top + it.box.bottom() + 6));
    }
    // A dialog sized from another window keeps its size: a control that the
    // scale took past its edge (the text preview's page) ends at the edge.
    if (dlg.screenSized)
        for (Item& it : items) {
            if (it.box.isEmpty())
                continue;
            const QRect inside = it.box.intersected(QRect(0, 0, width, std::max(0, height - top)));
            if (inside != it.box && !inside.isEmpty()) {
                it.box = inside;
                it.w->setGeometry(it.box);
            }
        }
    for (const Item& it : items) {
        it.w->move(it.box.topLeft() + QPoint(0, top));
        // A browse's totals line stays under it.
        if (it.c->kind() == Control::Kind::Browse)
            for (auto* l : view->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                if (l->property("pemkTotalsOf").value<quintptr>() == reinterpret_cast<quintptr>(it.w))
                    l->setGeometry(it.w->x(), it.w->geometry().bottom() + 1, it.w->width(), l->height());
    }

    // The size takes the menu bar in.
    view->setFixedSize(width, height);
    if (auto* bg = view->findChild<QWidget*>(QStringLiteral("pemkBackground"), Qt::FindDirectChildrenOnly))
        bg->setGeometry(0, top, width, std::max(0, height - top));
    if (auto* bar = view->findChild<QWidget*>(QStringLiteral("menuBar"), Qt::FindDirectChildrenOnly))
        bar->setGeometry(0, 0, width, top);
}

namespace {

// Where the style draws a group box's frame line and its title, in the box.
std::pair<QRect, QRect> groupFrameAndTitle(const QGroupBox* g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame;
    if (!g->title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect frame = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
    QRect title;
    if (!g->title().isEmpty())
        title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    return {frame, title};
}

} // namespace

QRect insideGroupFrame(const QGroupBox* g)
{
    auto [frame, title] = groupFrameAndTitle(g);
    // The title stands on the top line: below it is inside.
    if (!title.isNull())
        frame.setTop(std::max(frame.top(), title.bottom()));
    QRect inside = frame.adjusted(2, 2, -2, -2);
    // The style may draw the top line a little below the title (Fusion draws it
    // under the title's whole line height): the room it gives the contents
    // starts below that line.
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame;
    if (!g->title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    const QRect contents = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, g);
    if (contents.isValid())
        inside.setTop(std::max(inside.top(), contents.top()));
    return inside.translated(g->pos());
}

QRect drawnGroupFrame(const QGroupBox* g)
{
    const auto [frame, title] = groupFrameAndTitle(g);
    return (title.isNull() ? frame : frame.united(title)).translated(g->pos());
}

QString shownText(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QSize textSize(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    return {w, fm.height() + (static_cast<int>(lines.size()) - 1) * fm.lineSpacing()};
}

} // namespace pemk::kit
