#pragma once
// The check of the working chart for accounts sharing one reduced code: every such pair
// is listed (always on the graphic road), and the later account of a pair is deleted
// when it never carried a balance or a movement.

namespace pemk::reports {

void RPLADUP1();  // "Conferir Codigo Duplicados"

} // namespace pemk::reports
