#include "registers/accountcode.h"

#include <algorithm>

namespace pemk::registers {

namespace {

// Numeric value of a text as the xBase VAL() reads it for whole numbers:
// leading blanks skipped, an optional sign, then the leading digits.
long long leadingValue(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
        if (v < 1'000'000'000'000LL)
            v = v * 10 + (s[i].unicode() - '0');
    }
    return negative ? -v : v;
}

// Inserts the mask's separators into `text`: pairs read from the left of the
// untrimmed mask, at most `maxSeparators`, stopping at a blank pair or the end.
// Each "." becomes character number p of the text built so far; beyond the end
// it is appended, 0 puts it in front.
QString placeSeparators(QString text, const QString& graus, int maxSeparators)
{
    int placed = 0;
    for (qsizetype i = 0; i < graus.size() && placed < maxSeparators; i += 2) {
        const QString pair = graus.mid(i, 2);
        if (pair.trimmed().isEmpty())
            break;
        const long long p = leadingValue(pair);
        const qsizetype at = std::clamp<long long>(p - 1, 0, text.size());
        text.insert(at, QLatin1Char('.'));
        ++placed;
    }
    return text;
}

} // namespace

QString MASCARA(const QString& code, const AccountMask& mask, int width)
{
    const QString c = code.trimmed();
    QString text = placeSeparators(c, mask.V_GRAUS, int(c.size()) - 1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.size() < width)
        text = text.leftJustified(width, QLatin1Char(' '));
    return text;
}

QString PICT_CTA(const AccountMask& mask)
{
    return QStringLiteral("@R ")
           + placeSeparators(QStringLiteral("999999999999"), mask.V_GRAUS, mask.V_NDI - 1);
}

QString PICT_CTA2ANTIGO(const AccountMask& mask)
{
    QString pict = QStringLiteral("@R ");
    for (int pos = 1; pos <= mask.V_NDI; ++pos) {
        const bool separator = pos <= 9 && mask.V_GRAUS.contains(QChar(u'0' + pos));
        pict += separator ? QLatin1Char('.') : QLatin1Char('9');
    }
    return pict;
}

QString FUN_GRAU(const QString& code, const AccountMask& mask)
{
    return QString::number(MASCARA(code, mask).count(QLatin1Char('.')));
}

bool SINTET(const QString& code, const AccountMask& mask)
{
    const double d = double(code.trimmed().size());
    const double s = double(mask.V_GRAUS.trimmed().size()) / 2.0;
    return d + s < double(mask.V_NDI);
}

QString GERAMOD11(const QString& base)
{
    long long sum = 0;
    long long weight = 2;
    for (qsizetype i = base.size() - 1; i >= 0; --i, ++weight) {
        const QChar ch = base[i];
        const int v = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ? ch.unicode() - '0' : 0;
        sum += v * weight;
    }
    const long long r = sum % 11;
    const long long digit = (r == 0 || r == 1) ? 0 : 11 - r;
    return base + QChar(u'0' + int(digit));
}

std::optional<QString> nextReducedCode(const QString& highest)
{
    const long long next = leadingValue(QStringView(highest).left(5)) + 1;
    if (next < 1 || next > 99999)
        return std::nullopt;
    return GERAMOD11(QStringLiteral("%1").arg(next, 5, 10, QLatin1Char('0')));
}

ReducedCodeCheck GERAPLACOD(QString& field, const ReducedCodeIndex& chart)
{
    if (field.trimmed().isEmpty()) {
        const auto next = nextReducedCode(chart.highestReducedCode());
        if (!next)
            return ReducedCodeCheck::Exhausted;
        field = *next;
    }
    return chart.hasReducedCode(field) ? ReducedCodeCheck::Exists : ReducedCodeCheck::Free;
}

bool G_ERAPLA2(QString& field, const ReducedCodeIndex& chart)
{
    const auto next = nextReducedCode(chart.highestReducedCode());
    if (!next)
        return false;
    field = *next;
    return true;
}

} // namespace pemk::registers
