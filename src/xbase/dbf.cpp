/*
 * Lays out, writes and reads the header of a dBASE table, and converts numeric field text to and
 * from whole numbers scaled by a power of ten. layoutFields normalises and checks a field list and
 * gives each field its byte offset in the record; buildDbfHeader turns that list into header
 * bytes. dbfHeaderLength and parseDbfHeader go the other way: the first needs only the fixed
 * 32-byte part and reports how many bytes the full header has, so a caller can read that much and
 * pass it to the second. parseScaled, formatScaled and rescale keep numbers as int64 values times
 * 10^decimals, with no floating point.
 */
#include "xbase/dbf.h"

#include "xbase/osfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>

namespace pemk::xbase {

namespace {

// Little-endian reads, whatever the host byte order.
uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool knownVersion(unsigned char v)
{
    // dBASE III/IV and FoxBASE+/FoxPro 2 (with or without memo), Visual FoxPro.
    switch (v) {
    case 0x03: case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB: case 0x30: case 0x31:
    case 0x32: case 0x43: case 0x63:
        return true;
    default:
        return false;
    }
}

// One to ten characters, the first a letter or underscore and the rest letters, digits or
// underscores; "2X" and "A-B" fail.
bool validName(const std::string& n)
{
    if (n.empty() || n.size() > 10)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(n[0])) && n[0] != '_')
        return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// kPow10[k] is 10^k for k from 0 to 18; 10^18 is the largest power of ten an int64 holds, which is
// why decimals stop at 18.
const int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                          1000000000, 10000000000, 100000000000, 1000000000000,
                          10000000000000, 100000000000000, 1000000000000000,
                          10000000000000000, 100000000000000000, 1000000000000000000};

} // namespace

FieldList layoutFields(FieldList fields)
{
    if (fields.empty())
        throw XbaseError("a table needs at least one field");
    if (fields.size() > 255)
        throw XbaseError("too many fields");
    // Byte 0 of a record belongs to no field, so offsets start at 1: a C 10 field then an N 5
    // field get offsets 1 and 11, and the record is 16 bytes.
    int offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldDef& f = fields[i];
        // Names are upper-cased before the checks, so "name" and "NAME" count as duplicates.
        for (char& c : f.name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!validName(f.name))
            throw XbaseError("invalid field name \"" + f.name + "\"");
        for (size_t j = 0; j < i; ++j)
            if (fields[j].name == f.name)
                throw XbaseError("duplicate field name \"" + f.name + "\"");
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254)
                throw XbaseError("invalid width for text field " + f.name);
            f.decimals = 0;
            break;
        case 'N':
            // Nonzero decimals must leave at least two places for a digit and the point: N 5,3 is
            // accepted, N 4,3 is rejected.
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.length - 2))
                throw XbaseError("invalid width or decimals for number field " + f.name);
            break;
        case 'D':
            f.length = 8;
            f.decimals = 0;
            break;
        case 'L':
            f.length = 1;
            f.decimals = 0;
            break;
        default:
            throw XbaseError(std::string("unsupported field type '") + f.type + "' for " + f.name);
        }
        f.offset = offset;
        offset += f.length;
    }
    // The record length has to fit the 16-bit header field.
    if (offset > 65535)
        throw XbaseError("record too long");
    return fields;
}

std::string buildDbfHeader(const FieldList& fields, uint32_t recordCount, bool hasIndex)
{
    // 32 fixed bytes, 32 per field descriptor, and one terminator byte: three fields give 129.
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.length;
    // The buffer starts zero-filled, so short names are NUL-padded and every byte not set below
    // stays 0.
    std::string h(headerLength, '\0');
    auto* p = reinterpret_cast<unsigned char*>(h.data());
    p[0] = kDbfVersion;
    const std::tm tm = os::localNow();
    // tm_year counts years from 1900 and is taken modulo 256 to fit one byte.
    p[1] = static_cast<unsigned char>(tm.tm_year % 256);
    p[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    p[3] = static_cast<unsigned char>(tm.tm_mday);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = static_cast<unsigned char>(recordCount >> (8 * i));
    p[8] = static_cast<unsigned char>(headerLength & 0xFF);
    p[9] = static_cast<unsigned char>(headerLength >> 8);
    p[10] = static_cast<unsigned char>(recordLength & 0xFF);
    p[11] = static_cast<unsigned char>(recordLength >> 8);
    p[28] = hasIndex ? kDbfHasIndex : 0;
    p[29] = kDbfLanguage1252;
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = p + 32 + 32 * i;
        // At most 10 name bytes are copied, so byte 10 of the 11-byte name area stays 0.
        std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
        d[11] = static_cast<unsigned char>(fields[i].type);
        for (int k = 0; k < 4; ++k)
            d[12 + k] = static_cast<unsigned char>(fields[i].offset >> (8 * k));
        d[16] = static_cast<unsigned char>(fields[i].length);
        d[17] = static_cast<unsigned char>(fields[i].decimals);
    }
    p[headerLength - 1] = 0x0D;
    return h;
}

size_t dbfHeaderLength(const unsigned char* data, size_t size)
{
    if (size < 32)
        throw XbaseError("table header truncated (" + std::to_string(size) + " bytes)");
    if (!knownVersion(data[0]))
        throw XbaseError("not a dBASE table (version byte " + std::to_string(data[0]) + ")");
    const size_t len = get16(data + 8);
    // The smallest usable header is one descriptor plus the terminator: 65 bytes.
    if (len < 32 + 32 + 1)
        throw XbaseError("table header length " + std::to_string(len) + " is too small");
    return len;
}

DbfHeader parseDbfHeader(const unsigned char* data, size_t size)
{
    DbfHeader h;
    h.headerLength = static_cast<uint16_t>(dbfHeaderLength(data, size));
    if (size < h.headerLength)
        throw XbaseError("table header truncated: " + std::to_string(size) + " of " +
                         std::to_string(h.headerLength) + " bytes");
    h.version = data[0];
    h.recordCount = get32(data + 4);
    h.recordLength = get16(data + 10);
    h.flags = data[28];
    h.language = data[29];
    int offset = 1;
    size_t pos = 32;
    bool terminated = false;
    // Descriptors are read until the 0x0D byte; a partial descriptor ends the loop without it and
    // is reported as unterminated.
    while (pos < h.headerLength) {
        if (data[pos] == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + 32 > h.headerLength)
            break;
        const unsigned char* d = data + pos;
        FieldDef f;
        size_t n = 0;
        // A name is at most 11 bytes and ends at the first NUL; trailing spaces are then trimmed.
        while (n < 11 && d[n] != 0)
            ++n;
        f.name.assign(reinterpret_cast<const char*>(d), n);
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        for (char& c : f.name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        f.type = static_cast<char>(std::toupper(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        if (f.name.empty())
            throw XbaseError("field " + std::to_string(h.fields.size() + 1) + " has no name");
        if (f.length == 0)
            throw XbaseError("field " + f.name + " has width 0");
        // strchr also matches the string's own terminating NUL, hence the separate test for type
        // 0.
        if (!std::strchr("CNDLFMGBIYTP0@+OQVW", f.type) || f.type == 0)
            throw XbaseError("field " + f.name + " has unknown type " + std::to_string(d[11]));
        f.offset = offset;
        offset += f.length;
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (!terminated)
        throw XbaseError("field descriptors are not terminated");
    {
        // The records start right after the terminator (some writers leave one byte more;
        // Visual FoxPro tables keep a 263-byte backlink there). A header length beyond that
        // would read records from the wrong place.
        const size_t end = pos + 1;
        const bool vfp = h.version == 0x30 || h.version == 0x31 || h.version == 0x32;
        // With two fields the terminator sits at 96 and end is 97, so 97 or 98 is accepted, or 360
        // for the three Visual FoxPro version bytes.
        if (h.headerLength != end && h.headerLength != end + 1 && !(vfp && h.headerLength == end + 263))
            throw XbaseError("header length " + std::to_string(h.headerLength) +
                             " does not fit the fields (" + std::to_string(end) + ")");
    }
    if (h.fields.empty())
        throw XbaseError("table has no fields");
    // offset is now 1 plus the sum of the widths and has to equal the stored record length.
    if (offset != h.recordLength)
        throw XbaseError("record length " + std::to_string(h.recordLength) +
                         " does not match the fields (" + std::to_string(offset) + ")");
    return h;
}

// Yields the value times 10^decimals; blank text gives 0 and true; malformed text or overflow
// gives false. Only the first digit past `decimals` is used, rounding the magnitude half up:
// "12.345" with 2 decimals gives 1235, "-1.005" gives -101.
bool parseScaled(std::string_view text, int decimals, int64_t& out)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    // Trailing NUL bytes are trimmed along with spaces.
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\0'))
        --n;
    out = 0;
    if (decimals < 0 || decimals > 18)
        return false;
    if (i == n)
        return true;
    bool neg = false;
    if (text[i] == '-' || text[i] == '+') {
        neg = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t intPart = 0;
    int64_t frac = 0; // at most 18 digits
    int fracDigits = 0;
    bool any = false, dot = false;
    int roundDigit = -1;
    for (; i < n; ++i) {
        char c = text[i];
        // A comma is taken as the decimal separator as well.
        if (c == '.' || c == ',') {
            if (dot)
                return false;
            dot = true;
            continue;
        }
        if (c == ' ' && !dot && !any)
            continue; // "-  12" style
        if (c < '0' || c > '9')
            return false;
        any = true;
        if (!dot) {
            // Checked before multiplying so intPart cannot overflow.
            if (intPart > (kMax - (c - '0')) / 10)
                return false;
            intPart = intPart * 10 + (c - '0');
        } else if (fracDigits < decimals) {
            frac = frac * 10 + (c - '0');
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = c - '0';
        }
    }
    if (!any)
        return false;
    // Short fractions are padded: "1.5" with 2 decimals gives frac 50 and a result of 150.
    while (fracDigits < decimals) {
        frac *= 10;
        ++fracDigits;
    }
    const int64_t up = roundDigit >= 5 ? 1 : 0;
    // Checks that the final intPart * 10^decimals + frac + up fits in int64.
    if (intPart > (kMax - frac - up) / kPow10[decimals])
        return false;
    const int64_t v = intPart * kPow10[decimals] + frac + up;
    out = neg ? -v : v;
    return true;
}

// Right-aligns the number in `width` characters, or fills the width with '*' when it does not fit:
// -1234 with 2 decimals is "-12.34" at width 6 and "*****" at width 5.
std::string formatScaled(int64_t scaled, int width, int decimals)
{
    const bool neg = scaled < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 valid.
    const uint64_t mag = neg ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    std::string digits = std::to_string(mag);
    if (decimals > 0) {
        // Pads with zeros so a digit precedes the point: 5 with 2 decimals becomes "005", then
        // "0.05".
        if (digits.size() <= size_t(decimals))
            digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - size_t(decimals), ".");
    }
    if (neg)
        digits.insert(0, "-");
    if (digits.size() > size_t(width))
        return std::string(size_t(width), '*');
    return std::string(size_t(width) - digits.size(), ' ') + digits;
}

// Adding decimals multiplies and throws on overflow; removing them divides and rounds half away
// from zero: 1250 from 3 to 1 decimals gives q 12, r 50, and 100 >= 100 makes it 13; -1250 gives
// -13 through the second test.
int64_t rescale(int64_t scaled, int from, int to)
{
    if (from == to)
        return scaled;
    if (to > from) {
        // The difference is capped at 18 so the index stays inside kPow10.
        const int64_t m = kPow10[std::min(to - from, 18)];
        if (scaled > std::numeric_limits<int64_t>::max() / m ||
            scaled < std::numeric_limits<int64_t>::min() / m)
            throw XbaseError("number out of range");
        return scaled * m;
    }
    const int64_t div = kPow10[std::min(from - to, 18)];
    int64_t q = scaled / div, r = scaled % div;
    if (r * 2 >= div)
        ++q;
    else if (-r * 2 >= div)
        --q;
    return q;
}

} // namespace pemk::xbase
