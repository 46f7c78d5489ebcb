#pragma once
// The SINCO export screen ("&Sinco Contábil"): year dialog, folder dialog, and the
// seven files written by the engine inside the wait box.
namespace pemk::statutory {

void EXPOSINC1();

} // namespace pemk::statutory
