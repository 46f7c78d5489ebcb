#pragma once
// The copy of another company's working chart into the open company's, without
// balances: every account of the source (optionally without the supplier and customer
// accounts, groups "FO" and "CL") is appended to the target's chart with its name, codes,
// level, group, index, type and referential codes, and all its balance fields zero.
// Codes and levels are copied as stored, so the two companies must share one account
// mask; the copy refuses when they do not.
//
// The questions of the run (existing accounts, deleting them, the supplier and customer
// accounts) go through Notices. The target is held with its file lock for the whole
// replacement: either every old account is deleted and every copy appended, or, when the
// run fails half-way, the chart is put back as it was, byte for byte.
#include "engine/notices.h"
#include "engine/session.h"

#include <functional>

namespace pemk::engine {

enum class ChartCopyOutcome {
    Copied,
    Declined,            // the target had accounts and the copy was not wanted again
    SameCompany,         // the source is the open company itself
    SourceIndexMissing,  // the source company's chart index file is missing
    MasksDiffer,         // the two control records hold different account masks
    InUse,               // a chart could not be opened or the target's file lock was refused
    Failed,              // a failure half-way: put back
    NotRecorded,         // the recovery record could not be written: nothing changed
    NotWritten,          // the files could not be written: put back
};

// The source company's session: `target` with the folder and number of company `number`
// (two digits, checked by the caller).
Session companySession(const Session& target, const QString& number);

// Copies the chart of company `sourceNumber` into `target`'s. `afterAppend`, when given,
// runs after each appended account (a test throws from it to stand for a failure
// half-way).
ChartCopyOutcome copyChart(const Session& target, const QString& sourceNumber, Notices& notices,
                           const std::function<void()>& afterAppend = {});

} // namespace pemk::engine
