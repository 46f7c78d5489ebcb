#pragma once
// "Capturar Plano": the copy of another company's working chart into the open
// company's, without balances (the run is engine::copyChart).
namespace pemk::registers {

// The dialog of the source company (number field with the company validator and
// lookup), then the copy with its questions. A "no" to copying again into a chart that
// has accounts rebuilds the company's indexes.
void CAPIPLA1();

} // namespace pemk::registers
