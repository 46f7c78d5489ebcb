#pragma once
// The listing of the accountants register ("Cadastro de Contadores"), on the same road
// as the municipalities listing (see munlisting.h). The register reaches it through
// registers::setContadorListing, which installContadorListing fills at start-up.
namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Lists every accountant of `cont` from its first record in the order in force: CPF,
// name and CRC.
void LISTCON(xbase::Table& cont);
void installContadorListing();

} // namespace pemk::reports
