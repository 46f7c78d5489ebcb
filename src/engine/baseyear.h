#pragma once
// The base-year set-up: for a company's first year, December of the year before gets an
// entry file, a journal and the year archives of the chart and of the control record, so
// that January can be keyed and posted.
#include "engine/monthrun.h"
#include "engine/notices.h"

namespace pemk::engine {

enum class BaseYearOutcome {
    Created,
    YearClosed,  // the year before is closed (its chart archive exists)
    Declined,    // a December file exists and the user would not overwrite it
    InUse,       // an interrupted run could not be put back
    NotRecorded, // the recovery record could not be written: nothing changed
    NotWritten,  // the files could not be written: put back
    IndexNotRebuilt, // an index of December could not be made (said so): put back
};

// `december` is December of the year before the first year.
BaseYearOutcome setUpBaseYear(const Session& session, const Period& december, Notices& notices,
                              const RunSteps& steps = {});

} // namespace pemk::engine
