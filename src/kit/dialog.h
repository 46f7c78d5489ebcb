#pragma once
// A modal dialog laid out in code. The same object runs under the Qt back-end
// (real widgets) and the scripted back-end (steps of a script); the focus
// rules, VALID and WHEN are kept here, so both behave alike.
//
//   kit::Dialog dlg("Selecionar Mês/Ano", 320, 110);
//   dlg.say(10, 10, "Mês:");
//   auto& mes = dlg.get(10, 40, kit::bind(tmes), "99", 30, 14);
//   mes.valid = [&] { ... return ok; };
//   dlg.okButton(70, 100, [&] { dlg.end(kit::IdOk); });
//   dlg.cancelButton(70, 160);
//   if (dlg.exec() == kit::IdOk) ...
#include "kit/browse.h"
#include "kit/controls.h"
#include "kit/mainwindow.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pemk::kit {

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 0;

class Dialog {
public:
    Dialog(QString title, int width, int height, Units units = Units::Pixels);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const QString& title() const { return title_; }
    void setTitle(const QString& t);
    int width() const { return width_; }
    int height() const { return height_; }
    Units units() const { return units_; }
    QString bitmap;      // background picture resource, empty for none
    QColor background;   // invalid: default
    // The dialog's font: every control without a font of its own shows in
    // it (a control's own font takes what it leaves unset from it).
    // Positions in dialog units stay reckoned in the system font.
    Font font;

    // Pop-up look: no caption bar, only a thin border.
    bool frameless = false;
    // Top-left corner on the screen in pixels; without it the dialog is
    // centred over the window in front.
    void setPosition(int row, int col) { screenRow_ = row; screenCol_ = col; }
    bool hasPosition() const { return screenRow_ >= 0 && screenCol_ >= 0; }
    int screenRow() const { return screenRow_; }
    int screenCol() const { return screenCol_; }
    // Window opacity, 0 (invisible) to 255 (opaque).
    int opacity = 255;
    // Its width and height are the screen's own pixels (taken from another
    // window), kept as they are where the places of its controls are mapped
    // to the font shown.
    bool screenSized = false;

    // A menu bar across the top, above the controls (its items are the
    // pull-downs); the dialog has none while it is empty. The dialog's size
    // takes the bar in; positions of the controls are measured from below it.
    MenuItem& menu() { return menu_; }
    bool hasMenu() const { return !menu_.items.empty(); }
    // Picks a menu item by caption path ("&Arquivo/&Imprimir") as the user
    // would; false when there is no such item or it is disabled.
    bool pickMenu(const QString& path);

    // Controls, in tab order (the order they are added).
    Say& say(int row, int col, const QString& text, int w = 0, int h = 0);
    // A say that shows a value read at each refresh, e.g.
    // [&] { return base::transform(total, u"@E 999,999,999.99"); }
    Say& say(int row, int col, std::function<QString()> source, int w = 0, int h = 0);
    Get& get(int row, int col, Binding b, const QString& picture, int w = 0, int h = 0);
    Get& password(int row, int col, Binding b, const QString& picture, int w = 0, int h = 0);
    // A date picker bound to a date: typed as "dd/mm/yyyy" or chosen from
    // its calendar.
    Get& datePicker(int row, int col, base::Date& var, int w = 0, int h = 0);
    Button& button(int row, int col, const QString& caption, int w, int h, std::function<void()> action);
    // "&Ok" with its bitmap; the action defaults to end(IdOk).
    Button& okButton(int row, int col, std::function<void()> action = {}, int w = 50, int h = 17);
    // "&Cancela": ends with IdCancel without running the focused field's VALID.
    Button& cancelButton(int row, int col, std::function<void()> action = {}, int w = 50, int h = 17);
    Combo& combo(int row, int col, const QStringList& items, int current, int w, int h = 0);
    // A combo bound to the index of the chosen item.
    Combo& combo(int row, int col, const QStringList& items, int* var, int w, int h = 0);
    Radio& radio(int row, int col, const QStringList& items, int current, int w, int h = 0);
    Check& check(int row, int col, const QString& caption, bool& var, int w = 0, int h = 0);
    Group& group(int row, int col, int w, int h, const QString& caption = {});
    Bitmap& picture(int row, int col, int w, int h, const QString& resource);
    Meter& meter(int row, int col, int w, int h, int total = 10);
    TitleStrip& titleStrip(int row, int col, int w, int h, const QString& text);
    Browse& browse(int row, int col, int w, int h, RowSource& source);
    // An outline drawn over the dialog (a circle when the box is square).
    Shape& ellipse(int row, int col, int w, int h);
    Shape& rectangle(int row, int col, int w, int h);
    // A drop-down of the browse's orders, named "Ordem": choosing one sets
    // that order, goes to its first row and gives the browse the focus.
    Combo& orderSelector(int row, int col, int w, int h, Browse& b);

    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    // By name, then by caption; a field without caption is found by the text
    // of the say just before it ("Mês:" finds the month field as "Mês").
    Control* find(const QString& nameOrCaption) const;
    template <class T> T* findAs(const QString& key) const { return dynamic_cast<T*>(find(key)); }

    // Runs the dialog modally; returns the code given to end() (IdCancel when
    // closed with Esc or the close box).
    int exec();
    void end(int result = IdOk);
    bool isRunning() const { return running_; }
    int result() const { return result_; }

    // Runs once when the dialog is shown (before any user step).
    std::function<void()> onInit;
    // Asked before the user closes with Esc or the close box; false refuses.
    std::function<bool()> canClose;
    // Sees every key pressed in the dialog before the dialog and its controls
    // do (Qt key code and modifiers); true when it handled the key.
    std::function<bool(int qtKey, Qt::KeyboardModifiers mods)> onKey;
    // A left click on the dialog's background (not on a control that takes
    // clicks: buttons, fields, lists).
    std::function<void()> onBackgroundClick;

    // ---- focus and user actions: used by the back-ends ----
    Control* focused() const { return focus_; }
    // Moves the focus to c, first leaving the focused field (its VALID).
    // False (focus kept) when the VALID refused or c cannot take the focus.
    bool setFocus(Control& c);
    // Leaves the focused field towards the next (+1) or previous (-1)
    // control; false when its VALID refused.
    bool moveFocus(int direction);
    // Runs the focused field's VALID (after writing its buffer back); the
    // focus stays where it is. True when there is nothing to check.
    bool leaveFocused();
    // Presses a button as the user would: refused when disabled or when the
    // focused field's VALID says no (except for cancel buttons and buttons that
    // are no tab stop, which leave the focus where it is).
    bool press(Button& b);
    // Esc / close box.
    bool escape();
    // A key pressed as the user would: onKey first, then the dialog's own
    // keys (Esc closes; Tab, Enter and Return move on, Enter on a button presses it;
    // Shift+Tab back).
    // False when nothing took the key.
    bool keyPress(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // A click on the background: runs onBackgroundClick; false without one.
    bool clickBackground();
    // Typing into a field: gives it the focus, types text through its mask
    // (replace: over a cleared field). A full field with auto-skip moves the
    // focus on by itself (running its VALID); otherwise leave presses Enter
    // after the text. False when the field could not take the focus.
    bool type(Get& g, const QString& text, bool replace = true, bool leave = false);
    // Re-reads values, WHEN and captions and hands them to the back-end.
    void refresh();
    // Defers giving c the focus to the next turn of the event loop.
    void deferFocus(Control& c, int ms = 10);
    // The field's own VALID refused last time the focus tried to leave it.
    bool lastLeaveRefused() const { return lastLeaveRefused_; }

    // Back-end data (the Qt back-end keeps its QDialog here).
    void* native = nullptr;

private:
    template <class T, class... A> T& add(A&&... a);
    Control* nextFocusable(Control* from, int direction) const;
    // Gives c the focus once the focused field has been left.
    bool takeFocus(Control& c);

    QString title_;
    int width_, height_;
    Units units_;
    int screenRow_ = -1, screenCol_ = -1;
    std::vector<std::unique_ptr<Control>> controls_;
    MenuItem menu_;
    Control* focus_ = nullptr;
    bool running_ = false;
    bool ending_ = false;
    int result_ = IdCancel;
    bool inValid_ = false;
    bool lastLeaveRefused_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Keys bound for the whole program until released: while a key is bound, pressing it in
// any running dialog (after that dialog's own onKey) runs its action. Binding a bound key
// again replaces its action.
void bindProgramKey(int qtKey, std::function<void()> action);
void releaseProgramKey(int qtKey);
bool programKeyBound(int qtKey);
// Runs the action of a bound key pressed without modifiers; false when none is bound.
bool runProgramKey(int qtKey, Qt::KeyboardModifiers mods);

} // namespace pemk::kit
