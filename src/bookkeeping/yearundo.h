#pragma once
// The undo of a year-end closing ("Restaurar Ano"): brings the archived balances of a
// closed year back into the working chart, rebuilds the control record from its
// archive and erases both archives, so the year is open again.
//
// The run checks that nothing of the next year is posted or closed, opens every table
// and takes its locks (control record exclusive, chart file locked) before it changes
// anything. A run that fails half-way puts the chart and the control record back as
// they were; the archives are erased last, the chart archive (the closed state) first.

namespace pemk::engine {
class Period;
struct Session;
}

namespace pemk::bookkeeping {

// The whole operation: the warning dialog, the year dialog, then RESTAANO().
void RESTANO1();
// The undo of the year of `year` for the company of `session` (the year after it is
// derived from it).
void RESTAANO(const engine::Session& session, const engine::Period& year);

} // namespace pemk::bookkeeping
