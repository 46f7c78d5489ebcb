#pragma once
// The frame the register listings printed from FUNCIMP share: the printer question,
// the report title, the wait dialog and the choice of road; opening the text stream or
// the print job with "printer not ready" when it cannot be had; closing the text road
// into its preview; the fonts of the graphic road sized by the printer's resolution.
#include "kit/printer.h"

#include <QString>
#include <functional>

namespace pemk::reports {

class TDosPrn;

// FUNCIMP (cancelled: false, nothing done), then the title into CTITULO, the wait
// dialog, `textRoad` when the report kind is "M" and `graphicRoad` otherwise, and the
// wait dialog closed again.
bool runListing(const QString& title, const std::function<void()>& textRoad,
                const std::function<void()>& graphicRoad);

// Opens the text stream on a fresh temporary file; refused: closes the wait dialog,
// says the printer is not ready and returns false.
bool openTextListing(TDosPrn& prn);

// Ends the text stream, closes the wait dialog and forgets OPRN; a stream that could not be
// finished is erased and the printer is said not ready (false), otherwise the text preview
// shows it under `title` (CTITULO when not given).
bool finishTextListing(TDosPrn& prn, const QString& title);
bool finishTextListing(TDosPrn& prn);

// Points the print job at the chosen printer with a preview; no such device: closes the
// wait dialog, says the printer is not ready and returns false.
bool openGraphicListing(kit::Printer& job);

// The fonts of the graphic road, sized in printer dots by the resolution of OPRN: 35 on
// a page of more than 300 dpi, 18 on a coarser one (about the same height in points on
// either). Sets OFONTIC and OFONTI1 for the page header as well.
struct ListingFonts {
    kit::PrinterFont arial;
    kit::PrinterFont courier;
    kit::PrinterFont underlined;  // courier, underlined
};
ListingFonts listingFonts();

// Column `column` of a register listing's graphic page as a column of the kit's character
// grid. Column 1 is the first column of the printable area, one column in from the edge of
// the sheet, where the trial balances and the journal begin their rows: nothing of a
// listing falls in a printer's unprintable margin.
constexpr int printableCol(int column) { return column + 1; }

// The head of a text-road page: the standard page header for `page` (between two
// switches to normal pitch when `normalPitch`), then the column captions on row 6
// between the rule `dashes` on rows 5 and 7.
void textListingHeading(TDosPrn& prn, int page, const QString& columns, const QString& dashes, bool normalPitch);

} // namespace pemk::reports
