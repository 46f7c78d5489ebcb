#pragma once
// The main window: pull-down menus, a button bar, a message bar with text
// and a clock, and a background picture. Scripts pick menu items by their
// caption path ("&Manutenção/&Históricos") and press bar buttons by caption
// or by the name of their picture. A click on a widget runs the control it
// was made for, whatever its caption.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pemk::kit {

class MenuItem {
public:
    explicit MenuItem(QString caption = {}) : caption(std::move(caption)) {}
    QString caption;
    QString message;                 // message-bar text while highlighted
    QString bitmap;                  // picture beside the caption; empty for none
    std::function<void()> action;
    std::function<bool()> when;      // enabled while true
    bool separator = false;
    std::vector<std::unique_ptr<MenuItem>> items;

    MenuItem& add(const QString& caption, std::function<void()> action, const QString& message = {});
    MenuItem& submenu(const QString& caption);
    void addSeparator();
    bool isEnabled() const { return !when || when(); }
    // An item by caption path under this one ("A/B"); null when none.
    MenuItem* find(const QString& path);
};

// The keyboard state the message bar shows: the lock keys as last seen and
// the typing mode (Insert toggles it; overwrite when off).
struct KeyboardState {
    bool capsLock = false;
    bool numLock = false;
    bool insert = false;
};
KeyboardState& keyboardState();
// Updates the state for a key the user pressed (Caps Lock, Num Lock, Insert
// toggle their flag); true when the key changed it.
bool noteKeyboardKey(int qtKey);

struct BarButton {
    QString caption, bitmap, tooltip, message;
    std::function<void()> action;
    std::function<bool()> when;
    bool isEnabled() const { return !when || when(); }
};

class MainWindow {
public:
    explicit MainWindow(QString title);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const QString& title() const { return title_; }
    void setTitle(const QString& t);
    MenuItem& menu() { return menu_; }  // its items are the pull-downs
    BarButton& addButton(const QString& caption, const QString& bitmap, const QString& tooltip,
                         std::function<void()> action, const QString& message = {});
    const std::vector<std::unique_ptr<BarButton>>& buttons() const { return buttons_; }

    // What fills the window behind the picture.
    enum class Brush { None, Bricks };
    Brush brush = Brush::None;
    QString background;     // picture stretched over the window (over the brush)
    QString icon = QStringLiteral("PEMK");  // the window's icon (a bitmap name)
    bool showClock = true;
    bool showKeyboardState = true;  // Caps, Num and Ins on the message bar
    int buttonWidth = 60, buttonHeight = 65;
    const QString& messageText() const { return message_; }
    void setMessage(const QString& text);

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> canClose;
    int exec();
    void close();
    bool isRunning() const { return running_; }

    // User actions (both back-ends): false when missing or disabled.
    bool pickMenu(const QString& path);
    // A click on this button: runs its own action.
    bool press(BarButton& b);
    // The button with this caption; false also when two buttons have it
    // (the bar holds two "Restaurar"), which only press() or the picture tell apart.
    bool pressButton(const QString& caption);
    // The bar's buttons with this caption, or with this picture (resource name).
    std::vector<BarButton*> buttonsCaptioned(const QString& caption) const;
    std::vector<BarButton*> buttonsPictured(const QString& bitmap) const;
    bool requestClose();

    void* native = nullptr;

private:
    QString title_, message_;
    MenuItem menu_;
    std::vector<std::unique_ptr<BarButton>> buttons_;
    bool running_ = false;
};

} // namespace pemk::kit
