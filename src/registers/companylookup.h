#pragma once
// The company validator CHECKEMP and the company lookup PESQEMP over the company
// register (SEMPRE09, open shared by the caller, see core::CompanyPick), and the
// installation of both for the opening screen.
#include "core/opening.h"

namespace pemk::registers {

// Validates the typed number: zero-pads it, seeks it in number order; when no company
// has it, says so and opens the lookup on the first company. Hands back the company
// the register then stands on (blanks for an empty register). Always true.
bool CHECKEMP(core::CompanyPick& pick);

// The lookup dialog "Consulta de Empresas" (starts in name order). A pick ("&Seleciona",
// and Enter or a double click when pickOnDoubleClick) hands the company back and gives
// the name label the focus; "&Retornar" leaves without a pick. Always true.
bool PESQEMP(core::CompanyPick& pick, bool pickOnDoubleClick = true);

// Makes CHECKEMP and PESQEMP the opening screen's validator and lookup.
void installCompanyLookup();

// Test driver: installs the lookup and registers the operations ABERTURA1 (the
// opening, from MAIN's values) and ABERTURA2 (the change of company; its argument is
// the number of the company open before, "01" by default).
void registerOpeningOperations();

} // namespace pemk::registers
