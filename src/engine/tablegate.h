#pragma once
// No station writes a table that an interrupted run's recovery record lists (engine/recovery.h).
//
// A run that keeps a recovery record holds what it may put back: the files it opens
// exclusively, the others under their file lock, for its whole span. When its process dies
// those holds go, and the record stays until a put-back. From guardTables() on, every open
// of a table in the process, and every lock a table opened shared takes for a change, first
// puts back the runs recorded in the table's folder whose process is gone (told as the
// company's opening tells it: "A última operação foi interrompida; os arquivos foram
// restaurados ao estado anterior."); nothing keyed after a station died can be wiped by a
// later put-back.
#include "engine/notices.h"
#include "engine/recovery.h"

#include <memory>
#include <string>

namespace pemk::engine {

// What a table's open, or a change of a table held shared, may do while runs keep records
// in the table's folder.
struct TableGateAnswer {
    bool go = true;                                   // false: refused as in use
    LeftoverOutcome putBack = LeftoverOutcome::None;  // what the put-back of dead runs did
    LeftoverStop stop;                                // what stopped one that could not finish
};
// Before a table is opened (`forChange` false) or changed through a shared open (true): the
// runs recorded in the table's folder whose process is gone are put back first
// (recoverLeftovers). Refused when a dead run that lists the table (or its index) could not
// be put back, and, for a change, when a run of another process that is still going lists
// it. The records of this process's own runs are passed over.
TableGateAnswer gateTable(const std::string& path, bool forChange);
// Whether a run of another process that is still going lists `path` (a table with its
// index, or a file it makes) in its record, in the folder of `path`.
bool listedByLiveRun(const std::string& path);

// Installs gateTable as the check of every table of the process (xbase/tablegate.h): a
// put-back done there, or one that failed, is told on `notices` as putBackInterrupted
// tells it; a table in use is refused without a word (the caller tells it as in use). The
// program calls it once at its start; `notices` lives as long as the process (null: nothing
// is told).
void guardTables(std::shared_ptr<Notices> notices);

} // namespace pemk::engine
