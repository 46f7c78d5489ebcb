#include "base/codepage.h"

#include <QByteArrayView>

#include <array>
#include <unordered_map>

namespace pemk::base {
namespace {

// Windows-1252, bytes 0x80..0x9F (the rest is ISO 8859-1). Undefined bytes map to
// the control character of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 850, bytes 0x80..0xFF (bytes below 0x80 are ASCII).
constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};

using ReverseMap = std::unordered_map<char16_t, unsigned char>;

const ReverseMap& cp1252Reverse()
{
    static const ReverseMap map = [] {
        ReverseMap m;
        for (int b = 0x80; b <= 0xFF; ++b)
            m.emplace(cp1252ToUnicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
        return m;
    }();
    return map;
}

const ReverseMap& cp850Reverse()
{
    static const ReverseMap map = [] {
        ReverseMap m;
        for (int b = 0x80; b <= 0xFF; ++b)
            m.emplace(kCp850High[b - 0x80], static_cast<unsigned char>(b));
        return m;
    }();
    return map;
}

// Encodes text with a table; characters outside it go through fallback.
template <typename Fallback>
std::string encode(const QString& text, const ReverseMap& reverse, Fallback fallback)
{
    std::string out(static_cast<std::size_t>(text.size()), '\0');
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
            continue;
        }
        auto it = reverse.find(c);
        out[i] = it != reverse.end() ? static_cast<char>(it->second) : fallback(c);
    }
    return out;
}

// Decodes bytes with a one-character-per-byte table.
template <typename Table>
QString decode(std::string_view bytes, Table toUnicode)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = toUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

// The plain form of a Windows-1252 character that code page 850 lacks.
char plainForm(char16_t c)
{
    switch (c) {
    case 0x201A: return ',';                 // single low quote
    case 0x201E: case 0x201C: case 0x201D: return '"';
    case 0x2018: case 0x2019: return '\'';
    case 0x2039: return '<';
    case 0x203A: return '>';
    case 0x2013: case 0x2014: return '-';
    case 0x2026: return '.';                 // ellipsis
    case 0x02C6: return '^';
    case 0x02DC: return '~';
    case 0x0160: return 'S';
    case 0x0161: return 's';
    case 0x017D: return 'Z';
    case 0x017E: return 'z';
    case 0x0152: return 'O';
    case 0x0153: return 'o';
    case 0x0178: return 'Y';
    case 0x2022: return static_cast<char>(0xFA); // bullet as the middle dot
    default: break;
    }
    // A letter with a mark that 850 lacks: the letter without it.
    const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty()) {
        const char16_t base = decomposed.front().unicode();
        if (base < 0x80 && base != c)
            return static_cast<char>(base);
        auto it = cp850Reverse().find(base);
        if (base != c && it != cp850Reverse().end())
            return static_cast<char>(it->second);
    }
    return '?';
}

} // namespace

char16_t cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

char16_t cp850ToUnicode(unsigned char byte)
{
    return byte < 0x80 ? char16_t(byte) : kCp850High[byte - 0x80];
}

QString fromCp1252(std::string_view bytes)
{
    return decode(bytes, cp1252ToUnicode);
}

std::string toCp1252(const QString& text)
{
    return encode(text, cp1252Reverse(), [](char16_t) { return '?'; });
}

QString fromUtf8OrCp1252(std::string_view bytes)
{
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!view.isValidUtf8())
        return fromCp1252(bytes);
    const QByteArrayView bom("\xEF\xBB\xBF", 3);
    return QString::fromUtf8(view.startsWith(bom) ? view.sliced(3) : view);
}

QString firstNotInCp1252(QStringView text)
{
    const ReverseMap& reverse = cp1252Reverse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || reverse.contains(c))
            continue;
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        return text.mid(i, pair ? 2 : 1).toString();
    }
    return {};
}

QString fromCp850(std::string_view bytes)
{
    return decode(bytes, cp850ToUnicode);
}

std::string toCp850(const QString& text)
{
    return encode(text, cp850Reverse(), [](char16_t) { return '?'; });
}

namespace {

// The text printers' conversion of each of the 256 bytes, computed once.
const std::array<char, 256>& cp1252To850Table()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char16_t c = cp1252ToUnicode(static_cast<unsigned char>(b));
            if (c < 0x80) {
                t[b] = static_cast<char>(c);
                continue;
            }
            auto it = cp850Reverse().find(c);
            t[b] = it != cp850Reverse().end() ? static_cast<char>(it->second) : plainForm(c);
        }
        return t;
    }();
    return table;
}

} // namespace

std::string cp1252ToCp850(std::string_view bytes)
{
    std::string out(bytes);
    cp1252ToCp850InPlace(out.data(), out.size());
    return out;
}

void cp1252ToCp850InPlace(char* bytes, std::size_t n)
{
    const std::array<char, 256>& table = cp1252To850Table();
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = table[static_cast<unsigned char>(bytes[i])];
}

} // namespace pemk::base
