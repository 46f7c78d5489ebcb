#pragma once
// The ECD accounting file of a closed year ("&Sped Contábil" and the bar's "Sped"):
// the export dialog and the run of the engine's writer inside the progress dialog.
namespace pemk::statutory {

// The export dialog and the run; always ends with every table closed.
void SPED2();

} // namespace pemk::statutory
