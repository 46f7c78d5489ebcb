#pragma once
// The controls a dialog is made of. Each holds its own state and logic; the
// back-ends only show that state and feed user actions back through Dialog.
#include "kit/entryedit.h"
#include "base/date.h"
#include "base/money.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

class QWidget;

namespace pemk::kit {

class Dialog;

// Position and size in pixels or in dialog units (one unit = a quarter of the
// average character width horizontally, an eighth of its height vertically).
enum class Units { Pixels, DialogUnits };

struct Rect {
    int row = 0, col = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// A control's own font: family ("Courier New" is shown as Liberation Mono),
// height in pixels (0: the dialog's size) and weight. Empty: the dialog's font.
struct Font {
    QString family;
    int height = 0;
    bool bold = false;
    bool isSet() const { return !family.isEmpty() || height > 0 || bold; }
    bool operator==(const Font&) const = default;
};

class Control {
public:
    enum class Kind { Say, Get, Button, Combo, Radio, Check, Group, Bitmap, Meter, Title, Browse, Shape };

    Control(Dialog& dlg, Kind kind, Rect r) : dialog_(dlg), kind_(kind), rect_(r) {}
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return kind_; }
    Dialog& dialog() const { return dialog_; }
    const Rect& rect() const { return rect_; }
    // Moves or resizes the control (shown at the next refresh).
    void setRect(const Rect& r);
    // Bumped by every setRect, so a back-end knows when to move its widget.
    int rectRevision() const { return rectRevision_; }
    // The control's own font (says, buttons, title strips).
    Font font;

    const QString& name() const { return name_; }
    Control& setName(const QString& n) { name_ = n; return *this; }
    const QString& caption() const { return caption_; }
    virtual void setCaption(const QString& c);
    const QString& tooltip() const { return tooltip_; }
    Control& setTooltip(const QString& t) { tooltip_ = t; return *this; }

    // WHEN: the control is enabled while this returns true.
    std::function<bool()> when;
    bool isEnabled() const;
    bool isVisible() const { return visible_; }
    void setVisible(bool v);
    // Controls that take the focus (gets, buttons, lists...).
    virtual bool takesFocus() const { return false; }
    // Reached by Tab, Enter and a full field moving on; off for a button
    // that belongs to a field (a lookup button beside it), which only a
    // click reaches.
    bool tabStop = true;

    // The back-end's widget (Qt back-end only; null otherwise).
    QWidget* widget = nullptr;

protected:
    Dialog& dialog_;
    Kind kind_;
    Rect rect_;
    int rectRevision_ = 0;
    QString name_, caption_, tooltip_;
    bool visible_ = true;
};

// Static text, optionally formatted through a picture from a getter.
class Say : public Control {
public:
    Say(Dialog& d, Rect r, QString text) : Control(d, Kind::Say, r) { caption_ = std::move(text); }
    std::function<QString()> source;  // when set, the text shown is re-read at each refresh
    QString text() const { return source ? source() : caption_; }
    void setText(const QString& t);
    QColor fore, back;                // invalid: default colours
};

// The value a get edits: read from and written back to the program's
// variable (a QString, double, Money or Date in the QVariant).
struct Binding {
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> write;
    base::ValueKind kind = base::ValueKind::Text;
    int width = 0;     // text: 0 takes the variable's length when the field is made
    int decimals = 0;
};
Binding bind(QString& var, int width = 0);
Binding bind(double& var, int width = 10, int decimals = 0);
Binding bind(int& var, int width = 10);
Binding bind(base::Money& var, int width = 16, int decimals = 2);
Binding bind(base::Date& var);

// The entry field. It edits a text buffer through its picture's entry mask,
// shows purple on yellow while focused, runs VALID when left and refuses to
// be left while VALID says no.
class Get : public Control {
public:
    Get(Dialog& d, Rect r, Binding b, const QString& picture);

    std::function<bool()> valid;  // may show a message; false keeps the focus
    std::function<void()> changed; // after each edit of the buffer

    bool takesFocus() const override { return true; }
    const QString& picture() const { return edit_.picture(); }

    // The edit buffer (what the field shows) and the caret.
    const QString& buffer() const { return buffer_; }
    int cursor() const { return cursor_; }
    // Moves the caret; the selection goes.
    void setCursor(int pos);
    // The selection runs from its anchor to the caret. Typing replaces it,
    // Backspace and Delete remove it; the picture holds throughout.
    bool hasSelection() const { return anchor_ >= 0 && anchor_ != cursor_; }
    int anchor() const { return hasSelection() ? anchor_ : cursor_; }
    int selectionStart() const { return std::min(anchor(), cursor_); }
    int selectionLength() const { return std::abs(anchor() - cursor_); }
    QString selectedText() const { return buffer_.mid(selectionStart(), selectionLength()); }
    // Selects from anchor to pos, the caret at pos.
    void select(int anchor, int pos);
    void selectAll() { select(0, static_cast<int>(buffer_.size())); }
    // Removes the selected characters (the ones after move left); false when
    // nothing was selected.
    bool removeSelection();
    // Typing: returns true when the field became full (and is left by itself
    // when auto-skip is on). Typed over a selection, the character takes its
    // place and what follows moves up.
    bool typeChar(QChar c);  // in the keyboard's insert or overwrite mode
    bool typeChar(QChar c, bool insert);
    void backspace();
    void deleteChar();
    void clear();
    void home() { setCursor(0); }
    void end() { setCursor(textEnd()); }
    // Just after the last character that is not blank (where End goes).
    int textEnd() const;
    // A click in the field: the caret goes where clicked, but no further
    // than just after its text (a click in the blanks of an empty field
    // starts typing at its beginning).
    void clickAt(int pos);
    bool isFull() const { return typing_ ? cursor_ >= edit_.length() : edit_.isFull(cursor_); }
    // Sets the buffer from a typed text read as a value (numbers and dates
    // typed whole, "1.234,56" into "@E 9,999.99").
    void setFromText(const QString& text);
    base::ValueKind valueKind() const { return edit_.kind(); }

    // Copies the bound variable into the buffer / the buffer into the
    // variable; commit() is false (nothing written) when the buffer holds no
    // valid value (an impossible date).
    void load();
    bool commit();
    QVariant value() const;

    bool password = false;   // echo '*'
    // A date picker: a calendar drops down from the field (its button, F4 or
    // Alt+Down) and the day clicked there becomes the field's text.
    bool calendar = false;
    void pickDate(const base::Date& d);
    bool autoSkip = true;    // a full field moves on by itself
    bool readOnly = false;

    QColor fore{0, 0, 0}, back{255, 255, 255};
    QColor focusFore{128, 0, 128}, focusBack{255, 255, 0};
    bool hasFocus() const;
    // Colours shown now: the focus colours while focused, the field's own otherwise.
    QColor shownFore() const { return hasFocus() && focusFore.isValid() && focusBack.isValid() ? focusFore : fore; }
    QColor shownBack() const { return hasFocus() && focusFore.isValid() && focusBack.isValid() ? focusBack : back; }

private:
    bool isNumber() const;
    // A number typed as a person writes it; invalid QVariant when unreadable.
    QVariant parseNumber(const QString& text) const;
    void startTyping();

    Binding binding_;
    EntryEdit edit_;
    QString buffer_;
    int cursor_ = 0;
    int anchor_ = -1;  // the selection's other end; -1: none
    // Numbers are typed free-form ("1.234,5") and shown through the picture
    // again when the field is left; true while the buffer holds typed text.
    bool typing_ = false;
    // Nothing typed since the value was loaded ("@K" clears at the first key).
    bool untouched_ = true;
};

class Button : public Control {
public:
    Button(Dialog& d, Rect r, QString caption, std::function<void()> action)
        : Control(d, Kind::Button, r), action(std::move(action)) { caption_ = std::move(caption); }
    std::function<void()> action;
    bool takesFocus() const override { return true; }
    QString bitmap;          // resource name; a bitmap button when set
    bool cancel = false;     // pressing it skips the VALID of the focused field
    bool styled = true;      // teal on white, swapped on hover
    // A label that can be clicked: its text in fore on back, no border, no
    // hover look (used with styled off).
    bool flat = false;
    QColor fore{0, 128, 128}, back{255, 255, 255};
};

class Combo : public Control {
public:
    Combo(Dialog& d, Rect r, QStringList items, int current)
        : Control(d, Kind::Combo, r), items_(std::move(items)), current_(current) {}
    bool takesFocus() const override { return true; }
    const QStringList& items() const { return items_; }
    void setItems(const QStringList& items, int current = 0);
    int current() const { return current_; }
    QString currentText() const { return current_ >= 0 && current_ < items_.size() ? items_[current_] : QString(); }
    // Selects an item (runs onChange when it differs).
    void choose(int index);
    bool choose(const QString& text);
    std::function<void(int)> onChange;
    std::function<void(int)> bound;  // writes the choice back to the variable

private:
    QStringList items_;
    int current_;
};

class Radio : public Control {
public:
    Radio(Dialog& d, Rect r, QStringList items, int current)
        : Control(d, Kind::Radio, r), items_(std::move(items)), current_(current) {}
    bool takesFocus() const override { return true; }
    const QStringList& items() const { return items_; }
    int current() const { return current_; }
    void choose(int index);
    bool choose(const QString& text);
    std::function<void(int)> onChange;

private:
    QStringList items_;
    int current_;
};

class Check : public Control {
public:
    Check(Dialog& d, Rect r, QString caption, bool& var)
        : Control(d, Kind::Check, r), var_(var) { caption_ = std::move(caption); }
    bool takesFocus() const override { return true; }
    bool checked() const { return var_; }
    void setChecked(bool on);
    std::function<void(bool)> onChange;

private:
    bool& var_;
};

class Group : public Control {
public:
    Group(Dialog& d, Rect r, QString caption) : Control(d, Kind::Group, r) { caption_ = std::move(caption); }
};

class Bitmap : public Control {
public:
    Bitmap(Dialog& d, Rect r, QString resource) : Control(d, Kind::Bitmap, r), resource(std::move(resource)) {}
    QString resource;  // resource name or file path
    bool stretch = true;
};

class Meter : public Control {
public:
    Meter(Dialog& d, Rect r, int total) : Control(d, Kind::Meter, r), total_(total) {}
    int total() const { return total_; }
    int position() const { return position_; }
    void setTotal(int t);
    void set(int pos);

private:
    int total_;
    int position_ = 0;
};

// A coloured title strip across the top of a dialog.
class TitleStrip : public Control {
public:
    TitleStrip(Dialog& d, Rect r, QString text) : Control(d, Kind::Title, r) { caption_ = std::move(text); }
    QColor fore{255, 255, 255}, back{0, 128, 128};
    QString brush;  // picture painted under the text across the strip; empty: the colour
};

// A drawn outline: an ellipse (a circle in a square box) or a rectangle. It
// takes no clicks; what lies under it gets them.
class Shape : public Control {
public:
    enum class Form { Ellipse, Rectangle };
    Shape(Dialog& d, Rect r, Form f) : Control(d, Kind::Shape, r), form(f) {}
    Form form;
    QColor pen{0, 0, 255};
    int penWidth = 2;
    QColor fill;  // invalid: not filled
};

} // namespace pemk::kit
