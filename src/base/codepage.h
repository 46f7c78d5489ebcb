#pragma once
// Code pages of the program: Windows-1252 (stored table text, screens) and
// code page 850 (the byte stream of text printers).
#include <QString>
#include <string>
#include <string_view>

namespace pemk::base {

// Windows-1252 bytes to text. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
QString fromCp1252(std::string_view bytes);
// Text to Windows-1252 bytes; a character the code page lacks becomes '?'.
std::string toCp1252(const QString& text);

// The text of a file another program wrote: UTF-8 when the whole file reads as UTF-8
// (a leading byte-order mark dropped), else Windows-1252. A file of plain ASCII reads
// the same either way.
QString fromUtf8OrCp1252(std::string_view bytes);
// The first character of `text` that Windows-1252 lacks (both halves of a surrogate pair);
// empty when it has them all.
QString firstNotInCp1252(QStringView text);

// Code page 850 bytes to text and back; a character the code page lacks becomes '?'.
QString fromCp850(std::string_view bytes);
std::string toCp850(const QString& text);

// The text printers' ANSI-to-OEM conversion: Windows-1252 bytes to code page 850
// bytes. Bytes below 0x80 pass unchanged. A character that has no 850 form
// becomes its closest plain form (the letter without its accent, straight quotes
// for curly ones, "-" for dashes) or '?' when there is none.
std::string cp1252ToCp850(std::string_view bytes);
// The same conversion over n bytes where they stand.
void cp1252ToCp850InPlace(char* bytes, std::size_t n);

// One character of each table (for callers that convert byte by byte).
char16_t cp1252ToUnicode(unsigned char byte);
char16_t cp850ToUnicode(unsigned char byte);

} // namespace pemk::base
