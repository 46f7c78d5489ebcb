#include "kit/mainwindow.h"

#include "kit/backend.h"

#include <QStringList>

namespace pemk::kit {

MenuItem& MenuItem::add(const QString& cap, std::function<void()> act, const QString& msg)
{
    auto item = std::make_unique<MenuItem>(cap);
    item->action = std::move(act);
    item->message = msg;
    items.push_back(std::move(item));
    return *items.back();
}

MenuItem& MenuItem::submenu(const QString& cap)
{
    items.push_back(std::make_unique<MenuItem>(cap));
    return *items.back();
}

void MenuItem::addSeparator()
{
    auto item = std::make_unique<MenuItem>();
    item->separator = true;
    items.push_back(std::move(item));
}

MenuItem* MenuItem::find(const QString& path)
{
    const QStringList parts = path.split('/');
    MenuItem* cur = this;
    for (const QString& part : parts) {
        MenuItem* next = nullptr;
        for (auto& it : cur->items)
            if (!it->separator && sameCaption(it->caption, part)) {
                next = it.get();
                break;
            }
        if (!next)
            return nullptr;
        cur = next;
    }
    return cur;
}

KeyboardState& keyboardState()
{
    static KeyboardState state;
    return state;
}

bool noteKeyboardKey(int qtKey)
{
    KeyboardState& k = keyboardState();
    switch (qtKey) {
    case Qt::Key_CapsLock:
        k.capsLock = !k.capsLock;
        return true;
    case Qt::Key_NumLock:
        k.numLock = !k.numLock;
        return true;
    case Qt::Key_Insert:
        k.insert = !k.insert;
        return true;
    default:
        return false;
    }
}

MainWindow::MainWindow(QString title) : title_(std::move(title)) {}

MainWindow::~MainWindow() = default;

void MainWindow::setTitle(const QString& t)
{
    title_ = t;
    if (running_)
        backend().refresh(*this);
}

BarButton& MainWindow::addButton(const QString& caption, const QString& bitmap, const QString& tooltip,
                                 std::function<void()> action, const QString& message)
{
    auto b = std::make_unique<BarButton>();
    b->caption = caption;
    b->bitmap = bitmap;
    b->tooltip = tooltip;
    b->message = message;
    b->action = std::move(action);
    buttons_.push_back(std::move(b));
    return *buttons_.back();
}

void MainWindow::setMessage(const QString& text)
{
    message_ = text;
    if (running_)
        backend().refresh(*this);
}

int MainWindow::exec()
{
    running_ = true;
    int r = backend().runMainWindow(*this);
    running_ = false;
    return r;
}

void MainWindow::close()
{
    if (!running_)
        return;
    running_ = false;
    backend().closeMainWindow(*this);
}

bool MainWindow::pickMenu(const QString& path)
{
    MenuItem* item = menu_.find(path);
    if (!item || !item->action)
        return false;
    // Every level on the way must be enabled.
    QString sofar;
    for (const QString& part : path.split('/')) {
        sofar = sofar.isEmpty() ? part : sofar + '/' + part;
        if (!menu_.find(sofar)->isEnabled())
            return false;
    }
    item->action();
    if (running_)
        backend().refresh(*this);
    return true;
}

bool MainWindow::press(BarButton& b)
{
    if (!b.isEnabled() || !b.action)
        return false;
    b.action();
    if (running_)
        backend().refresh(*this);
    return true;
}

bool MainWindow::pressButton(const QString& caption)
{
    const std::vector<BarButton*> found = buttonsCaptioned(caption);
    return found.size() == 1 && press(*found.front());
}

std::vector<BarButton*> MainWindow::buttonsCaptioned(const QString& caption) const
{
    std::vector<BarButton*> out;
    for (const auto& b : buttons_)
        if (sameCaption(b->caption, caption))
            out.push_back(b.get());
    return out;
}

std::vector<BarButton*> MainWindow::buttonsPictured(const QString& bitmap) const
{
    std::vector<BarButton*> out;
    for (const auto& b : buttons_)
        if (!bitmap.isEmpty() && b->bitmap.compare(bitmap, Qt::CaseInsensitive) == 0)
            out.push_back(b.get());
    return out;
}

bool MainWindow::requestClose()
{
    if (canClose && !canClose())
        return false;
    close();
    return true;
}

} // namespace pemk::kit
