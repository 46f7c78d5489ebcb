#pragma once
// The month posting: renumbers the month's entries by date, writes the month's journal (one
// line per posted side), adds each side into the account's debits or credits of the month
// in the working chart, then computes every account's closing balance and carries it into
// the next month's opening balance.
//
// The run checks the period chain and takes its locks (entry file exclusive, chart file
// lock) before it changes anything. The journal is written under its working name
// (~DIARmmyy) and takes its real name only once every pass has succeeded, so a month never
// counts as posted unless it is. A failed entry check, or files that cannot be written,
// put the entry file and the chart back as they were before the run and leave no journal.
#include "engine/monthrun.h"
#include "engine/notices.h"
#include "engine/period.h"
#include "engine/session.h"

namespace pemk::engine {

enum class PostingOutcome {
    Posted,
    AlreadyPosted,       // the month's journal exists
    PreviousNotKeyed,    // no entry file of the month before
    PreviousNotPosted,   // no journal of the month before
    NextPosted,          // the month after is posted
    NotKeyed,            // no entry file of the month
    NoLastDecember,      // no journal of December of the year before
    NoYearArchive,       // the year before was not closed
    IndexNotRebuilt,     // the entry file's index could not be rebuilt (said so): nothing changed
    EntriesInUse,        // the entry file is open elsewhere
    DaysDiffer,          // a day's debits differ from its credits
    InUse,               // another table of the run could not be opened
    Locked,              // the chart could not be locked
    EntryRefused,        // an entry failed a check: put back
    NotRecorded,         // the recovery record could not be written: nothing changed
    NotWritten,          // the files could not be written: put back
    PostedElsewhere,     // another station is posting the month now
};

// Posts the month. Messages, in the order the run meets them, go to `notices`; the three
// passes ("Gerando Lançamentos", "Restaurando Lançamentos" on a roll-back, "Gerando Saldos
// do Plano") are phases of `progress`.
PostingOutcome postMonth(const Session& session, const Period& period, Progress& progress, Notices& notices,
                         const RunSteps& steps = {});

} // namespace pemk::engine
