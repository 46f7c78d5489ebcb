#pragma once
// Company tests that lay out their own tables: empty tables of the company schema made
// with their index tags, and whether one exists.
#include "core/tables.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <string>

namespace pemk::test {

// An empty table of `def` in the current company with its index tags; its path.
inline std::string makeTable(const core::TableDef& def)
{
    const std::string path = core::tablePath(def);
    xbase::Table::create(path, def.fields);
    auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    for (const auto& tag : def.tags)
        t->createTag(tag.name, tag.expr);
    return path;
}

inline bool tableExists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

// A company root whose tests make their tables with make() and look for them with exists().
class TablesRoot : public CompanyRoot {
protected:
    std::string make(const core::TableDef& def) { return makeTable(def); }
    static bool exists(const core::TableDef& def) { return tableExists(def); }
};

} // namespace pemk::test
