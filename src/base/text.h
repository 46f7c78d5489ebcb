#pragma once
// Text helpers in the xBase manner: the exact comparison, trimming, padding and
// number-to-text forms.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace pemk::base {

// The program's string comparison (exact): trailing blanks on either side are
// ignored, and otherwise the strings must be equal; a shorter right-hand string
// does not match a longer left-hand one ("ABC" vs "AB" is false, "AB " vs "AB"
// is true).
bool exactEquals(QStringView a, QStringView b);
bool exactEquals(std::string_view a, std::string_view b);
// Ordering under the same rule (trailing blanks ignored): <0, 0, >0. Characters
// compare by their code values.
int exactCompare(QStringView a, QStringView b);
int exactCompare(std::string_view a, std::string_view b);

// RTRIM / LTRIM / ALLTRIM: blanks (spaces) only.
QString rtrim(QStringView s);
QString ltrim(QStringView s);
QString alltrim(QStringView s);
std::string rtrim(std::string_view s);
std::string alltrim(std::string_view s);

// PADR / PADL / PADC: pad with fill to width; a longer text is cut to width
// (PADL keeps the right-hand end, as xBase does).
QString padRight(QStringView s, int width, QChar fill = u' ');
QString padLeft(QStringView s, int width, QChar fill = u' ');
QString padCenter(QStringView s, int width, QChar fill = u' ');
std::string padRight(std::string_view s, std::size_t width, char fill = ' ');

// STRZERO: the number right-aligned in width with leading zeros ("-05" for -5 in
// 3); asterisks when it does not fit.
QString strZero(std::int64_t n, int width);
// STR: the number right-aligned in width with decimals places ("." as the mark,
// rounded half away from zero); asterisks when it does not fit.
QString str(double n, int width, int decimals = 0);

} // namespace pemk::base
