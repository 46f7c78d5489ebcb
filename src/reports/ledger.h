#pragma once
// The monthly analytic ledger ("Razão Analitico"): the posted lines of one
// month's journal DIARmmyy account by account, each account opened with its
// opening balance of the month and followed by a running balance, a sum line at
// each page foot, a total per account and a report total, on either output road.
// Page numbers start at 1 on every run and are not stored.
//
// A closed year reads names and opening balances from the chart archive PLANOyy
// and the mask from CONTROyy; the archive is opened exclusively, so the run
// refuses while another process holds it.

class QString;

namespace pemk::kit {
class Printer;
struct PrinterFont;
}

namespace pemk::reports {

// The whole operation (menu "&Razão Analitico Mensal", button "Razão").
void RRAZAO1();

// Starts a page of the analytic ledger on the graphic road (the page before ended
// unless this is the first): `period`, the company name `firm` and `pageText` on row 1
// over the column heading between rules, in `font`. Returns the first row for the lines.
int startLedgerPage(kit::Printer& job, const kit::PrinterFont& font, bool first, const QString& firm,
                    const QString& period, const QString& pageText);

} // namespace pemk::reports
