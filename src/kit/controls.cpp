#include "kit/controls.h"

#include "kit/backend.h"
#include "kit/dialog.h"

namespace pemk::kit {

Control::~Control() = default;

void Control::setCaption(const QString& c)
{
    caption_ = c;
    dialog_.refresh();
}

bool Control::isEnabled() const
{
    return !when || when();
}

void Control::setVisible(bool v)
{
    visible_ = v;
    dialog_.refresh();
}

void Say::setText(const QString& t)
{
    setCaption(t);
}

Binding bind(QString& var, int width)
{
    return Binding{[&var] { return QVariant(var); }, [&var](const QVariant& v) { var = v.toString(); },
                   base::ValueKind::Text, width, 0};
}

Binding bind(double& var, int width, int decimals)
{
    return Binding{[&var] { return QVariant(var); }, [&var](const QVariant& v) { var = v.toDouble(); },
                   base::ValueKind::Number, width, decimals};
}

Binding bind(int& var, int width)
{
    return Binding{[&var] { return QVariant(static_cast<double>(var)); },
                   [&var](const QVariant& v) { var = static_cast<int>(v.toDouble()); },
                   base::ValueKind::Number, width, 0};
}

Binding bind(base::Money& var, int width, int decimals)
{
    return Binding{[&var] { return QVariant::fromValue(var); },
                   [&var](const QVariant& v) { var = v.value<base::Money>(); },
                   base::ValueKind::Money, width, decimals};
}

Binding bind(base::Date& var)
{
    return Binding{[&var] { return QVariant::fromValue(var); },
                   [&var](const QVariant& v) { var = v.value<base::Date>(); },
                   base::ValueKind::Date, 10, 0};
}

namespace {
int bindingWidth(const Binding& b)
{
    if (b.width > 0 || b.kind != base::ValueKind::Text || !b.read)
        return b.width;
    return static_cast<int>(b.read().toString().size());
}
} // namespace

Get::Get(Dialog& d, Rect r, Binding b, const QString& picture)
    : Control(d, Kind::Get, r), binding_(std::move(b)),
      edit_(picture, binding_.kind, bindingWidth(binding_), binding_.decimals)
{
    load();
}

bool Get::hasFocus() const
{
    return dialog_.focused() == this;
}

void Get::load()
{
    buffer_ = edit_.display(binding_.read ? binding_.read() : QVariant(QString()));
    cursor_ = edit_.firstEditable(0);
}

bool Get::commit()
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    if (binding_.write)
        binding_.write(v);
    return true;
}

void Get::setFromText(const QString& text)
{
    if (readOnly)
        return;
    if (edit_.kind() == base::ValueKind::Number || edit_.kind() == base::ValueKind::Money) {
        // Typed as a person writes it: thousands marks, the picture's decimal mark.
        QString t = text.trimmed();
        if (edit_.mask().picture().european) {
            t.remove('.');
            t.replace(',', '.');
        } else {
            t.remove(',');
        }
        bool ok = false;
        const double d = t.isEmpty() ? 0.0 : t.toDouble(&ok);
        if (!t.isEmpty() && !ok)
            return;
        buffer_ = edit_.kind() == base::ValueKind::Money
                      ? edit_.display(QVariant::fromValue(base::Money::fromDouble(d)))
                      : edit_.display(QVariant(d));
    } else {
        buffer_ = edit_.display(edit_.value(text));
    }
    cursor_ = edit_.length();
    if (changed)
        changed();
}

void Get::setCursor(int pos)
{
    cursor_ = edit_.firstEditable(std::clamp(pos, 0, static_cast<int>(buffer_.size())));
}

bool Get::typeChar(QChar c)
{
    if (readOnly)
        return false;
    if (!edit_.type(buffer_, cursor_, c))
        return false;
    if (changed)
        changed();
    return isFull();
}

void Get::backspace()
{
    if (readOnly)
        return;
    edit_.backspace(buffer_, cursor_);
    if (changed)
        changed();
}

void Get::deleteChar()
{
    if (readOnly)
        return;
    edit_.remove(buffer_, cursor_);
    if (changed)
        changed();
}

void Get::clear()
{
    if (readOnly)
        return;
    buffer_ = edit_.blank();
    cursor_ = edit_.firstEditable(0);
}

void Get::end()
{
    // After the last character that is not blank, as Clipper's End key does.
    int last = static_cast<int>(buffer_.size()) - 1;
    while (last >= 0 && (buffer_[last] == ' ' || !edit_.isEditable(last)))
        --last;
    setCursor(last + 1);
}

void Combo::setItems(const QStringList& items, int current)
{
    items_ = items;
    current_ = items.isEmpty() ? -1 : std::clamp(current, 0, static_cast<int>(items.size()) - 1);
    dialog_.refresh();
}

void Combo::choose(int index)
{
    if (index < 0 || index >= items_.size() || index == current_)
        return;
    current_ = index;
    if (bound)
        bound(index);
    if (onChange)
        onChange(index);
    dialog_.refresh();
}

bool Combo::choose(const QString& text)
{
    for (int i = 0; i < items_.size(); ++i)
        if (sameCaption(items_[i], text)) {
            choose(i);
            return true;
        }
    return false;
}

void Radio::choose(int index)
{
    if (index < 0 || index >= items_.size() || index == current_)
        return;
    current_ = index;
    if (onChange)
        onChange(index);
    dialog_.refresh();
}

bool Radio::choose(const QString& text)
{
    for (int i = 0; i < items_.size(); ++i)
        if (sameCaption(items_[i], text)) {
            choose(i);
            return true;
        }
    return false;
}

void Check::setChecked(bool on)
{
    if (var_ == on)
        return;
    var_ = on;
    if (onChange)
        onChange(on);
    dialog_.refresh();
}

void Meter::setTotal(int t)
{
    total_ = std::max(t, 0);
    position_ = std::min(position_, total_);
    dialog_.refresh();
}

void Meter::set(int pos)
{
    position_ = std::clamp(pos, 0, total_);
    dialog_.refresh();
}

} // namespace pemk::kit
