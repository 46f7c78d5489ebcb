/*
 * Implements the chart's account-code helpers. Masking, pictures, level and the synthetic test
 * trim the code, convert it to CP1252 bytes and pass it to the engine's mask functions. Reduced
 * codes are five-digit sequence numbers with a modulus-11 check digit, computed here and checked
 * against a ReducedCodeIndex.
 */
#include "registers/accountcode.h"

#include "base/codepage.h"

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
        // Accumulation stops once the value reaches 10^12, which prevents overflow. Any further
        // digits are still skipped, so "00012A" gives 12.
        if (v < 1'000'000'000'000LL)
            v = v * 10 + (s[i].unicode() - '0');
    }
    return negative ? -v : v;
}

} // namespace

QString MASCARA(const QString& code, const engine::Mask& mask, int width)
{
    QString text = base::fromCp1252(engine::maskedCode(base::toCp1252(code.trimmed()), mask));
    if (text.size() < width)
        text = text.leftJustified(width, QLatin1Char(' '));
    return text;
}

QString PICT_CTA(const engine::Mask& mask) { return QString::fromStdString(engine::editPicture(mask)); }

QString PICT_CTA2ANTIGO(const engine::Mask& mask)
{
    QString pict = QStringLiteral("@R ");
    for (int pos = 1; pos <= mask.ndi; ++pos) {
        // Only positions 1 to 9 can be separators, because graus holds one digit character per
        // separator.
        const bool separator = pos <= 9 && mask.graus.find(char('0' + pos)) != std::string::npos;
        pict += separator ? QLatin1Char('.') : QLatin1Char('9');
    }
    return pict;
}

QString FUN_GRAU(const QString& code, const engine::Mask& mask)
{
    return QString::number(engine::level(base::toCp1252(code.trimmed()), mask));
}

bool SINTET(const QString& code, const engine::Mask& mask)
{
    return engine::isSynthetic(base::toCp1252(code.trimmed()), mask);
}

QString GERAMOD11(const QString& base)
{
    long long sum = 0;
    long long weight = 2;
    // Weights start at 2 at the rightmost character, and non-digits count as 0. For "12345":
    // 5·2+4·3+3·4+2·5+1·6 = 50, and 50 % 11 = 6, so the digit is 11−6 = 5.
    for (qsizetype i = base.size() - 1; i >= 0; --i, ++weight) {
        const QChar ch = base[i];
        const int v = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ? ch.unicode() - '0' : 0;
        sum += v * weight;
    }
    const long long r = sum % 11;
    // Remainders 0 and 1 give 0, since 11 and 10 are not single digits.
    const long long digit = (r == 0 || r == 1) ? 0 : 11 - r;
    return base + QChar(u'0' + int(digit));
}

std::optional<QString> nextReducedCode(const QString& highest)
{
    // Only the first five characters are read. A blank highest gives 0+1, so "00001" gets check
    // digit 11−2 = 9.
    const long long next = leadingValue(QStringView(highest).left(5)) + 1;
    // A highest code beginning "99999" or with a minus sign leaves no valid next number.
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
    // Both a typed code and a generated one are looked up.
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
