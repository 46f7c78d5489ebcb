/*
 * Stand-alone helpers over text, numbers and dates: each routine computes its answer locally, and
 * a few checks show a message through the kit message boxes before returning false. The only
 * shared state is the AmountInWords record that EXT fills and extLines returns, so callers read
 * LINHA1..LINHA3 after EXT and before the next call. The amount text is built in layers:
 * groupWords spells 1..999, numberWords joins the groups with their scale names, amountInWords
 * adds the currency words, and EXT wraps the result.
 */
#include "core/utilities.h"

#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace pemk::core {

QString STREXTRACT(const QString& text, const QString& start, const QString& end)
{
    // Example: text "a[b]c", start "[" and end "]" give at 1, from 2 and to 3, so the result is
    // mid(2, 1) = "b"; an empty end makes to -1 and returns everything after start.
    const qsizetype at = text.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    const qsizetype to = end.isEmpty() ? -1 : text.indexOf(end, from);
    return to < 0 ? text.mid(from) : text.mid(from, to - from);
}

namespace {

// A character that is not a digit weighs 0 in the sums, so stray letters change the check instead
// of being rejected.
int digitValue(QChar c) { return c.isDigit() ? c.digitValue() : 0; }

int checkDigit(int sum)
{
    // Modulus 11: a remainder of 0 or 1 gives digit 0, and any other remainder r gives 11 - r; a
    // sum of 162 leaves 8 and gives 3.
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

bool CPF(const QString& text)
{
    int sum1 = 0, sum2 = 0, k = 0;
    // Every character except the last two feeds the sums; separators are skipped without advancing
    // k, so the nine digits of "111.444.777-35" take weights 10..2 and 11..3.
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' || c == u'/' || c == u'-')
            continue;
        ++k;
        sum1 += digitValue(c) * (11 - k);
        sum2 += digitValue(c) * (12 - k);
    }
    const int d1 = checkDigit(sum1);
    // The second digit also weighs the first by 2: for "111.444.777-35", sum1 is 162 and gives 3,
    // and sum2 is 198 + 6 = 204, which leaves 6 and gives 5, so "35" matches the last two
    // characters.
    const int d2 = checkDigit(sum2 + 2 * d1);
    const QString given = text.right(2);
    if (given == QString::number(d1) + QString::number(d2))
        return true;
    kit::MsgAlert(QStringLiteral("Cpf Inválido"), QStringLiteral("Validação"));
    return false;
}

bool NEGATIV(double value)
{
    if (value < 0) {
        kit::MsgInfo(QStringLiteral("Este campo não aceita quantidade negativa"), QStringLiteral("Erro"));
        return false;
    }
    return true;
}

double TRUNCAR(double value)
{
    // Formatting to four decimals rounds first, so 2.99999 becomes "3.0000" and ends as 3, while
    // 2.3456 ends as 2.34.
    QString s = QString::number(value, 'f', 4);
    const qsizetype dot = s.indexOf(u'.');
    // Keeping dot + 3 characters leaves the point and two decimals; -1.239 gives "-1.23", so the
    // cut is toward zero.
    if (dot >= 0)
        s.truncate(dot + 3);
    return s.toDouble();
}

QChar DIGEAN(const QString& digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digitValue(digits.at(i)) * (i % 2 == 0 ? 1 : 3);
    return QChar(u'0' + (10 - sum % 10) % 10);
}

namespace {

// Each character and what replaces it.
const std::array<std::pair<char16_t, char16_t>, 54>& accentTable()
{
    static const std::array<std::pair<char16_t, char16_t>, 54> table{{
        {u'á', u'a'}, {u'à', u'a'}, {u'â', u'a'}, {u'ã', u'a'}, {u'ä', u'a'},
        {u'é', u'e'}, {u'è', u'e'}, {u'ê', u'e'}, {u'ë', u'e'},
        {u'í', u'i'}, {u'ì', u'i'}, {u'î', u'i'}, {u'ï', u'i'},
        {u'ó', u'o'}, {u'ò', u'o'}, {u'ô', u'o'}, {u'õ', u'o'}, {u'ö', u'o'},
        {u'ú', u'u'}, {u'ù', u'u'}, {u'û', u'u'}, {u'ü', u'u'},
        {u'ç', u'c'}, {u'ñ', u'n'},
        {u'Á', u'A'}, {u'À', u'A'}, {u'Â', u'A'}, {u'Ã', u'A'}, {u'Ä', u'A'},
        {u'É', u'E'}, {u'È', u'E'}, {u'Ê', u'E'}, {u'Ë', u'E'},
        {u'Í', u'I'}, {u'Ì', u'I'}, {u'Î', u'I'}, {u'Ï', u'I'},
        {u'Ó', u'O'}, {u'Ò', u'O'}, {u'Ô', u'O'}, {u'Õ', u'O'}, {u'Ö', u'O'},
        {u'Ú', u'U'}, {u'Ù', u'U'}, {u'Û', u'U'}, {u'Ü', u'U'},
        {u'Ç', u'C'}, {u'Ñ', u'N'},
        {u'ª', u'a'}, {u'º', u'o'}, {u'°', u' '}, {u'\'', u' '}, {u'`', u' '}, {u'´', u' '},
    }};
    return table;
}

} // namespace

int accentReplacementCount() { return static_cast<int>(accentTable().size()); }

QString TIRAACENTOS(const QString& text)
{
    QString out = text;
    // Each character is compared with the table in order and takes the first match; characters
    // that are not listed stay, and the length never changes.
    for (QChar& c : out)
        for (const auto& [from, to] : accentTable())
            if (c.unicode() == from) {
                c = QChar(to);
                break;
            }
    return out;
}

// ---- amounts in words ----

namespace {

const char* const kUnits[] = {"",       "UM",     "DOIS",     "TRÊS",      "QUATRO",   "CINCO",    "SEIS",
                              "SETE",   "OITO",   "NOVE",     "DEZ",       "ONZE",     "DOZE",     "TREZE",
                              "CATORZE", "QUINZE", "DEZESSEIS", "DEZESSETE", "DEZOITO", "DEZENOVE"};
const char* const kTens[] = {"", "", "VINTE", "TRINTA", "QUARENTA", "CINQUENTA", "SESSENTA", "SETENTA", "OITENTA",
                             "NOVENTA"};
const char* const kHundreds[] = {"",           "CENTO",      "DUZENTOS", "TREZENTOS", "QUATROCENTOS",
                                 "QUINHENTOS", "SEISCENTOS", "SETECENTOS", "OITOCENTOS", "NOVECENTOS"};

// 1..999 in words.
QString groupWords(int n)
{
    // One hundred alone is "CEM"; 101 and above use "CENTO", so 115 gives "CENTO E QUINZE".
    if (n == 100)
        return QStringLiteral("CEM");
    QStringList parts;
    if (n >= 100)
        parts << QString::fromUtf8(kHundreds[n / 100]);
    const int rest = n % 100;
    // From twenty up, the tens take a word of their own plus a unit word, so 245 gives "DUZENTOS E
    // QUARENTA E CINCO"; 10..19 come whole from kUnits.
    if (rest >= 20) {
        parts << QString::fromUtf8(kTens[rest / 10]);
        if (rest % 10)
            parts << QString::fromUtf8(kUnits[rest % 10]);
    } else if (rest > 0) {
        parts << QString::fromUtf8(kUnits[rest]);
    }
    return parts.join(QStringLiteral(" E "));
}

// A whole number in words (0: empty). Groups of thousands are joined by blanks, the
// last one by " E " when it is below a hundred or whole hundreds.
QString numberWords(long long n)
{
    struct Scale {
        long long value;
        const char* one;
        const char* many;
    };
    static const Scale scales[] = {{1000000000000LL, "TRILHÃO", "TRILHÕES"},
                                   {1000000000LL, "BILHÃO", "BILHÕES"},
                                   {1000000LL, "MILHÃO", "MILHÕES"},
                                   {1000LL, "MIL", "MIL"},
                                   {1LL, "", ""}};
    struct Group {
        int value;
        QString words;
    };
    std::vector<Group> groups;
    // Each scale takes its quotient and leaves the remainder for the next, smaller scale; zero
    // groups are dropped, so "last" below means the last non-zero group.
    for (const Scale& s : scales) {
        const int g = static_cast<int>(n / s.value);
        n %= s.value;
        if (g == 0)
            continue;
        QString w = groupWords(g);
        if (s.value > 1)
            w += QStringLiteral(" ") + QString::fromUtf8(g == 1 ? s.one : s.many);
        groups.push_back({g, w});
    }
    QString out;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) {
            const bool last = i + 1 == groups.size();
            const int v = groups[i].value;
            // For 2050, the last group is 50, below a hundred, and " E " joins it: "DOIS MIL E
            // CINQUENTA". For 2350, the last group is 350, so a blank joins it: "DOIS MIL
            // TREZENTOS E CINQUENTA".
            out += last && (v < 100 || v % 100 == 0) ? QStringLiteral(" E ") : QStringLiteral(" ");
        }
        out += groups[i].words;
    }
    return out;
}

} // namespace

QString amountInWords(base::Money amount)
{
    // The sign is dropped, so a negative amount reads like its absolute value; zero gives an empty
    // text.
    const long long cents = std::llabs(amount.cents());
    const long long reais = cents / 100;
    const int centavos = static_cast<int>(cents % 100);
    QString out;
    if (reais > 0) {
        out = numberWords(reais) + QStringLiteral(" ");
        // Whole millions and above read "DE REAIS".
        if (reais >= 1000000 && reais % 1000000 == 0)
            out += QStringLiteral("DE ");
        // Every word is followed by a blank, so 110.05 gives "CENTO E DEZ REAIS E CINCO CENTAVOS "
        // with a trailing blank.
        out += reais == 1 ? QStringLiteral("REAL ") : QStringLiteral("REAIS ");
    }
    if (centavos > 0) {
        if (!out.isEmpty())
            out += QStringLiteral("E ");
        out += groupWords(centavos) + QStringLiteral(" ") +
               (centavos == 1 ? QStringLiteral("CENTAVO ") : QStringLiteral("CENTAVOS "));
    }
    return out;
}

AmountInWords& extLines()
{
    static AmountInWords lines;
    return lines;
}

void EXT(base::Money amount)
{
    // SkipEmptyParts drops that trailing blank, so no line ends with one.
    const QStringList words = amountInWords(amount).split(u' ', Qt::SkipEmptyParts);
    QString lines[3];
    int line = 0;
    for (const QString& w : words) {
        QString& cur = lines[line];
        // A word that would push the line past 78 characters starts the next line, and on the
        // third line the remaining words are dropped; a word on an empty line is kept whatever its
        // length.
        if (!cur.isEmpty() && cur.size() + 1 + w.size() > 78) {
            if (line == 2)
                break;
            ++line;
        }
        QString& now = lines[line];
        if (!now.isEmpty())
            now += u' ';
        now += w;
    }
    extLines() = {lines[0], lines[1], lines[2]};
}

// ---- range of an interval ----

namespace {

bool endBeforeStart()
{
    kit::MsgInfo(QStringLiteral("Chave final nao pode ser menor que chave inicial"), QStringLiteral("Atenção"));
    return false;
}

bool accepted(kit::Control* control)
{
    if (control)
        control->dialog().refresh();
    return true;
}

} // namespace

bool C_CHFIM(QDate& start, QDate& end, kit::Control* control)
{
    // Only an empty end is filled: it takes the start, and when the start is empty too, both
    // become today. An empty start with a valid end skips the comparison.
    if (!end.isValid()) {
        if (!start.isValid())
            start = QDate::currentDate();
        end = start;
    }
    if (start.isValid() && start > end) {
        end = QDate();
        return endBeforeStart();
    }
    return accepted(control);
}

bool C_CHFIM(double& start, double& end, int width, kit::Control* control)
{
    // An end of 0 takes the start; with both 0 and width 3 it becomes 10^3 - 1 = 999, and a
    // negative width counts as 0 and gives 0.
    if (end == 0)
        end = start != 0 ? start : std::pow(10.0, std::max(width, 0)) - 1;
    if (start > end) {
        end = 0;
        return endBeforeStart();
    }
    return accepted(control);
}

bool MENDISP(const QString& alias)
{
    kit::MsgInfo(QStringLiteral("Atenção , Arquivo:") + alias + QStringLiteral(" Está Aberto em modo exclusivo , Aguarde !!"),
                 QStringLiteral("Atenção usuário"));
    return true;
}

QString VERIP()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QString CRYPT(const QString& text)
{
    QString out;
    out.reserve(text.size());
    unsigned sum = 0;
    for (QChar c : text) {
        // Each output value lies in 33..126 and mixes the input character, seven times the running
        // sum of earlier output values, and the position (out.size() before appending); the output
        // is as long as the input.
        const unsigned v = (c.unicode() + sum * 7u + static_cast<unsigned>(out.size())) % 94u + 33u;
        out += QChar(static_cast<char16_t>(v));
        sum += v;
    }
    return out;
}

} // namespace pemk::core
