#pragma once
// What the register listings share on top of the report frame: the run of a listing that a
// register screen starts on its own open tables (the frame's printer question, title, wait
// dialog and choice of road, leaving the screen's tables open), opening the text stream with
// "printer not ready" when it cannot be had (the print job comes from the frame's
// startGraphicJob, the text road ends in its preview through its finishTextRoad), the fonts
// of the graphic road sized by the printer's resolution.
#include "core/report.h"
#include "engine/session.h"
#include "reports/reportrun.h"
#include "kit/printer.h"

#include <QString>
#include <functional>

namespace pemk::reports {

class TDosPrn;

// The printer dialog for `session`'s company under `title` (cancelled: false, nothing done),
// then the wait dialog, `textRoad` when the chosen printer takes the text road and
// `graphicRoad` otherwise, each given the job, and the wait dialog closed again. The tables
// stay as they are: a register screen goes on with them.
bool runListing(const engine::Session& session, const QString& title,
                const std::function<void(core::ReportJob&)>& textRoad,
                const std::function<void(core::ReportJob&)>& graphicRoad);

// Opens the text stream on a fresh temporary file as the job's output; refused: closes the
// wait dialog, says the printer is not ready and returns false.
bool openTextListing(core::ReportJob& job, TDosPrn& prn);
// The same for a listing that writes its own page heads (the job's output stays as it is).
bool openTextListing(TDosPrn& prn);

// The fonts of the graphic road, sized in printer dots by the resolution of the job's printer
// (its output): 35 on a page of more than 300 dpi, 18 on a coarser one (about the same height
// in points on either). Sets the job's header fonts as well.
struct ListingFonts {
    kit::PrinterFont arial;
    kit::PrinterFont courier;
    kit::PrinterFont underlined;  // courier, underlined
};
ListingFonts listingFonts(core::ReportJob& job);

// The fonts of the journal's graphic road, 12 points high, of width 35 on a printer of more
// than 300 dpi (the resolution of the job's printer, its output) and 18 on a coarser one:
// sets the job's header fonts ("Britannic Bold" and "Times New Roman", 3 and 1 wider) and
// returns the body's "Courier New".
kit::PrinterFont journalFonts(core::ReportJob& job);

// Column `column` of a register listing's graphic page as a column of the kit's character
// grid. Column 1 is the first column of the printable area, one column in from the edge of
// the sheet, where the trial balances and the journal begin their rows: nothing of a
// listing falls in a printer's unprintable margin.
constexpr int printableCol(int column) { return column + 1; }

// The head of a text-road page: the job's standard page header for `page` (between two
// switches to normal pitch when `normalPitch`), then the column captions on row 6 between the
// rule `dashes` on rows 5 and 7.
void textListingHeading(const core::ReportJob& job, TDosPrn& prn, int page, const QString& columns,
                        const QString& dashes, bool normalPitch);

} // namespace pemk::reports
