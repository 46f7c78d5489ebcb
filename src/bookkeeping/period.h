#pragma once
// The working period: the period dialog (month and year), the year dialog, and the
// check that each day of the open month's entry file balances.
#include "engine/monthrun.h"
#include "engine/period.h"
#include "base/money.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::bookkeeping {

// Period dialog "Selecionar Mês/Ano". mode "G" (keying, posting: the first month
// not yet posted) or "R" (reports, undo: the last posted month) is handed to the
// working-period finder, which pre-fills the fields. After Ok with a valid period
// it makes shared the default open mode and gives the period (nothing is kept in
// App: the caller passes it on); Cancel gives nothing. Every open table is closed
// either way, so callers open their tables afterwards.
std::optional<engine::Period> SPMESANO(QStringView mode = u"G");

// Year dialog "Selecionar Ano": the year chosen, as its December, after Ok; Cancel
// gives nothing. Every open table is closed either way.
std::optional<engine::Period> FPEGAANO();

// Keeps a period as the last month looked at (TMES, TANO, through the core), for the
// routines that still read it there: the month's structure checks and index rebuilds of
// the utilities and the test driver's period values.
void setPeriod(const QString& tmes, const QString& tano);

// A two-digit year written with four digits for the messages of a fully posted
// year: "19" + yy for 90..99, "20" + yy otherwise.
QString fourDigitYear(const QString& tano);

// One day of the entry file and the day totals of an entry file, in date order (the
// engine's; see engine/monthrun.h).
using DayDifference = engine::DayDifference;
using engine::dayDifferences;

// The day-balance check of the month's entry file: shows every day's difference in the
// result dialog and leaves the file on tag lote1 at its first record. True when a day's
// debits differ from its credits.
bool showDayCheck(xbase::Table& lote, const engine::Period& period);
// The same as the program's routine: sets TEMDIFE to that answer. Always true.
bool CADLOTCHK(xbase::Table& lote, const engine::Period& period);

// Title of the result dialog for a month.
QString dayCheckTitle(const engine::Period& period);

// Where line `i` (from 0) of the days' differences stands in the day check's and the
// difference finder's dialog, in its pixels: eight lines a column, each a line of the
// screen's font below the one before, the next column clear of the longest line.
struct DayLinePlace {
    int row, col;
};
DayLinePlace dayLinePlace(size_t i);

// Operations for the test driver: "SPMESANO" [mode], "FPEGAANO" and
// "CADLOTCHK" (the open month's entry file); args may start with the company
// number (two digits, default 01).
void registerPeriodOperations();

} // namespace pemk::bookkeeping
