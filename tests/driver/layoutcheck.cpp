#include "layoutcheck.h"

#include "kit/dialog.h"
#include "kit/qtbackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace pemk::driver {

namespace {

using pemk::kit::Control;

// The text a widget shows, without its '&' marks.
QString shown(QString text)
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

// What the control is called in the list: its caption, else the label just
// before it, else its kind.
QString nameOf(const pemk::kit::Dialog& dlg, const Control& c)
{
    QString text = c.caption();
    if (c.kind() == Control::Kind::Say)
        text = static_cast<const pemk::kit::Say&>(c).text();
    text = shown(text).simplified();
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
        label = shown(label).simplified();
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
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->property("pemkPageView").toBool())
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
        QSize need = textSize(fm, shown(b->text()));
        if (!b->icon().isNull()) {
            need.setWidth(need.width() + b->iconSize().width() + 4);
            need.setHeight(std::max(need.height(), b->iconSize().height()));
        }
        if (b->text().isEmpty())
            need.setWidth(b->icon().isNull() ? 0 : b->iconSize().width());
        return fault(need, cr.size());
    }
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        const int ind = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) +
                        st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
        const QSize t = textSize(fm, shown(r->text()));
        return fault({t.width() + ind, t.height()}, r->size());
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        const int ind = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                        st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
        const QSize t = textSize(fm, shown(c->text()));
        return fault({t.width() + ind, t.height()}, c->size());
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return {};
        // The title sits inside the frame, a few pixels in from each side.
        const QSize t = textSize(fm, shown(g->title()));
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

} // namespace

QStringList layoutOffences(pemk::kit::Dialog& dlg)
{
    pemk::kit::DialogLayout laid(dlg);
    QWidget* view = laid.view();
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
    std::vector<std::pair<const Control*, QRect>> boxes;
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
        // Each item of a radio menu in its own box.
        if (c.kind() == Control::Kind::Radio) {
            if (w->layout())
                w->layout()->activate();
            for (auto* rb : w->findChildren<QRadioButton*>())
                if (QString f = textFault(rb); !f.isEmpty())
                    out << name + " \"" + shown(rb->text()) + "\": " + f;
        }
        if (g.isEmpty() || overlapExcepted(c))
            continue;
        for (const auto& [other, og] : boxes)
            if (g.intersects(og))
                out << name + ": sobre " + nameOf(dlg, *other) + " (" + rectText(g) + " e " + rectText(og) + ")";
        boxes.emplace_back(&c, g);
    }
    return out;
}

} // namespace pemk::driver
