#pragma once
// The accounts of a chart that share one reduced code (P_CODIGO): in reduced-code order
// (tag plano2, accounts of one code in the order they were stored) each account whose
// code equals that of the account just before it forms a pair with it. The later account
// of a pair may be removed when it never carried a balance or a movement. Reads only.
#include <QString>
#include <cstdint>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct ChartAccount {
    uint32_t recNo = 0;
    QString codcta;  // classified code as stored, trailing blanks removed
    QString codigo;  // reduced code
    QString nome;    // name, trailing blanks removed
};

struct DuplicatePair {
    ChartAccount later, earlier;
    bool laterIdle = false;  // every one of the later account's 48 balance fields is 0
};

// The pairs in the order the walk meets them. The chart stands on tag plano2 afterwards.
std::vector<DuplicatePair> duplicateReducedCodes(xbase::Table& chart);

} // namespace pemk::engine
