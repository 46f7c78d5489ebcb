#pragma once
// A check the program sets once for every table of the process (see engine/tablegate.h for
// the one it sets): called with the table's path before the table is opened (either mode,
// `forChange` false) and before a table opened shared takes a lock for a change (a record,
// an append, the whole file: `forChange` true). False refuses: the open answers "in use",
// the lock is not taken. The check may write the table's files (it is called before this
// process holds any lock of the open it guards); it is not called again while it runs.
// An append that had to wait for another open's lock asks it once more with the append
// lock held: what it would write back of that table is then refused as in use.
#include <functional>
#include <string>

namespace pemk::xbase {

using TableGate = std::function<bool(const std::string& path, bool forChange)>;
// Sets the check (an empty one: every open and lock goes on).
void setTableGate(TableGate gate);

} // namespace pemk::xbase
