#pragma once
// The writes of the table repairs to a table of the books: the structure repair's refill
// of a table it made anew from the table's ".ALT" copy, the first record of a table that
// starts with one, and the index rebuild's pack.
#include "engine/schema.h"

#include <cstddef>
#include <functional>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

// Refills `table` from the ".ALT" copy `alt`: every record that is not deleted and that
// the table does not hold yet (compared over the fields both share, of the same type),
// each field converted to the table's layout (numbers to its decimals). Serves a fresh
// repair (an empty table) and one that an earlier run left half done. `afterRecord` is
// told after each record written. xbase::XbaseError when an append is refused.
void refillFromAlt(xbase::Table& table, xbase::Table& alt, const std::function<void()>& afterRecord = {});

// The definition's initial record, appended to a table that has no record.
void appendInitialRecord(const TableDef& def, xbase::Table& table);

// The index rebuild of a table held exclusively (its index file erased): the table packed,
// its deleted records gone for good, then the definition's tags made in their order;
// `onTag` is told the position of each tag as it is made.
void packAndIndex(xbase::Table& exclusive, const TableDef& def, const std::function<void(std::size_t)>& onTag = {});

} // namespace pemk::engine
