#include "engine/accountmask.h"

#include <algorithm>

namespace pemk::engine {

namespace {

std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// VAL() of a pair: leading blanks, an optional sign, then leading digits.
long long pairValue(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

// Inserts the mask's separators into `text`: pairs read from the left of the untrimmed
// mask, at most `maxSeparators`, stopping at a blank pair or the end. Each "." becomes
// character number p of the text built so far; beyond the end it is appended, 0 puts it in
// front.
std::string placeSeparators(std::string text, const std::string& graus, long long maxSeparators)
{
    long long placed = 0;
    for (size_t i = 0; i < graus.size() && placed < maxSeparators; i += 2) {
        const std::string_view pair = std::string_view(graus).substr(i, 2);
        if (trim(pair).empty())
            break;
        const long long at = std::clamp<long long>(pairValue(pair) - 1, 0, static_cast<long long>(text.size()));
        text.insert(static_cast<size_t>(at), 1, '.');
        ++placed;
    }
    return text;
}

} // namespace

std::string maskedCode(std::string_view code, const Mask& mask)
{
    const std::string trimmed = trim(code);
    std::string text = placeSeparators(trimmed, mask.graus, static_cast<long long>(trimmed.size()) - 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string paddedCode(std::string_view code, const Mask& mask, std::size_t width)
{
    std::string text = maskedCode(code, mask);
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

std::string editPicture(const Mask& mask)
{
    return "@R " + placeSeparators("999999999999", mask.graus, mask.ndi - 1);
}

int level(std::string_view code, const Mask& mask)
{
    const std::string masked = maskedCode(code, mask);
    return static_cast<int>(std::count(masked.begin(), masked.end(), '.'));
}

std::string parentCode(std::string_view code, const Mask& mask)
{
    std::string masked = maskedCode(code, mask);
    while (!masked.empty() && masked.back() == '.')
        masked.pop_back();
    const auto last = masked.rfind('.');
    if (last == std::string::npos)
        return {};
    std::string parent;
    for (size_t i = 0; i < last; ++i)
        if (masked[i] != '.')
            parent += masked[i];
    return parent;
}

bool isSynthetic(std::string_view code, const Mask& mask)
{
    const double d = static_cast<double>(trim(code).size());
    const double s = static_cast<double>(trim(mask.graus).size()) / 2.0;
    return d + s < static_cast<double>(mask.ndi);
}

} // namespace pemk::engine
