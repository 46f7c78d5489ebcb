#pragma once
// The listing of the companies register ("Cadastro de Empresas"), printed from the
// register screen on either output road: the text road (condensed, 130 columns, seven
// lines per company) through the text printer stream and the text preview, the graphic
// road through the kit's print job and its preview. The register reaches it through
// registers::setCompanyListing, which installCompanyListing fills at start-up.
namespace pemk::xbase { class Table; }

namespace pemk::reports {

// The companies register's listing: asks for the printer (cancelled: nothing), then lists
// every company of `emp` in the order in force from its first record. The page headers
// carry the office name (SRASOEMP).
void LISTEMP(xbase::Table& emp);

// Hands LISTEMP to the companies register.
void installCompanyListing();

} // namespace pemk::reports
