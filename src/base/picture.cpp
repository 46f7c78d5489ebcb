#include "base/picture.h"

#include "base/decimal.h"
#include "base/text.h"

#include <array>

namespace pemk::base {
namespace {

using detail::Decimal;

bool isDigitSlot(QChar c)
{
    return c == u'9' || c == u'#' || Picture::isMaskChar(c);
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The default numeric template: ten integer places (or width) and the decimals.
QString defaultNumberMask(int integerPlaces, int decimals)
{
    QString mask(qMax(integerPlaces, 1), u'9');
    if (decimals > 0)
        mask += u'.' + QString(decimals, u'9');
    return mask;
}

// Lays a number out in a numeric template (see transform).
QString formatNumber(const Decimal& value, const Picture& pic, QString mask)
{
    const qsizetype dot = mask.indexOf(u'.');
    int decimals = 0;
    if (dot >= 0)
        for (qsizetype i = dot + 1; i < mask.size(); ++i)
            if (isDigitSlot(mask[i]))
                ++decimals;
    const Decimal d = value.rounded(decimals);

    if (pic.blankZero && d.isZero())
        return QString(mask.size(), u' ');

    QString out = mask;
    const qsizetype intEnd = dot >= 0 ? dot : mask.size();
    // Integer part, right to left.
    std::string digits = d.whole == "0" ? std::string() : d.whole;
    // A zero before the decimal mark shows as "0" (0,50), as does the number zero.
    if (digits.empty())
        digits = "0";
    qsizetype left = static_cast<qsizetype>(digits.size());
    bool signPending = d.negative;
    bool overflow = false;
    for (qsizetype i = intEnd - 1; i >= 0; --i) {
        const QChar m = mask[i];
        if (isDigitSlot(m)) {
            if (left > 0)
                out[i] = QChar(digits[--left]);
            else if (signPending) {
                out[i] = u'-';
                signPending = false;
            } else
                out[i] = u' ';
        } else if (m == u',') {
            if (left > 0)
                out[i] = pic.european ? u'.' : u',';
            else if (signPending) {
                out[i] = u'-';
                signPending = false;
            } else
                out[i] = u' ';
        }
        // other template characters stay as they are
    }
    if (left > 0 || signPending)
        overflow = true;
    // Decimal part, left to right.
    if (dot >= 0) {
        out[dot] = pic.european ? u',' : u'.';
        int k = 0;
        for (qsizetype i = dot + 1; i < mask.size(); ++i) {
            if (isDigitSlot(mask[i]))
                out[i] = QChar(d.fraction[k++]);
            else if (mask[i] == u',')
                out[i] = pic.european ? u'.' : u',';
        }
    }
    if (overflow) {
        for (qsizetype i = 0; i < out.size(); ++i)
            if (i != dot)
                out[i] = u'*';
    }
    if (pic.leftAlign && !overflow) {
        const QString trimmed = ltrim(out);
        out = padRight(trimmed, out.size());
    }
    return out;
}

QChar upperOf(QChar c) { return c.toUpper(); }

// The parsed form of a picture; reports lay every line out with the same few pictures.
const Picture& parsed(QStringView picture)
{
    struct Slot {
        QString text;
        Picture pic;
        bool used = false;
    };
    thread_local std::array<Slot, 16> cache;
    thread_local std::size_t nextSlot = 0;
    for (const Slot& s : cache)
        if (s.used && s.text == picture)
            return s.pic;
    Slot& s = cache[nextSlot];
    nextSlot = (nextSlot + 1) % cache.size();
    s.text = picture.toString();
    s.pic = Picture::parse(picture);
    s.used = true;
    return s.pic;
}

} // namespace

bool Picture::isMaskChar(QChar c)
{
    switch (c.unicode()) {
    case u'9': case u'#': case u'X': case u'!': case u'A': case u'N': case u'L': case u'Y':
        return true;
    default:
        return false;
    }
}

Picture Picture::parse(QStringView picture)
{
    Picture p;
    QStringView rest = picture;
    if (rest.startsWith(u'@')) {
        qsizetype end = rest.indexOf(u' ');
        const QStringView funcs = rest.mid(1, end < 0 ? -1 : end - 1);
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        for (qsizetype i = 0; i < funcs.size(); ++i) {
            switch (funcs[i].toUpper().unicode()) {
            case u'E': p.european = true; break;
            case u'R': p.insertLiterals = true; break;
            case u'!': p.upper = true; break;
            case u'Z': p.blankZero = true; break;
            case u'B': p.leftAlign = true; break;
            case u'K': p.clearOnKey = true; break;
            case u'D': p.date = true; break;
            case u'S': {
                int n = 0;
                while (i + 1 < funcs.size() && isAsciiDigit(funcs[i + 1]))
                    n = n * 10 + funcs[++i].digitValue();
                p.scrollWidth = n;
                break;
            }
            default: break; // functions the program does not use
            }
        }
    }
    p.mask = rest.toString();
    return p;
}

QString transform(const QString& value, QStringView picture)
{
    const Picture& pic = parsed(picture);
    if (pic.mask.isEmpty())
        return pic.upper ? value.toUpper() : value;
    QString out(pic.mask.size(), u' ');
    qsizetype j = 0;
    for (qsizetype i = 0; i < pic.mask.size(); ++i) {
        const QChar m = pic.mask[i];
        if (Picture::isMaskChar(m)) {
            const qsizetype src = pic.insertLiterals ? j++ : i;
            QChar c = src < value.size() ? value[src] : QChar(u' ');
            if (m == u'!' || pic.upper)
                c = upperOf(c);
            out[i] = c;
        } else {
            out[i] = m;
        }
    }
    return out;
}

QString transform(Money value, QStringView picture)
{
    const Picture& pic = parsed(picture);
    const Decimal d = Decimal::fromCents(value.cents());
    QString mask = pic.mask;
    if (mask.isEmpty())
        mask = defaultNumberMask(qMax<int>(10, static_cast<int>(d.whole.size()) + 1), 2);
    return formatNumber(d, pic, mask);
}

QString transform(double value, QStringView picture)
{
    const Picture& pic = parsed(picture);
    const Decimal d = Decimal::fromDouble(value);
    QString mask = pic.mask;
    if (mask.isEmpty()) {
        const int decimals = d.fraction.find_first_not_of('0') == std::string::npos ? 0 : 2;
        mask = defaultNumberMask(qMax<int>(10, static_cast<int>(d.whole.size()) + 1), decimals);
    }
    return formatNumber(d, pic, mask);
}

QString transform(const Date& value, QStringView)
{
    return value.dtoc();
}

// ---------------------------------------------------------------------------

EntryMask::EntryMask(QString picture, ValueKind kind, int width, int decimals)
    : pic_(Picture::parse(picture)), kind_(kind), width_(qMax(width, 0)), decimals_(qMax(decimals, 0))
{
    switch (kind_) {
    case ValueKind::Text:
        mask_ = pic_.mask.isEmpty() ? QString(width_, u'X') : pic_.mask;
        break;
    case ValueKind::Number:
    case ValueKind::Money: {
        if (!pic_.mask.isEmpty()) {
            mask_ = pic_.mask;
        } else {
            const int places = decimals_ > 0 ? width_ - decimals_ - 1 : width_;
            mask_ = defaultNumberMask(places, decimals_);
        }
        decimalPos_ = static_cast<int>(mask_.indexOf(u'.'));
        break;
    }
    case ValueKind::Date:
        mask_ = QStringLiteral("99/99/9999");
        break;
    }
}

bool EntryMask::isEditable(int pos) const
{
    if (pos < 0 || pos >= mask_.size())
        return false;
    return Picture::isMaskChar(mask_[pos]);
}

int EntryMask::firstEditable() const
{
    return nextEditable(-1);
}

int EntryMask::nextEditable(int pos) const
{
    for (int i = qMax(pos + 1, 0); i < mask_.size(); ++i)
        if (isEditable(i))
            return i;
    return -1;
}

int EntryMask::prevEditable(int pos) const
{
    for (int i = qMin<int>(pos - 1, mask_.size() - 1); i >= 0; --i)
        if (isEditable(i))
            return i;
    return -1;
}

std::optional<QChar> EntryMask::accept(int pos, QChar typed) const
{
    if (!isEditable(pos))
        return std::nullopt;
    const QChar m = mask_[pos];
    const bool numeric = kind_ == ValueKind::Number || kind_ == ValueKind::Money;
    if (numeric) {
        if (isAsciiDigit(typed) || typed == u' ' || typed == u'-' || typed == u'+')
            return typed;
        return std::nullopt;
    }
    const QChar up = typed.toUpper();
    switch (m.unicode()) {
    case u'9':
        if (isAsciiDigit(typed) || (kind_ == ValueKind::Date && typed == u' '))
            return typed;
        return std::nullopt;
    case u'#':
        if (isAsciiDigit(typed) || typed == u' ' || typed == u'-' || typed == u'+')
            return typed;
        return std::nullopt;
    case u'A':
        if (!typed.isLetter() && typed != u' ')
            return std::nullopt;
        break;
    case u'N':
        if (!typed.isLetterOrNumber() && typed != u' ')
            return std::nullopt;
        break;
    case u'L':
        if (up == u'T' || up == u'F' || up == u'Y' || up == u'N')
            return up;
        return std::nullopt;
    case u'Y':
        if (up == u'Y' || up == u'N')
            return up;
        return std::nullopt;
    case u'!':
        return up;
    default: // X
        if (typed.category() == QChar::Other_Control)
            return std::nullopt;
        break;
    }
    return pic_.upper ? up : typed;
}

QString EntryMask::display(const QVariant& v) const
{
    switch (kind_) {
    case ValueKind::Text: {
        QString text = padRight(v.toString(), width_);
        if (pic_.mask.isEmpty())
            return pic_.upper ? text.toUpper() : text;
        Picture p = pic_;
        QString out(mask_.size(), u' ');
        qsizetype j = 0;
        for (qsizetype i = 0; i < mask_.size(); ++i) {
            const QChar m = mask_[i];
            if (Picture::isMaskChar(m)) {
                qsizetype src = i;
                if (p.insertLiterals && !storeLiterals_)
                    src = j++;
                QChar c = src < text.size() ? text[src] : QChar(u' ');
                if (m == u'!' || p.upper)
                    c = c.toUpper();
                out[i] = c;
            } else {
                out[i] = m;
            }
        }
        return out;
    }
    case ValueKind::Number:
    case ValueKind::Money: {
        Decimal d;
        if (v.metaType() == QMetaType::fromType<Money>())
            d = Decimal::fromCents(v.value<Money>().cents());
        else
            d = Decimal::fromDouble(v.toDouble());
        Picture p = pic_;
        p.blankZero = false; // an entry field shows its zero
        p.leftAlign = false;
        return formatNumber(d, p, mask_);
    }
    case ValueKind::Date: {
        if (v.metaType() == QMetaType::fromType<Date>())
            return v.value<Date>().dtoc();
        if (v.metaType() == QMetaType::fromType<QDate>())
            return Date::fromQDate(v.toDate()).dtoc();
        return Date().dtoc();
    }
    }
    return {};
}

QVariant EntryMask::value(const QString& shown) const
{
    switch (kind_) {
    case ValueKind::Text: {
        if (pic_.mask.isEmpty() || !pic_.insertLiterals || storeLiterals_)
            return padRight(shown, width_);
        QString out;
        for (qsizetype i = 0; i < shown.size() && i < mask_.size(); ++i)
            if (Picture::isMaskChar(mask_[i]))
                out += shown[i];
        return padRight(out, width_);
    }
    case ValueKind::Number:
    case ValueKind::Money: {
        Decimal d;
        d.whole.clear();
        for (qsizetype i = 0; i < shown.size() && i < mask_.size(); ++i) {
            const QChar c = shown[i];
            if (c == u'-')
                d.negative = true;
            else if (isAsciiDigit(c) && isEditable(static_cast<int>(i)))
                (decimalPos_ >= 0 && i > decimalPos_ ? d.fraction : d.whole).push_back(char(c.unicode()));
        }
        if (d.whole.empty())
            d.whole = "0";
        if (kind_ == ValueKind::Money) {
            std::int64_t cents = 0;
            if (!d.toCents(&cents))
                return {};
            return QVariant::fromValue(Money::fromCents(cents));
        }
        const std::string text = (d.negative ? "-" : "") + d.whole + "." + d.fraction + "0";
        return QString::fromLatin1(text).toDouble();
    }
    case ValueKind::Date: {
        bool ok = false;
        const Date d = Date::ctod(shown, &ok);
        if (!ok)
            return {};
        return QVariant::fromValue(d);
    }
    }
    return {};
}

} // namespace pemk::base
