#include "kit/pageview.h"

#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/qtbackend.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QShortcut>

namespace pemk::kit {

namespace {

// Mouse of the page view: double click and the context menu.
class PageViewMouse : public QObject {
public:
    PageViewMouse(QObject* parent, std::function<void()> dbl, std::function<void(QPoint)> menu)
        : QObject(parent), dbl_(std::move(dbl)), menu_(std::move(menu))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) {
            if (dbl_)
                dbl_();
            return true;
        }
        if (e->type() == QEvent::ContextMenu) {
            if (menu_)
                menu_(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> dbl_;
    std::function<void(QPoint)> menu_;
};

void runPopup(const std::vector<PageViewHooks::PopupItem>& items, QPoint global, QWidget* parent)
{
    QMenu menu(parent);
    const std::function<void()>* chosen = nullptr;
    for (const auto& item : items) {
        if (item.caption.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(item.caption);
        a->setEnabled(item.enabled);
        const std::function<void()>* action = &item.action;
        QObject::connect(a, &QAction::triggered, &menu, [&chosen, action] { chosen = action; });
    }
    menu.exec(global);
    if (chosen && *chosen)
        (*chosen)();
}

} // namespace

int windowTextColour()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    const QColor c = QApplication::palette().color(QPalette::WindowText);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void QtBackend::makePageView(Say& say, PageViewHooks hooks)
{
    auto* label = qobject_cast<QLabel*>(say.widget);
    auto* view = say.dialog().native ? static_cast<QDialog*>(say.dialog().native) : nullptr;
    if (!label || !view)
        return;
    // Down to the window's bottom, under the menu bar as well.
    QRect g = label->geometry();
    g.setHeight(std::max(0, view->height() - g.y()));
    auto* area = new QScrollArea(view);
    area->setGeometry(g);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::RichText);
    label->setProperty("pemkPageView", true);
    area->setWidget(label);
    area->setWidgetResizable(false);
    area->setBackgroundRole(QPalette::Base);
    area->setObjectName(QStringLiteral("pageView"));
    area->show();
    label->setContextMenuPolicy(Qt::DefaultContextMenu);
    Dialog* dlg = &say.dialog();
    auto popup = hooks.popup;
    const int raise = hooks.popupRaise;
    label->installEventFilter(new PageViewMouse(label, hooks.doubleClick, [popup, raise, label, dlg](QPoint global) {
        if (!popup)
            return;
        runPopup(popup(), global - QPoint(0, raise), label);
        if (dlg->isRunning())
            dlg->refresh();
    }));
    auto key = hooks.key;
    for (const auto& k : hooks.keys) {
        auto* sc = new QShortcut(k.ctrl ? QKeySequence(Qt::CTRL | Qt::Key(k.key)) : QKeySequence(Qt::Key(k.key)), view);
        const auto hook = k;
        QObject::connect(sc, &QShortcut::activated, view, [key, hook] {
            if (key)
                key(hook.key, hook.ctrl);
        });
    }
    label->setText(say.text());
    label->adjustSize();
}

} // namespace pemk::kit
