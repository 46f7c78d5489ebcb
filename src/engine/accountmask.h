#pragma once
// The account mask of a company's chart (C_NDI and C_GRAUS of its control record) and the
// rules every screen, report and statutory file applies with it: the masked (dotted) form
// of a classified code, its edit picture and level, the code of its parent account and the
// synthetic-account test.
#include <cstddef>
#include <string>
#include <string_view>

namespace pemk::engine {

// The mask of a control record: C_NDI and C_GRAUS.
struct Mask {
    int ndi = 0;
    std::string graus;
};

// The masked form of a classified code (trimmed, separators placed from the pairs of
// the mask, one trailing separator removed); not padded.
std::string maskedCode(std::string_view code, const Mask& mask);
// The masked form padded with blanks to `width` (the classified code's field width); a
// longer one is not cut.
std::string paddedCode(std::string_view code, const Mask& mask, std::size_t width = 15);

// The edit picture of a classified code: "@R " and twelve digit places with at most ndi - 1
// of the mask's separators ("@R 9.9.99.9.999" for 12 and "02040709").
std::string editPicture(const Mask& mask);

// The level of an account: the number of separators of its masked form.
int level(std::string_view code, const Mask& mask);

// The parent of an account: its masked code less its last level, digits only; empty
// for an account of the first level.
std::string parentCode(std::string_view code, const Mask& mask);

// True when the account is synthetic: its code is shorter than a full code of the mask.
bool isSynthetic(std::string_view code, const Mask& mask);

} // namespace pemk::engine
