#pragma once
// The listings of the referential charts ("Plano de Contas Referencial" and its ECF
// twin) on either output road. The consultation screens reach them through
// registers::setRefListing, which installRefListing fills at start-up.
namespace pemk::registers { struct RefListingJob; }

namespace pemk::reports {

// The referential charts' listing for the open company: asks for the printer (cancelled:
// nothing), then lists the job's rows of its chart in the order in force from its first row.
void LISTREF(registers::RefListingJob& job);

// Hands LISTREF to the referential chart screens.
void installRefListing();

} // namespace pemk::reports
