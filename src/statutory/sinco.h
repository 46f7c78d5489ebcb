#pragma once
// The SINCO export screen ("&Sinco Contábil"): year dialog, folder dialog, and the
// seven files written by the engine inside the wait box.
namespace pemk::statutory {

void EXPOSINC1();

// Registers "EXPOSINC1" as a menu entry routine, and the driver operation "EXPOSINC1"
// (args may start with the company number, default 01).
void registerSincoEntryRoutines();
void registerSincoOperations();

} // namespace pemk::statutory
