#pragma once
// What the runs of a month share: the steps a screen takes in the middle of a run's checks
// (index rebuilds and the day-balance check have their own dialogs), the day totals of an
// entry file, and the checks of the period chain.
#include "base/money.h"
#include "engine/indexrebuild.h"
#include "engine/notices.h"
#include "engine/period.h"
#include "engine/schema.h"
#include "engine/session.h"

#include <QString>
#include <functional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

// Steps a run hands back to whoever started it. Empty members take the defaults: the
// index rebuilt by the one rebuild (engine/indexrebuild.h) with nothing shown but its
// failures, the day check computed with nothing shown.
struct RunSteps {
    // The index file of a table the run needs is missing. False when the rebuild failed and
    // said so through the notices given (its files put back): the run ends there. A table
    // held elsewhere is left to the run's own open, which meets it.
    std::function<bool(const TableDef&, Notices&)> rebuildIndex;
    // The day-balance check of the month's entry file (open, with its index): true when
    // some day's debits differ from its credits. The run repositions the file afterwards.
    std::function<bool(xbase::Table& lote)> dayCheck;
    // A table the run needs made: created when missing (a screen may also check and repair
    // an existing one's structure, in its own dialog).
    std::function<void(const TableDef&)> createTable;
};

// One day of an entry file: its date ("dd/mm/yyyy") and debits minus credits.
struct DayDifference {
    QString date;
    base::Money difference;
    bool operator==(const DayDifference&) const = default;
};

// The day totals of an entry file open with its index (tags lote1..lote4), in date order.
// Only lines with a debit account add their debit amount, only lines with a credit account
// their credit amount. Leaves the file on tag lote2 at its end.
std::vector<DayDifference> dayDifferences(xbase::Table& lote);
bool anyDayDiffers(xbase::Table& lote);

// Rebuilds a table's index file with the one rebuild (engine/indexrebuild.h): packed, its
// tags made anew in their order, under a recovery record. False, with the table as it was,
// when another process has the table open or a file could not be written.
bool rebuildIndex(const Session& session, const TableDef& def);

// True when the open table has every tag of its definition in a sound index file; always
// true for a table without tags. An index without a tag the schema names (another table's
// index, one cut short) is damaged, as is one that cannot be walked: it counts as missing.
// An open checks the index in a time that does not grow with the table
// (xbase::Table::indexSoundQuick); `full` reads every page of it (xbase::Table::indexSound),
// as the index check of the data root and the company does.
bool indexUsable(xbase::Table& t, const TableDef& def, bool full = false);

// For the exports that read a closed year or seek in a register: a table whose index is
// missing or damaged is packed and given its tags anew by the one rebuild
// (engine/indexrebuild.h). The outcome: Done also when the index was usable as it was;
// otherwise the table is as it was (InUse: another process has it open).
IndexRebuildResult readIndexAt(const std::string& path, const TableDef& def);

// The chart and the control record a report of a period reads: the closed year's archives
// (PLANOyy, CONTROyy) where the period's year has been closed, the company's own otherwise.
// Where the archived chart is read, its index is made anew first (rebuildIndex; left as it is
// when another station has the archive or a file cannot be written: put back whole).
struct ReportChart {
    TableDef chart;
    TableDef control;
    bool closedYear = false;     // the chart is the year's archive
    bool closedControl = false;  // the control record is the year's archive
};
ReportChart chartFor(const Session& session, const Period& period);

// Whether a table of the schema exists, and its index file.
bool tableExists(const Session& session, const TableDef& def);
bool indexExists(const Session& session, const TableDef& def);

// The step as the caller gave it, or the default.
// The index rebuild's step: false when it failed and said so (through `notices` for the
// default), and the run must end.
bool rebuildIndexStep(const RunSteps& steps, const Session& session, const TableDef& def, Notices& notices);
bool dayCheckStep(const RunSteps& steps, xbase::Table& lote);
void createTableStep(const RunSteps& steps, const Session& session, const TableDef& def);

} // namespace pemk::engine
