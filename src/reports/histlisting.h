#pragma once
// The listing of the standard entry texts register ("HISTORICO PADRAO"), printed from
// the register screen on either output road: the text road through the text printer
// stream and the text preview, the graphic road through the kit's print job and its
// preview. The register screen reaches it through registers::setHistorListing, which
// installHistorListing fills at start-up (main() and the test driver call it).
namespace pemk::xbase { class Table; }

namespace pemk::reports {

// The standard texts register's listing for the open company: asks for the printer
// (cancelled: nothing), then lists every text of `his` in the order in force from its first
// record.
void LISTHIS(xbase::Table& his);

// Hands LISTHIS to the standard entry texts register.
void installHistorListing();

} // namespace pemk::reports
