#pragma once
// The FCONT export screen ("&Fcont"): the dialog of the file's values, then the
// engine's checks and writer inside the progress dialog.
namespace pemk::statutory {

void FCONT1();

} // namespace pemk::statutory
