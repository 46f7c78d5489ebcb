#include "kit/dialog.h"

#include "kit/fieldkeys.h"

#include "kit/backend.h"
#include "kit/mainwindow.h"

#include <map>

namespace pemk::kit {

Dialog::Dialog(QString title, int width, int height, Units units)
    : title_(std::move(title)), width_(width), height_(height), units_(units)
{
}

Dialog::~Dialog() = default;

bool Dialog::pickMenu(const QString& path)
{
    MenuItem* item = menu_.find(path);
    if (!item || !item->items.empty() || !item->isEnabled())
        return false;
    if (item->action)
        item->action();
    refresh();
    return true;
}

void Dialog::setTitle(const QString& t)
{
    title_ = t;
    refresh();
}

template <class T, class... A> T& Dialog::add(A&&... a)
{
    auto c = std::make_unique<T>(*this, std::forward<A>(a)...);
    T& ref = *c;
    controls_.push_back(std::move(c));
    return ref;
}

Say& Dialog::say(int row, int col, const QString& text, int w, int h)
{
    return add<Say>(Rect{row, col, w, h}, text);
}

Say& Dialog::say(int row, int col, std::function<QString()> source, int w, int h)
{
    Say& s = add<Say>(Rect{row, col, w, h}, QString());
    s.source = std::move(source);
    return s;
}

Get& Dialog::get(int row, int col, Binding b, const QString& picture, int w, int h)
{
    return add<Get>(Rect{row, col, w, h}, std::move(b), picture);
}

Get& Dialog::password(int row, int col, Binding b, const QString& picture, int w, int h)
{
    Get& g = get(row, col, std::move(b), picture, w, h);
    g.password = true;
    return g;
}

Get& Dialog::datePicker(int row, int col, base::Date& var, int w, int h)
{
    Get& g = get(row, col, bind(var), QStringLiteral("@D"), w, h);
    g.calendar = true;
    return g;
}

Button& Dialog::button(int row, int col, const QString& caption, int w, int h, std::function<void()> action)
{
    return add<Button>(Rect{row, col, w, h}, caption, std::move(action));
}

Button& Dialog::okButton(int row, int col, std::function<void()> action, int w, int h)
{
    if (!action)
        action = [this] { end(IdOk); };
    Button& b = button(row, col, "&Ok", w, h, std::move(action));
    b.bitmap = "RES_OK";
    return b;
}

Button& Dialog::cancelButton(int row, int col, std::function<void()> action, int w, int h)
{
    if (!action)
        action = [this] { end(IdCancel); };
    Button& b = button(row, col, "&Cancela", w, h, std::move(action));
    b.bitmap = "RES_CANCELA";
    b.cancel = true;
    return b;
}

Combo& Dialog::combo(int row, int col, const QStringList& items, int current, int w, int h)
{
    return add<Combo>(Rect{row, col, w, h}, items, current);
}

Combo& Dialog::combo(int row, int col, const QStringList& items, int* var, int w, int h)
{
    Combo& c = combo(row, col, items, *var, w, h);
    c.bound = [var](int i) { *var = i; };
    return c;
}

Radio& Dialog::radio(int row, int col, const QStringList& items, int current, int w, int h)
{
    return add<Radio>(Rect{row, col, w, h}, items, current);
}

Check& Dialog::check(int row, int col, const QString& caption, bool& var, int w, int h)
{
    return add<Check>(Rect{row, col, w, h}, caption, var);
}

Group& Dialog::group(int row, int col, int w, int h, const QString& caption)
{
    return add<Group>(Rect{row, col, w, h}, caption);
}

Bitmap& Dialog::picture(int row, int col, int w, int h, const QString& resource)
{
    return add<Bitmap>(Rect{row, col, w, h}, resource);
}

Meter& Dialog::meter(int row, int col, int w, int h, int total)
{
    return add<Meter>(Rect{row, col, w, h}, total);
}

TitleStrip& Dialog::titleStrip(int row, int col, int w, int h, const QString& text)
{
    return add<TitleStrip>(Rect{row, col, w, h}, text);
}

Browse& Dialog::browse(int row, int col, int w, int h, RowSource& source)
{
    return add<Browse>(Rect{row, col, w, h}, source);
}

Shape& Dialog::ellipse(int row, int col, int w, int h)
{
    return add<Shape>(Rect{row, col, w, h}, Shape::Form::Ellipse);
}

Shape& Dialog::rectangle(int row, int col, int w, int h)
{
    return add<Shape>(Rect{row, col, w, h}, Shape::Form::Rectangle);
}

Combo& Dialog::orderSelector(int row, int col, int w, int h, Browse& b)
{
    Combo& c = combo(row, col, b.source().orders(), b.source().currentOrder(), w, h);
    c.setName("Ordem");
    Browse* bp = &b;
    c.onChange = [this, bp](int i) {
        bp->setOrder(i);
        deferFocus(*bp);
    };
    return c;
}

namespace {
bool isLabel(const Control& c)
{
    return c.kind() == Control::Kind::Say || c.kind() == Control::Kind::Group ||
           c.kind() == Control::Kind::Title;
}
} // namespace

Control* Dialog::find(const QString& key) const
{
    for (const auto& c : controls_)
        if (!c->name().isEmpty() && c->name() == key)
            return c.get();
    for (const auto& c : controls_)
        if (!isLabel(*c) && !c->caption().isEmpty() && sameCaption(c->caption(), key))
            return c.get();
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Control& label = *controls_[i];
        if (!isLabel(label) || !sameCaption(label.caption(), key))
            continue;
        for (size_t j = i + 1; j < controls_.size() && !isLabel(*controls_[j]); ++j)
            if (controls_[j]->takesFocus())
                return controls_[j].get();
        return controls_[i].get();
    }
    return nullptr;
}

int Dialog::exec()
{
    running_ = true;
    result_ = IdCancel;
    focus_ = nullptr;
    lastLeaveRefused_ = false;
    for (auto& c : controls_)
        if (auto* g = dynamic_cast<Get*>(c.get()))
            g->load();
    focus_ = nextFocusable(nullptr, +1);
    struct Reset {
        Dialog& d;
        ~Reset()
        {
            d.running_ = false;
            d.focus_ = nullptr;
        }
    } reset{*this};
    backend().runDialog(*this);
    return result_;
}

void Dialog::end(int result)
{
    if (!running_)
        return;
    result_ = result;
    running_ = false;
    backend().closeDialog(*this);
}

Control* Dialog::nextFocusable(Control* from, int direction) const
{
    const int n = static_cast<int>(controls_.size());
    if (n == 0)
        return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (controls_[i].get() == from)
            start = i;
    if (start < 0)
        start = direction > 0 ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        int i = ((start + direction * step) % n + n) % n;
        Control* c = controls_[i].get();
        if (c->takesFocus() && c->tabStop && c->isVisible() && c->isEnabled())
            return c;
    }
    return nullptr;
}

bool Dialog::leaveFocused()
{
    auto* g = dynamic_cast<Get*>(focus_);
    if (!g)
        return true;
    if (inValid_)
        return false;  // a VALID is running (its message box took the focus)
    if (!g->commit()) {
        lastLeaveRefused_ = true;
        return false;
    }
    bool ok = true;
    if (g->valid) {
        inValid_ = true;
        try {
            ok = g->valid();
        } catch (...) {
            inValid_ = false;
            throw;
        }
        inValid_ = false;
    }
    lastLeaveRefused_ = !ok;
    if (!ok)
        g->home();  // the field is edited again from its start
    if (ok)
        refresh();
    else if (running_)
        backend().refresh(*this);
    return ok;
}

bool Dialog::setFocus(Control& c)
{
    if (&c == focus_)
        return true;
    if (!c.takesFocus() || !c.isVisible() || !c.isEnabled())
        return false;
    if (!leaveFocused())
        return false;
    return takeFocus(c);
}

bool Dialog::takeFocus(Control& c)
{
    if (!running_)
        return true;
    focus_ = &c;
    if (auto* g = dynamic_cast<Get*>(focus_)) {
        g->load();
        g->home();
    }
    refresh();
    return true;
}

bool Dialog::moveFocus(int direction)
{
    // The field is left (its value written, its VALID run) before the next
    // control is chosen, so that a WHEN reads the value just typed.
    if (!leaveFocused())
        return false;
    if (!running_)
        return true;
    Control* next = nextFocusable(focus_, direction);
    if (!next || next == focus_)
        return true;
    return takeFocus(*next);
}

bool Dialog::press(Button& b)
{
    if (!running_ || !b.isEnabled() || !b.isVisible())
        return false;
    // A cancel button skips the focused field's VALID; a field's own button
    // (no tab stop) leaves the focus in the field.
    if (!b.cancel && b.tabStop && focus_ != &b) {
        if (!setFocus(b))
            return false;
    }
    if (b.action)
        b.action();
    refresh();
    return true;
}

bool Dialog::escape()
{
    if (!running_)
        return false;
    if (canClose && !canClose())
        return false;
    end(IdCancel);
    return true;
}

bool Dialog::keyPress(int qtKey, Qt::KeyboardModifiers mods)
{
    if (!running_)
        return false;
    if ((onKey && onKey(qtKey, mods)) || runProgramKey(qtKey, mods)) {
        if (running_)
            refresh();
        return true;
    }
    if (!running_)
        return true;
    switch (qtKey) {
    case Qt::Key_Escape:
        return escape();
    case Qt::Key_Tab:
        return moveFocus((mods & Qt::ShiftModifier) ? -1 : +1);
    case Qt::Key_Backtab:
        return moveFocus(-1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a button presses it; elsewhere it moves on like Tab.
        if (auto* b = dynamic_cast<Button*>(focus_))
            return press(*b);
        return moveFocus(+1);
    case Qt::Key_Insert:
        if (mods & Qt::ShiftModifier)
            break;  // paste
        // Typing into the fields switches between insert and overwrite.
        noteKeyboardKey(qtKey);
        return true;
    default:
        break;
    }
    // The editing keys of the field in focus, as the Qt back-end takes them.
    if (auto* g = dynamic_cast<Get*>(focus_); g && fieldEditKey(*g, qtKey, mods)) {
        backend().refresh(*this);
        return true;
    }
    return false;
}

bool Dialog::clickBackground()
{
    if (!running_ || !onBackgroundClick)
        return false;
    onBackgroundClick();
    refresh();
    return true;
}

bool Dialog::type(Get& g, const QString& text, bool replace, bool leave)
{
    if (!setFocus(g) || focus_ != &g || g.readOnly)
        return false;
    bool left = false;
    const bool whole = g.valueKind() == base::ValueKind::Number || g.valueKind() == base::ValueKind::Money;
    if (whole && replace) {
        g.setFromText(text);
    } else {
        if (replace)
            g.clear();
        for (QChar c : text) {
            if (g.typeChar(c) && g.autoSkip) {
                moveFocus(+1);
                left = true;
                break;
            }
        }
    }
    if (leave && !left && running_ && focus_ == &g)
        moveFocus(+1);
    if (running_)
        backend().refresh(*this);
    return true;
}

void Dialog::refresh()
{
    if (!running_)
        return;
    for (auto& c : controls_)
        if (auto* g = dynamic_cast<Get*>(c.get()); g && g != focus_)
            g->load();
    backend().refresh(*this);
}

void Dialog::deferFocus(Control& c, int ms)
{
    Control* target = &c;
    std::weak_ptr<int> alive = alive_;
    backend().defer(ms, [this, target, alive] {
        if (!alive.expired() && running_)
            setFocus(*target);
    });
}

namespace {
std::map<int, std::function<void()>>& programKeys()
{
    static std::map<int, std::function<void()>> keys;
    return keys;
}
} // namespace

void bindProgramKey(int qtKey, std::function<void()> action) { programKeys()[qtKey] = std::move(action); }
void releaseProgramKey(int qtKey) { programKeys().erase(qtKey); }
bool programKeyBound(int qtKey) { return programKeys().count(qtKey) != 0; }

bool runProgramKey(int qtKey, Qt::KeyboardModifiers mods)
{
    if (mods != Qt::NoModifier)
        return false;
    auto it = programKeys().find(qtKey);
    if (it == programKeys().end())
        return false;
    // A copy: the action may bind or release keys while it runs.
    const std::function<void()> action = it->second;
    if (action)
        action();
    return true;
}

} // namespace pemk::kit
