#pragma once
// An older twin of the period dialog, without its pre-filling, and the entry field
// variant with white text on blue while focused.
#include "kit/controls.h"

#include <QString>

namespace pemk::kit { class Dialog; }

namespace pemk::core {

// "Selecionar Mês/Ano" with empty month and year. On "&Ok" with both filled and the
// month 01..12 sets TMES and TANO (and the four-digit year into *year4: "19" yy
// for 90..99, "20" yy otherwise), closes every table and gives true; "&Cancela"
// closes every table and gives false.
bool VELL_SPMESANO(QString* year4 = nullptr);

// The entry field with the focus colours white on blue.
kit::Get& VOTGET(kit::Dialog& dlg, int row, int col, kit::Binding b, const QString& picture, int w = 0, int h = 0);

} // namespace pemk::core
