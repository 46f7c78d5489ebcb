#pragma once
// The standard texts of the register (HISTOR) read once, for walks that look one up per
// line: a code finds what a seek on tag histori1 finds (its first record in index order
// that is not deleted).
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

class StandardTexts {
public:
    // Reads the whole register in one pass; `histor` needs its tag histori1, which stays
    // its order.
    explicit StandardTexts(xbase::Table& histor);
    // The text (H_DESCRI) of a code as the entries store it; null when the register lacks it.
    const QString* find(std::string_view code) const;

private:
    std::unordered_map<std::string, QString> texts_;
    size_t keyLength_ = 0;
};

} // namespace pemk::engine
