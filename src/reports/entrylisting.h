#pragma once
// The printing of the entry screens' listing "Listagem dos Lançamentos Contabeis": the
// chosen entries with their totals, on the text road or the graphic road.
#include <cstdint>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Asks for the printer (cancelled: nothing), then lists the entries of `lote` given by
// record number, in that order.
void printEntryListing(xbase::Table& lote, const std::vector<uint32_t>& records);

// Hands printEntryListing to the entry screens.
void installEntryListing();

} // namespace pemk::reports
