#pragma once
// The base-year set-up ("Gerar Ano Base Contabilidade"): for a company whose
// bookkeeping starts in year Y, creates the empty December entry file and journal
// of Y - 1 (with their indexes) and the empty year archives of the chart and of the
// control record of Y - 1, so that January of Y finds its whole period chain.

namespace pemk::bookkeeping {

// The dialog "Gerar Base Contabilidade" and the set-up. False after Cancel, true
// otherwise. Leaves the period values at December of the year before the one typed
// (year 00 gives December of 99).
bool BASECONT1();

// The driver operation "BASECONT1" [company number, default 01]: exit 1 when refused.
void registerBaseYearOperations();

} // namespace pemk::bookkeeping
