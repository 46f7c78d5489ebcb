#pragma once
// The journal book ("Diário Geral") of one posted month: every journal line of
// DIARmmyy in date and entry order, a total per day, the month total and carry
// lines where a page break falls inside the month, on either output road and
// with a short or a full book header.
//
// Page numbers run on from month to month through the control record's
// counters: DIAPAGmm holds the first page of month mm; a run proposes it and,
// at its end, stores the page after its last one into the next month's counter
// (DIAPAGFN after December) under the record lock. A run never writes the
// counter of its own month.
#include <QString>

namespace pemk::reports {

// The whole operation (menu "&Diário Geral", button "Diário").
void RDIARIO1();

// The text road's journal file: a per-run file in the temporary folder whose
// name starts as the journal's text-file name does ("RELATORIO_TELA_xxxxx-...TXT").
QString journalTextPort();

} // namespace pemk::reports
