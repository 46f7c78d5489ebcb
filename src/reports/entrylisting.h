#pragma once
// The printing of the entry screens' listing "Listagem dos Lançamentos Contabeis": the
// chosen entries with their totals, on the text road or the graphic road.
#include "engine/session.h"

#include <cstdint>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Asks for the printer (cancelled: nothing), then lists the entries of `lote` given by
// record number, in that order, under the page headers of `session`'s company.
void printEntryListing(const engine::Session& session, xbase::Table& lote, const std::vector<uint32_t>& records);

// The entry screens' listing: printEntryListing for the open company.
void LISTLOTE(xbase::Table& lote, const std::vector<uint32_t>& records);

// Hands LISTLOTE to the entry screens.
void installEntryListing();

} // namespace pemk::reports
