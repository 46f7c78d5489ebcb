#pragma once

#include "core/coreoperations.h"
#include "engine/period.h"
#include "engine/session.h"
#include "kit/printer.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace pemk::xbase {
class Table;
}
namespace pemk::engine {
struct TableDef;
}
namespace pemk::core {
using engine::TableDef;
struct ReportJob;
}
namespace pemk::kit {
struct OperationContext;
}

namespace pemk::reports {

class TDosPrn;

// The company's name and own fields as the report headers print them.
struct CompanyCopy {
    QString name;
    QString INE1EMP, CGC1EMP, END1EMP, BAI1EMP, MUN1EMP, SIU1EMP, CEP1EMP;
};

// Fills c with the session's company name and the fields of its record in the company
// register; the fields stay as they are when there is none.
void readCompanyCopy(xbase::Table& emp, const engine::Session& session, CompanyCopy& c);

// The company lines of a legal book's page heading on the graphic road (rows 3 to 6:
// firm, registrations, address, page number and period), in font r.
void sayBookCompanyLines(kit::Printer& job, const CompanyCopy& c, const kit::PrinterFont& r, int page,
                         const engine::Period& period);

// The in-use word for a table another station holds: says so and closes every
// table.
void refuseInUse();

// The month's entries typed and its journal generated; otherwise says which
// with a tone, closes every table and returns false.
bool monthReady(const std::string& mm, const std::string& yy);

// The month's journal had exclusively for a moment and its index made anew;
// when another station holds it, gives the in-use word and returns false.
bool rebuildJournalIndex(const engine::Period& period);

using core::selectCompanyFromArgs;

// Every table of the list present; the first one missing is named ("PLANO.DBF não
// existe"), every table is closed and false returned.
bool tablesPresent(std::initializer_list<core::TableDef> defs);

// ---- the report frame ----

// What a report routine settles before the printer is asked: the period (when the routine
// asks for one) and the run's title, which the preparation may change.
struct ReportPlan {
    std::optional<engine::Period> period;
    QString title;
};

// A report routine as the frame runs it: its period, its preparation (checks, opens and
// options) and its roads.
struct ReportRoutine {
    QString title;
    // Asks for the period; null for a report without one. Nothing: cancelled.
    std::function<std::optional<engine::Period>()> askPeriod;
    // Runs once the period is known; false stops the run. Null: nothing to prepare.
    std::function<bool(ReportPlan&)> prepare;
    // The roads. A routine without a text road prints on the graphic road whatever printer
    // was chosen.
    std::function<void(core::ReportJob&)> textRoad;
    std::function<void(core::ReportJob&)> graphicRoad;
    // False for a listing printed from a register screen: the screen goes on with its tables.
    bool closeTables = true;
};

// The report frame: asks for the period, prepares, asks for the printer, shows the wait
// dialog, hands the job to the chosen road, ends the wait dialog and closes every table
// (also when the run stops early) unless the routine keeps them. False when no period was given or the preparation
// stopped the run; true once the printer was asked for, even when that was cancelled.
bool runReport(const engine::Session& session, const ReportRoutine& routine);

// Readies `printer` for the job's chosen printer, with preview, as the job's output, and
// reads its resolution into the job. When that printer is not available, ends the wait
// dialog, says so and returns false.
bool startGraphicJob(core::ReportJob& job, kit::Printer& printer);

// Ends the text road's stream and the wait dialog; a stream that could not be finished is
// erased and the printer said not ready (false), otherwise the text preview shows it under
// the job's title, the job's printer offered first for printing.
bool finishTextRoad(const core::ReportJob& job, TDosPrn& prn);

// ---- the balance sheet and the income statement ----

// The statement's options: the first page number, the analytic accounts in detail and the
// full (company) heading, under `title` with `pageCaption` before the page field. False when
// cancelled.
bool statementOptions(const QString& title, const QString& pageCaption, int& page, bool& detail, bool& fullHeader);

// The fonts of a statement on the graphic road, `n` being the size the printer's resolution
// asks for.
struct StatementFonts {
    kit::PrinterFont header, headerText, rows, arial, boldItalic;
};
StatementFonts statementFonts(int n);

// Starts a statement page on the graphic road (the page before ended unless this is the
// first): `title` in the header font on row 1, the company lines when `fullHeader` names the
// company (page number `page`, then counted on, and `period`), and the CONTA/SALDO captions.
// Returns the first row for the figures.
int startStatementPage(kit::Printer& job, const StatementFonts& f, const QString& title, bool first,
                       const CompanyCopy* fullHeader, int& page, const engine::Period& period);

// Installs the driver operation `name` of a statement: the company is the argument that is a
// company number ("01" when none) and the argument `flag` (any case) turns the report's one
// switch to `flagged`; `run` gets the switch.
void registerStatementOperation(const QString& name, const QString& flag, bool flagged,
                                const std::function<void(bool)>& run);

} // namespace pemk::reports
