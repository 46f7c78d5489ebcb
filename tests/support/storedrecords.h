#pragma once
// A table's records as stored, read through a shared open of its file: each record's
// fields by name, trailing blanks removed, in record order (deleted ones included).
// Empty when the table cannot be opened.
#include "xbase/table.h"

#include <map>
#include <string>
#include <vector>

namespace pemk::test {

inline std::vector<std::map<std::string, std::string>> storedRecords(const std::string& path)
{
    std::vector<std::map<std::string, std::string>> out;
    auto r = xbase::Table::open(path, xbase::OpenMode::Shared);
    if (!r.table)
        return out;
    xbase::Table& t = *r.table;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::map<std::string, std::string> m;
        for (int i = 1; i <= t.fieldCount(); ++i) {
            std::string v = t.raw(i);
            while (!v.empty() && v.back() == ' ')
                v.pop_back();
            m[t.field(i).name] = v;
        }
        out.push_back(m);
    }
    return out;
}

} // namespace pemk::test
