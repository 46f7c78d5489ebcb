#pragma once
// The check of the working chart for accounts sharing one reduced code: every such pair
// is listed (always on the graphic road), and the later account of a pair is deleted
// when it never carried a balance or a movement.

namespace pemk::reports {

void RPLADUP1();  // "Conferir Codigo Duplicados"

void registerDuplicateCodeRoutines();
// Driver operation "RPLADUP1" (args may start with the company number, default 01).
void registerDuplicateCodeOperations();

} // namespace pemk::reports
