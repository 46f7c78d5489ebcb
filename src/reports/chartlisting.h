#pragma once
// The chart of accounts listing ("Plano de Contas") on either output road: the text
// road through the text printer stream and the text preview, the graphic road through
// the kit's print job and its preview. The chart screen reaches it through
// registers::setChartListing, which installChartListing fills at start-up.
#include "engine/accountmask.h"

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// The chart screen's listing for the open company: asks for the printer (cancelled:
// nothing), then lists every account of `pla` in the order in force from its first record,
// the codes shown with the account mask `mask`.
void LISTPLANO(xbase::Table& pla, const engine::Mask& mask);

// Hands LISTPLANO to the chart screen.
void installChartListing();

} // namespace pemk::reports
