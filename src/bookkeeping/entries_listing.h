#pragma once
// The entry listing of the entry screen: the choice of its order (entry number,
// date, or one day of the month), then the printing, which lives with the reports
// and is handed in at start-up.
#include <cstdint>
#include <functional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::bookkeeping {

struct EntryContext;

// Prints the entries of `lote` given by record number, in the order to print
// (the report asks for the printer itself; cancelled: nothing).
using EntryListing = std::function<void(xbase::Table& lote, const std::vector<uint32_t>& records)>;
void setEntryListing(EntryListing fn);
const EntryListing& entryListing();

// "Listagem dos Lancamentos Contabeis": the order ("1. Lançamento", "2. Data",
// "3. Selecionar Data" with its day), then the listing of the entries in the browse's
// filter. Afterwards the browse has no filter and stands on the first record of the
// order chosen. Cancel returns to the record where the browse was.
void CADLOT1REL(EntryContext& ctx);

} // namespace pemk::bookkeeping
