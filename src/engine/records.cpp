/*
 * Builds the month-indexed field names and resolves fields by name, throwing DamagedTable when a
 * table lacks one. It also copies carried fields between two tables' current records and routes
 * stored text through Windows-1252. Chart and control records resolve their 48 balance and 12 page
 * positions once, at construction.
 */
#include "engine/records.h"

#include "base/codepage.h"

#include <cstdio>
#include <stdexcept>

namespace pemk::engine {

namespace {

const char* kindName(Balance k)
{
    switch (k) {
    case Balance::SI: return "SI";
    case Balance::DE: return "DE";
    case Balance::CR: return "CR";
    case Balance::SF: return "SF";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

void checkMonth(int month)
{
    if (month < 1 || month > 12)
        throw std::out_of_range("month out of range");
}

} // namespace

std::string balanceFieldName(int month, Balance kind)
{
    checkMonth(month);
    // Month 3 with DE gives "P03DE"; the longest name, "DIAPAG12", fits the 11 bytes with its
    // terminator.
    char name[11];
    std::snprintf(name, sizeof name, "P%02d%s", month, kindName(kind));
    return name;
}

std::string pageFieldName(int month)
{
    checkMonth(month);
    char name[11];
    std::snprintf(name, sizeof name, "DIAPAG%02d", month);
    return name;
}

int requireField(const xbase::Table& t, std::string_view name)
{
    const int pos = t.fieldPos(name);
    // Positions are 1-based, so zero or below counts as missing.
    if (pos <= 0)
        throw DamagedTable(t.path() + ": field " + std::string(name) + " is missing");
    return pos;
}

CarriedFields::CarriedFields(std::span<const char* const> names, const xbase::Table& from, xbase::Table& to)
    : from_(&from), to_(&to)
{
    for (const char* name : names)
        positions_.emplace_back(requireField(from, name), requireField(to, name));
}

std::vector<std::string> CarriedFields::read() const
{
    std::vector<std::string> values;
    values.reserve(positions_.size());
    for (const auto& [in, out] : positions_)
        values.push_back(from_->raw(in));
    return values;
}

void CarriedFields::write(const std::vector<std::string>& values) const
{
    // Stops at the shorter list: surplus values are ignored, and fields without a value keep their
    // bytes.
    for (std::size_t i = 0; i < positions_.size() && i < values.size(); ++i)
        to_->setStr(positions_[i].second, values[i]);
}

QString textFromDisk(std::string_view bytes) { return base::fromCp1252(bytes); }
std::string textToDisk(const QString& text) { return base::toCp1252(text); }

ChartRecord::ChartRecord(xbase::Table& t) : Record<Chart>(t)
{
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            balances_[std::size_t((m - 1) * 4 + int(k))] = requireField(t, balanceFieldName(m, k));
}

int ChartRecord::balancePosition(int month, Balance kind) const
{
    // Checked first so the index stays within 0..47.
    checkMonth(month);
    return balances_[std::size_t((month - 1) * 4 + int(kind))];
}

ControlRecord::ControlRecord(xbase::Table& t) : Record<Control>(t)
{
    for (int m = 1; m <= 12; ++m)
        pages_[std::size_t(m - 1)] = requireField(t, pageFieldName(m));
}

int ControlRecord::pagePosition(int month) const
{
    checkMonth(month);
    return pages_[std::size_t(month - 1)];
}

} // namespace pemk::engine
