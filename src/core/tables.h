#pragma once
// Opening the program's tables: paths from the data root or the company folder,
// the default open mode, and a refused open given back as nothing.
#include "core/schema.h"
#include "engine/monthrun.h"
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
// process prevents the open, returns null (the table did not open); a missing or unreadable
// table is an error of the program (XbaseError propagates).
TablePtr USE(const std::string& path, std::optional<bool> exclusive = {});
// The same for a table of the schema, which also makes sure nothing seeks without the index
// the definition asks for: an index file that is missing, damaged or lacks a tag is made
// anew here by the one rebuild (engine/indexrebuild.h: the table packed and given its tags,
// under a recovery record). When another process has the table open, so that the index
// cannot be made, the open is refused as in use (null): the caller shows its in-use
// message. A rebuild that cannot write its record or its files says so first (the table
// put back), and the open is refused the same way.
TablePtr USE(const TableDef& def, std::optional<bool> exclusive = {});

// True when the open table has every tag of its definition in a sound index file (see
// xbase::Table::indexSound); always true for a table without tags.
using engine::indexUsable;
// Makes a table's index anew from its definition, without a pack and without a recovery
// record of its own: an exclusive open, a present index dropped, the tags created in their
// order. For the restore, whose record keeps the tables it has just put in place (every
// other rebuild is engine/indexrebuild.h's). False, with nothing changed, when another open
// prevents the exclusive one; a file that cannot be written throws xbase::IoError.
bool rebuildIndex(const std::string& path, const TableDef& def);

// Appends a blank record (locked in shared mode). When another process keeps the
// table locked for the whole append wait, returns false; the
// caller shows its own message.
bool appendRecord(xbase::Table& t);

// Closes every table of the process.
void CLOSEALL();

// Text of a field as Unicode (trailing blanks removed) and back.
QString fieldText(const xbase::Table& t, xbase::FieldRef f);

// The account mask of a control record's current (first) record (CONTROLE or a closed year's
// CONTROyy); a table without a record gives empty values (0 and blank), as its screen shows them.
engine::Mask readAccountMask(xbase::Table& con);
// Reads the open company's account mask from its control record into the session App hands
// out (empty when the company has no control table yet or another process holds it).
void readCompanyMask();
void setFieldText(xbase::Table& t, xbase::FieldRef f, const QString& text);

} // namespace pemk::core
