#pragma once

#include "core/coreoperations.h"
#include "kit/printer.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <string>

namespace pemk::xbase {
class Table;
}
namespace pemk::engine {
struct TableDef;
class Period;
}
namespace pemk::core {
using engine::TableDef;
}
namespace pemk::kit {
struct OperationContext;
}

namespace pemk::reports {

// The company's own fields as the report headers print them.
struct CompanyCopy {
    QString INE1EMP, CGC1EMP, END1EMP, BAI1EMP, MUN1EMP, SIU1EMP, CEP1EMP;
};

// Fills c from the company register's record of the session's company; leaves
// it as it is when there is none.
void readCompanyCopy(xbase::Table& emp, CompanyCopy& c);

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

// The printer/preview finish of a report: asks for the printer, titles the
// run, and prints the text (matrix) or graphic form; closes every table at
// the end, and also when the printer is refused.
void printReport(const QString& title, const std::function<void()>& textRun,
                 const std::function<void()>& graphicRun);

// Readies a graphic job for the printer chosen in the printer dialog, with
// preview, as the current output. When that printer is not available, ends the
// wait dialog, says so and returns false.
bool startGraphicJob(kit::Printer& job);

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
