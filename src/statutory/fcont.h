#pragma once
// The FCONT export screen ("&Fcont"): the dialog of the file's values, then the
// engine's checks and writer inside the progress dialog.
namespace pemk::statutory {

void FCONT1();

// Registers "FCONT1" as a menu entry routine, and the driver operation "FCONT1"
// (args may start with the company number, default 01).
void registerFcontEntryRoutines();
void registerFcontOperations();

} // namespace pemk::statutory
