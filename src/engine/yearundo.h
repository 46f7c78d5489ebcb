#pragma once
// The undo of a year-end closing: the working chart and the control record take back the
// archived year (PLANOyy, CONTROyy), the archives are erased. Every table and every lock is
// taken before anything changes; a failure half-way puts the chart and the control record
// back as they were and keeps the year closed.
#include "engine/notices.h"
#include "engine/session.h"

#include <functional>

namespace pemk::engine {

enum class YearUndoOutcome {
    Undone,
    NotClosed,      // no archive of the year
    NextPosted,     // a month of the year after is posted
    NextClosed,     // the year after is closed
    InUse,
    Locked,
    NotErased,      // the chart archive could not be erased: put back, still closed
    NotRecorded,    // the recovery record could not be written: nothing changed
    NotWritten,     // the files could not be written: put back
};

// `year` 0..99. `stepHook` as for closeYear ("zero", "restore", "controls", "erase").
YearUndoOutcome undoYearClose(const Session& session, int year, Notices& notices,
                              const std::function<void(const char*)>& stepHook = {});

} // namespace pemk::engine
