#pragma once
// The account mask of a chart as the statutory writers read it: the masked (dotted)
// form of a classified code and the code of its parent account.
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

// The parent of an account: its masked code less its last level, digits only; empty
// for an account of the first level.
std::string parentCode(std::string_view code, const Mask& mask);

// True when the account is synthetic: its code is shorter than a full code of the mask.
bool isSynthetic(std::string_view code, const Mask& mask);

} // namespace pemk::engine
