#pragma once
// The dBASE table file layout: header, field descriptors, numbers and dates as stored.
#include "xbase/field.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pemk::xbase {

inline constexpr unsigned char kDbfVersion = 0x03;     // dBASE III / FoxPro table without memo
inline constexpr unsigned char kDbfHasIndex = 0x01;    // header byte 28: production index exists
inline constexpr unsigned char kDbfLanguage1252 = 0x03; // header byte 29: Windows-1252
inline constexpr unsigned char kDbfEof = 0x1A;
inline constexpr size_t kDbfFlagsOffset = 28;
inline constexpr size_t kDbfCountOffset = 4;
// Header bytes 16..19 (within the bytes dBASE reserves for multi-user use, which other
// xBase programs leave alone): the table's change stamp (see Table::changeStamp).
inline constexpr size_t kDbfStampOffset = 16;

struct DbfHeader {
    unsigned char version = kDbfVersion;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    unsigned char flags = 0;
    unsigned char language = kDbfLanguage1252;
    FieldList fields;
};

// Checks a field list for creation (names, types C N D L, widths) and fills in the offsets;
// names are upper-cased. Throws XbaseError.
FieldList layoutFields(FieldList fields);

// The header bytes of a new table (descriptors and the 0x0D terminator included).
std::string buildDbfHeader(const FieldList& laidOut, uint32_t recordCount, bool hasIndex);

// Reads the fixed 32-byte start of a header: the header length it claims. Throws XbaseError.
size_t dbfHeaderLength(const unsigned char* data, size_t size);

// Parses a whole header. Throws XbaseError with a clear message on any inconsistency.
DbfHeader parseDbfHeader(const unsigned char* data, size_t size);

// Numbers held as scaled integers: value x 10^decimals.
// Parses the text of an N field; blanks are 0. False on text that is no number, and for
// more than 18 decimals (beyond a 64-bit scaled value).
bool parseScaled(std::string_view text, int decimals, int64_t& out);
// Formats a scaled value right-aligned in `width` with `decimals`; asterisks when it does not fit.
std::string formatScaled(int64_t scaled, int width, int decimals);
// Rescales a value from one number of decimals to another, rounding half away from zero.
int64_t rescale(int64_t scaled, int from, int to);

} // namespace pemk::xbase
