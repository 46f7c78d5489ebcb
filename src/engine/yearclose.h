#pragma once
// The year-end closing: archives the working chart with its twelve months of balances as
// PLANOyy and the control record as CONTROyy, then opens the new year in the working chart
// (December's closing balance becomes January's opening balance, every other balance field
// zero) and resets the legal books' page counters.
//
// The run checks the year chain, opens every table and takes the file locks of the chart
// and of the control record before it changes anything. The archives are written under
// working names and renamed at the end, the chart archive last: its presence is what marks
// the year as closed. A run that fails after the roll-over began puts the chart and the
// control record back as they were and leaves no archive.
#include "engine/notices.h"
#include "engine/session.h"

#include <functional>

namespace pemk::engine {

enum class YearCloseOutcome {
    Closed,
    AlreadyClosed,
    PreviousNotClosed,  // the year before has no archive
    NextClosed,         // the year after is closed
    InUse,
    Locked,
    NotRecorded,        // the recovery record could not be written: nothing changed
    NotWritten,         // the files could not be written (an archive could not take its name): put back
};

// `year` 0..99. `stepHook`, when given, is called with the name of each step as it begins
// ("copy", "rollover", "control", "publish"); an exception it throws is a failure there
// (the run is put back and the exception goes on).
YearCloseOutcome closeYear(const Session& session, int year, Progress& progress, Notices& notices,
                           const std::function<void(const char*)>& stepHook = {});

} // namespace pemk::engine
