#pragma once
// Company tests that lay out their own tables: empty tables of the company schema made
// with their index tags, and whether one exists.
#include "core/tables.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <string>
#include <vector>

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

// Every record of the chart, one line each: the code, then the month's SI DE CR SF and
// the field `extra`, in cents.
inline std::vector<std::string> chartFigures(const char* mm, const char* extra)
{
    auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
    std::vector<std::string> out;
    const std::string p = std::string("P") + mm;
    for (t->goTop(); !t->eof(); t->skip()) {
        std::string line = t->str("P_CODIGO");
        for (const char* k : {"SI", "DE", "CR", "SF"})
            line += " " + std::to_string(t->scaled(p + k));
        line += " " + std::to_string(t->scaled(extra));
        out.push_back(line);
    }
    return out;
}

// A company root whose tests make their tables with make() and look for them with exists().
class TablesRoot : public CompanyRoot {
protected:
    std::string make(const core::TableDef& def) { return makeTable(def); }
    static bool exists(const core::TableDef& def) { return tableExists(def); }
};

} // namespace pemk::test
