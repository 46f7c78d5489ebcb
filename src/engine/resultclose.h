#pragma once
// The closing of result accounts: moves the closing balance of every expense and revenue
// account of a posted month into the result-of-the-year account, then the result account's
// balance into the profit or the loss account. The transfers are written as closing entries
// (complement ending in "#E#") straight into the month's entry file and journal, and the
// month's balances of the working chart are updated; no posting run follows.
//
// Two calls with the settings screen between them: checkResultClose() (the period chain,
// the files, the day check), then closeResultAccounts() with the settings the screen
// confirmed. The second takes every lock (settings record, chart, entry file and journal)
// and checks the three accounts before anything changes; a run that fails half-way puts the
// chart's fields back and deletes the lines it wrote.
#include "engine/monthrun.h"
#include "engine/notices.h"

namespace pemk::xbase { class Table; }

namespace pemk::engine {

// The closing settings (table DADOSENC): codes as the screen keeps them, blank-padded.
struct ClosingSettings {
    QString CODIDES = QStringLiteral(" ");       // expense digit
    QString CODIREC = QStringLiteral(" ");       // revenue digit
    QString CODIRES = QStringLiteral("      ");  // result-of-the-year account (reduced code)
    QString CODILUC = QStringLiteral("      ");  // profit account
    QString CODIPRE = QStringLiteral("      ");  // loss account
    QString CODIHPA = QStringLiteral("   ");     // text of the transfer lines
    QString CODIHRE = QStringLiteral("   ");     // text of the receiving lines
    // The classified codes of the three accounts, which their journal lines carry.
    QString resCta, lucCta, preCta;
};

// The settings of the first record of an open DADOSENC (blank when there is none), and the
// record written back.
void loadClosingSettings(xbase::Table& enc, ClosingSettings& s);
void storeClosingSettings(xbase::Table& enc, const ClosingSettings& s);

enum class ResultCloseOutcome {
    Closed,             // done (for checkResultClose: the run may go on)
    NotPosted,          // the month's journal is missing
    PreviousNotKeyed,
    PreviousNotPosted,
    NextPosted,
    YearClosed,
    NoEntries,          // the month's entry file is missing
    IndexNotRebuilt,    // an index of the month could not be rebuilt (said so): nothing changed
    InUse,
    DaysDiffer,
    Locked,
    NotAnalytic,        // the result, profit or loss account is missing or not of level "4"
    Failed,             // a failure half-way: put back
    NotRecorded,        // the recovery record could not be written: nothing changed
    NotWritten,         // the files could not be written: put back
};

// The checks before the settings screen. The wait box's text is `progress`'s text line.
ResultCloseOutcome checkResultClose(const Session& session, const Period& period, Progress& progress,
                                    Notices& notices, const RunSteps& steps = {});

// The closing with the confirmed settings (stored in DADOSENC as the run starts).
// `afterLine`, when given, is called after each closing line is written (a test throws from
// it to stand for a failure half-way).
ResultCloseOutcome closeResultAccounts(const Session& session, const Period& period, const ClosingSettings& settings,
                                       Notices& notices, const std::function<void()>& afterLine = {});

// Last day of the period's month as "yyyymmdd" (two-digit years read in 1980..2079).
std::string lastDayOfMonth(const Period& period);

} // namespace pemk::engine
