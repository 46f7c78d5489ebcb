#pragma once
// The undo of a month's posting: erases the month's journal and sets the month's debits,
// credits and closing balance of every account to zero, with the next month's opening
// balance (not in December). Only the last posted month of an open year can be undone; the
// entry file is not touched.
//
// The run checks the period chain and takes the journal's and the chart's file locks before
// it changes anything. A failure half-way puts every journal line and chart field back, so
// the month stays posted as it was; the month only counts as open once its journal file is
// gone.
#include "engine/monthrun.h"
#include "engine/notices.h"

namespace pemk::engine {

enum class UndoOutcome {
    Undone,
    YearClosed,         // the year archive of the month's year exists
    PreviousNotKeyed,
    PreviousNotPosted,
    NextPosted,
    NotPosted,          // no journal of the month
    NoEntries,          // the month's entry file is missing
    IndexNotRebuilt,    // an index of the month could not be rebuilt (said so): nothing changed
    InUse,
    Locked,
    NotErased,          // the journal could not be erased: put back, still posted
    NotRecorded,        // the recovery record could not be written: nothing changed
    NotWritten,         // the files could not be written: put back
};

// `afterRecord`, when given, is called after each record the passes change (a test throws
// from it to stand for a failure half-way).
UndoOutcome undoPosting(const Session& session, const Period& period, Progress& progress, Notices& notices,
                        const RunSteps& steps = {}, const std::function<void()>& afterRecord = {});

} // namespace pemk::engine
