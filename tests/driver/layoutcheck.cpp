#include "layoutcheck.h"

#include "kit/dialog.h"
#include "kit/layoutfit.h"
#include "kit/mainwindow.h"
#include "kit/pagepreview.h"
#include "kit/qtbackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextDocument>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <tuple>

namespace pemk::driver {

namespace {

using pemk::kit::Control;

using pemk::kit::shownText;
using pemk::kit::textSize;

// What the control is called in the list: its caption, else the label just
// before it, else its kind.
QString nameOf(const pemk::kit::Dialog& dlg, const Control& c)
{
    QString text = c.caption();
    if (c.kind() == Control::Kind::Say)
        text = static_cast<const pemk::kit::Say&>(c).text();
    text = shownText(text).simplified();
    if (!text.isEmpty())
        return '"' + text.left(40) + '"';
    if (!c.name().isEmpty())
        return c.name();
    const Control* before = nullptr;
    for (const auto& up : dlg.controls()) {
        if (up.get() == &c)
            break;
        if (up->kind() == Control::Kind::Say || up->kind() == Control::Kind::Group)
            before = up.get();
    }
    static const char* kinds[] = {"texto", "campo", "botão", "lista", "opções", "caixa", "grupo",
                                  "figura", "medidor", "título", "tabela", "contorno"};
    QString what = QString::fromLatin1(kinds[static_cast<int>(c.kind())]);
    if (before) {
        QString label = before->kind() == Control::Kind::Say ? static_cast<const pemk::kit::Say*>(before)->text()
                                                             : before->caption();
        label = shownText(label).simplified();
        if (!label.isEmpty())
            what += " após \"" + label.left(30) + '"';
    }
    return what;
}

// Why the text of the widget does not fit its box; empty when it fits.
QString textFault(QWidget* w)
{
    const QFontMetrics fm(w->font());
    QStyle* st = w->style();
    auto fault = [](QSize need, QSize have) -> QString {
        if (need.width() <= have.width() && need.height() <= have.height())
            return {};
        return QString("texto não cabe (precisa %1x%2, tem %3x%4)")
            .arg(need.width())
            .arg(need.height())
            .arg(have.width())
            .arg(have.height());
    };
    if (auto* tb = qobject_cast<QToolButton*>(w)) {
        // A bar button: its caption under its icon, a few pixels in from each side.
        if (tb->text().isEmpty() || tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        const QSize t = textSize(fm, shownText(tb->text()));
        const int iconH = tb->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? tb->iconSize().height() : 0;
        return fault({t.width() + 4, t.height() + iconH}, tb->size());
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->property("pemkPageView").toBool() ||
            (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(l->text())))
            return {};
        const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        return fault(textSize(fm, l->text()), cr.size());
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        opt.features = QStyleOptionButton::None;
        const QRect cr = st->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        QSize need = textSize(fm, shownText(b->text()));
        if (!b->icon().isNull()) {
            need.setWidth(need.width() + b->iconSize().width() + 4);
            need.setHeight(std::max(need.height(), b->iconSize().height()));
        }
        if (b->text().isEmpty())
            need = b->icon().isNull() ? QSize(0, 0) : b->iconSize();
        return fault(need, cr.size());
    }
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        const int ind = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) +
                        st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
        const QSize t = textSize(fm, shownText(r->text()));
        return fault({t.width() + ind, t.height()}, r->size());
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        const int ind = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                        st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
        const QSize t = textSize(fm, shownText(c->text()));
        return fault({t.width() + ind, t.height()}, c->size());
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return {};
        // The title sits inside the frame, a few pixels in from each side.
        const QSize t = textSize(fm, shownText(g->title()));
        return fault({t.width() + 12, t.height()}, g->size());
    }
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(cb);
        opt.editable = cb->isEditable();
        const QRect field = st->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        QSize need(0, fm.height());
        for (int i = 0; i < cb->count(); ++i)
            need.setWidth(std::max(need.width(), fm.horizontalAdvance(cb->itemText(i)) + 4));
        return fault(need, field.size());
    }
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        // What the field holds, without the blanks that pad it.
        if (le->text().trimmed().isEmpty())
            return {};
        // The line edit keeps two pixels clear on each side of its text.
        const int frame = le->hasFrame() ? st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, le) : 0;
        const QMargins tm = le->textMargins();
        const QSize have(le->width() - 2 * frame - 4 - tm.left() - tm.right(), le->height() - 2 * frame - tm.top() - tm.bottom());
        const QString text = le->echoMode() == QLineEdit::Password ? QString(le->text().trimmed().size(), '*') : le->text().trimmed();
        return fault({fm.horizontalAdvance(text), fm.height()}, have);
    }
    return {};
}

// The size a font is drawn at, in pixels.
int drawnPixels(const QFont& f)
{
    return QFontInfo(f).pixelSize();
}

// A text drawn in a font smaller than nine tenths of the screen's.
QString fontFault(const QWidget* w)
{
    const int screen = drawnPixels(QApplication::font());
    const int have = drawnPixels(w->font());
    if (have * 10 >= screen * 9)
        return {};
    return QString("fonte pequena (%1 px, a da tela %2 px)").arg(have).arg(screen);
}

// Whether the widget shows a text of its own (a blank field or an empty
// picture holder is drawn in no font).
bool showsText(const Control& c, const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return !l->text().trimmed().isEmpty() && !l->property("pemkPageView").toBool();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return !b->text().trimmed().isEmpty();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return !g->title().trimmed().isEmpty();
    if (auto* le = qobject_cast<const QLineEdit*>(w))
        return !le->text().trimmed().isEmpty();
    if (auto* cb = qobject_cast<const QComboBox*>(w))
        return cb->count() > 0;
    return c.kind() == Control::Kind::Radio || c.kind() == Control::Kind::Browse;
}

bool overlapExcepted(const Control& c)
{
    switch (c.kind()) {
    case Control::Kind::Group:
    case Control::Kind::Bitmap:
    case Control::Kind::Shape:
        return true;
    default:
        return false;
    }
}

QString rectText(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window larger than the screen's working area.
QStringList screenFault(QWidget* view)
{
    QStringList out;
    if (QScreen* screen = view->screen()) {
        const QRect avail = screen->availableGeometry();
        if (view->width() > avail.width() || view->height() > avail.height())
            out << QString("a janela (%1x%2) não cabe na tela (%3x%4)")
                       .arg(view->width())
                       .arg(view->height())
                       .arg(avail.width())
                       .arg(avail.height());
    }
    return out;
}

// Where a widget lies in the window.
QRect inWindow(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Where a group box's frame is drawn, in the box's parent: the box drawn on
// a clear picture and the first and last painted rows and columns of its
// lines read off it (taken where the title cannot reach: the right half of
// the top and bottom lines, the lower half of the sides). Null when the box
// draws no line.
QRect drawnFrameLines(QGroupBox* g)
{
    QImage img(g->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    g->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    const int w = img.width(), h = img.height();
    if (w < 16 || h < 16)
        return {};
    auto painted = [&](int x, int y) { return qAlpha(img.pixel(x, y)) > 0; };
    const int midX = w - w / 4, midY = h - h / 4;
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < h && top < 0; ++y)
        if (painted(midX, y))
            top = y;
    for (int y = h - 1; y >= 0 && bottom < 0; --y)
        if (painted(midX, y))
            bottom = y;
    for (int x = 0; x < w && left < 0; ++x)
        if (painted(x, midY))
            left = x;
    for (int x = w - 1; x >= 0 && right < 0; --x)
        if (painted(x, midY))
            right = x;
    if (top < 0 || left < 0 || bottom <= top || right <= left)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(g->pos());
}

// The room inside a group box: below its title and inside its lines (a
// control whose edge lies on a line is over it).
QRect roomInsideFrame(QGroupBox* g)
{
    QRect inside = pemk::kit::insideGroupFrame(g);
    const QRect lines = drawnFrameLines(g);
    if (!lines.isNull())
        inside = inside.intersected(lines.adjusted(1, 1, -1, -1));
    return inside;
}

// Pixels a text keeps clear of the control after it on its line.
constexpr int kTextClearance = 4;
// Pixels a box keeps clear of the box above it.
constexpr int kRowClearance = 2;

// Kinds drawn in a box of their own (a frame or a filled field); texts, radio
// menus and check boxes show only their letters and marks.
bool drawsBox(Control::Kind k)
{
    switch (k) {
    case Control::Kind::Get:
    case Control::Kind::Button:
    case Control::Kind::Combo:
    case Control::Kind::Meter:
    case Control::Kind::Browse:
        return true;
    default:
        return false;
    }
}

// Where the label draws its text across, in its parent; null when it shows none.
QRect drawnText(const QLabel* l)
{
    if (l->text().trimmed().isEmpty() || l->property("pemkPageView").toBool() ||
        (l->textFormat() != Qt::PlainText && Qt::mightBeRichText(l->text())))
        return {};
    const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const int width = std::min(cr.width(), textSize(QFontMetrics(l->font()), l->text()).width());
    int left = cr.left();
    if (l->alignment() & Qt::AlignRight)
        left = cr.right() + 1 - width;
    else if (l->alignment() & Qt::AlignHCenter)
        left = cr.left() + (cr.width() - width) / 2;
    return QRect(left, cr.top(), width, cr.height()).translated(l->pos());
}

// Kinds whose boxes a dialog lines up in columns of equal width.
bool linedUpKind(Control::Kind k)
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

} // namespace

QStringList layoutOffences(pemk::kit::Dialog& dlg)
{
    pemk::kit::DialogLayout laid(dlg);
    QWidget* view = laid.view();
    QStringList out = screenFault(view);
    std::vector<std::pair<const Control*, QRect>> boxes, frames;
    for (const auto& up : dlg.controls()) {
        const Control& c = *up;
        QWidget* w = c.widget;
        if (!w || !c.isVisible() || w->parentWidget() != view)
            continue;
        const QString name = nameOf(dlg, c);
        const QRect g = w->geometry();
        if (!view->rect().contains(g))
            out << name + ": fora da janela (" + rectText(g) + " em " + rectText(view->rect()) + ")";
        if (QString f = textFault(w); !f.isEmpty())
            out << name + ": " + f;
        if (showsText(c, w))
            if (QString f = fontFault(w); !f.isEmpty())
                out << name + ": " + f;
        // Each item of a radio menu in its own box.
        if (c.kind() == Control::Kind::Radio) {
            if (w->layout())
                w->layout()->activate();
            for (auto* rb : w->findChildren<QRadioButton*>()) {
                if (QString f = textFault(rb); !f.isEmpty())
                    out << name + " \"" + shownText(rb->text()) + "\": " + f;
                if (QString f = fontFault(rb); !f.isEmpty())
                    out << name + " \"" + shownText(rb->text()) + "\": " + f;
            }
        }
        if (g.isEmpty() || c.kind() == Control::Kind::Bitmap || c.kind() == Control::Kind::Shape)
            continue;
        frames.emplace_back(&c, g);
        if (overlapExcepted(c))
            continue;
        for (const auto& [other, og] : boxes)
            if (g.intersects(og))
                out << name + ": sobre " + nameOf(dlg, *other) + " (" + rectText(g) + " e " + rectText(og) + ")";
        boxes.emplace_back(&c, g);
    }
    // A control on a group box's frame line or title: only wholly inside the
    // frame or wholly clear of the box.
    for (const auto& frame : frames) {
        const Control* group = frame.first;
        if (group->kind() != Control::Kind::Group)
            continue;
        auto* box = qobject_cast<QGroupBox*>(group->widget);
        if (!box)
            continue;
        const QRect inside = roomInsideFrame(box);
        const QRect drawn = pemk::kit::drawnGroupFrame(box);
        for (const auto& [other, og] : frames)
            if (other != group && og.intersects(drawn) && !inside.contains(og) && !og.contains(drawn))
                out << nameOf(dlg, *other) + ": sobre a moldura de " + nameOf(dlg, *group) + " (" + rectText(og) +
                           " e " + rectText(inside) + ")";
    }
    // Rows whose boxes touch: a control drawn in a box right under another,
    // across the same columns, with less than two pixels between them.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = 0; j < boxes.size(); ++j) {
            const auto& [upper, ug] = boxes[i];
            const auto& [lower, lg] = boxes[j];
            const int clear = lg.top() - ug.bottom() - 1;
            if (i == j || !drawsBox(upper->kind()) || !drawsBox(lower->kind()) || clear < 0 ||
                clear >= kRowClearance || lg.left() > ug.right() || lg.right() < ug.left())
                continue;
            out << nameOf(dlg, *lower) + QString(": encostado embaixo de %1 (%2 px entre as caixas)")
                                             .arg(nameOf(dlg, *upper))
                                             .arg(clear);
        }
    // A text that runs up to the control after it on its line.
    for (const auto& [c, g] : frames) {
        if (c->kind() != Control::Kind::Say)
            continue;
        const QRect text = drawnText(qobject_cast<QLabel*>(c->widget));
        if (text.isNull())
            continue;
        for (const auto& [other, og] : frames) {
            if (other == c || overlapExcepted(*other) || og.left() <= g.left() || og.top() > g.bottom() ||
                og.bottom() < g.top())
                continue;
            const int clear = og.left() - text.right() - 1;
            if (clear < kTextClearance)
                out << nameOf(dlg, *c) + QString(": encostado em %1 (%2 px entre o texto e a caixa)")
                                               .arg(nameOf(dlg, *other))
                                               .arg(clear);
        }
    }
    // Boxes the dialog puts in one column of one width end at one right edge.
    std::map<std::tuple<int, int, int>, std::vector<std::pair<const Control*, QRect>>> columns;
    for (const auto& [c, g] : frames)
        if (linedUpKind(c->kind()) && c->rect().width > 0)
            columns[{static_cast<int>(c->kind()), c->rect().col, c->rect().width}].emplace_back(c, g);
    for (const auto& [key, members] : columns) {
        if (members.size() < 2)
            continue;
        const auto [lo, hi] = std::minmax_element(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return a.second.right() < b.second.right();
        });
        if (lo->second.right() != hi->second.right())
            out << nameOf(dlg, *hi->first) + QString(": termina em x = %1, %2 em x = %3 (alinhados no diálogo)")
                                                 .arg(hi->second.right())
                                                 .arg(nameOf(dlg, *lo->first))
                                                 .arg(lo->second.right());
    }
    return out;
}

QStringList mainWindowOffences(pemk::kit::MainWindow& win)
{
    pemk::kit::MainWindowLayout laid(win);
    QMainWindow* view = laid.view();
    if (view->layout())
        view->layout()->activate();
    QStringList out = screenFault(view);
    const QRect area = view->rect();
    if (QMenuBar* mb = view->menuBar()) {
        mb->adjustSize();
        for (QAction* a : mb->actions()) {
            const QRect g = mb->actionGeometry(a);
            const QString name = '"' + shownText(a->text()) + '"';
            if (g.isEmpty() || !mb->rect().contains(g))
                out << "menu " + name + ": fora da barra de menus";
        }
    }
    for (QToolBar* bar : view->findChildren<QToolBar*>()) {
        if (bar->layout())
            bar->layout()->activate();
        for (QToolButton* tb : bar->findChildren<QToolButton*>()) {
            if (tb->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                if (tb->isVisible())
                    out << "barra de botões: nem todos os botões cabem na janela";
                continue;
            }
            const QString name = "botão \"" + shownText(tb->text()) + '"';
            if (!tb->isVisible() || !area.contains(inWindow(tb, view)))
                out << name + ": fora da janela";
            else if (QString f = textFault(tb); !f.isEmpty())
                out << name + ": " + f;
            if (QString f = fontFault(tb); !f.isEmpty())
                out << name + ": " + f;
        }
    }
    if (QStatusBar* sb = view->statusBar()) {
        if (sb->layout())
            sb->layout()->activate();
        for (QLabel* l : sb->findChildren<QLabel*>()) {
            if (!l->isVisible())
                continue;
            const QString name = "barra de mensagens \"" + l->text().simplified().left(40) + '"';
            if (!area.contains(inWindow(l, view)))
                out << name + ": fora da janela";
            else if (QString f = textFault(l); !f.isEmpty())
                out << name + ": " + f;
            if (QString f = fontFault(l); !f.isEmpty())
                out << name + ": " + f;
        }
    }
    return out;
}

QStringList previewOffences(const pemk::kit::Printer& job, const QString& title)
{
    pemk::kit::PagePreview view(job, title);
    view.show();
    if (view.layout())
        view.layout()->activate();
    QStringList out = screenFault(&view);
    std::vector<std::pair<QWidget*, QString>> boxes;
    for (QWidget* w : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow())
            continue;
        QString name;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            name = b->text().isEmpty() ? b->toolTip() : shownText(b->text());
        else if (auto* l = qobject_cast<QLabel*>(w))
            name = l->text();
        else if (qobject_cast<QComboBox*>(w))
            name = QStringLiteral("zoom");
        else
            name = QString::fromLatin1(w->metaObject()->className());
        name = '"' + name.simplified().left(40) + '"';
        const QRect g = w->geometry();
        if (!view.rect().contains(g))
            out << name + ": fora da janela (" + rectText(g) + " em " + rectText(view.rect()) + ")";
        if (QString f = textFault(w); !f.isEmpty())
            out << name + ": " + f;
        if (QString f = fontFault(w); !f.isEmpty())
            out << name + ": " + f;
        for (const auto& [other, otherName] : boxes)
            if (g.intersects(other->geometry()))
                out << name + ": sobre " + otherName + " (" + rectText(g) + " e " + rectText(other->geometry()) + ")";
        boxes.emplace_back(w, name);
    }
    return out;
}

void saveShot(pemk::kit::Dialog& dlg, const QString& path)
{
    pemk::kit::DialogLayout laid(dlg);
    laid.view()->grab().save(path, "PNG");
}

void saveShot(pemk::kit::MainWindow& win, const QString& path)
{
    pemk::kit::MainWindowLayout laid(win);
    QMainWindow* view = laid.view();
    if (view->layout())
        view->layout()->activate();
    view->grab().save(path, "PNG");
}

void saveShot(const pemk::kit::Printer& job, const QString& title, const QString& path)
{
    pemk::kit::PagePreview view(job, title);
    view.show();
    if (view.layout())
        view.layout()->activate();
    view.grab().save(path, "PNG");
}

} // namespace pemk::driver
