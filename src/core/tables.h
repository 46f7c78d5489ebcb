#pragma once
// Opening the program's tables: paths from the data root or the company folder,
// the default open mode, and the network-error flag on a refused open.
#include "core/schema.h"
#include "xbase/table.h"

#include <QString>
#include <memory>
#include <optional>

namespace pemk::core {

using TablePtr = std::unique_ptr<xbase::Table>;

// Folder of a table: the data root or the company folder.
QString tableFolder(const TableDef& def);
// Full path of a table's ".DBF" file (an existing file is found without regard to case).
std::string tablePath(const TableDef& def);
std::string tablePath(const QString& folder, const QString& fileName);
// Full path of a table's index file.
std::string indexPath(const TableDef& def);

// Opens a table in the default open mode (App::EXCLUSIVE) or the one given. When another
// process prevents the open, sets App::NETERR and returns null; a missing or unreadable
// table is an error of the program (XbaseError propagates).
TablePtr USE(const std::string& path, std::optional<bool> exclusive = {});
TablePtr USE(const TableDef& def, std::optional<bool> exclusive = {});

// Appends a blank record (locked in shared mode). When another process keeps the
// table locked for the whole append wait, sets App::NETERR and returns false; the
// caller shows its own message.
bool appendRecord(xbase::Table& t);

// Closes every table of the process.
void CLOSEALL();

// Text of a field as Unicode (trailing blanks removed) and back.
QString fieldText(const xbase::Table& t, xbase::FieldRef f);
void setFieldText(xbase::Table& t, xbase::FieldRef f, const QString& text);

} // namespace pemk::core
