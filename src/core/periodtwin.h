#pragma once
// An older twin of the period dialog, without its pre-filling, and the entry field
// variant with white text on blue while focused.
#include "engine/period.h"
#include "kit/controls.h"

#include <QString>
#include <optional>

namespace pemk::kit { class Dialog; }

namespace pemk::core {

// "Selecionar Mês/Ano" with empty month and year. On "&Ok" with both filled and the
// month 01..12 closes every table and gives the period (its fourDigitYear() is the
// year the callers write: "19" yy for 90..99, "20" yy otherwise); "&Cancela" closes
// every table and gives nothing. Nothing is kept in App.
std::optional<engine::Period> VELL_SPMESANO();

// The entry field with the focus colours white on blue.
kit::Get& VOTGET(kit::Dialog& dlg, int row, int col, kit::Binding b, const QString& picture, int w = 0, int h = 0);

} // namespace pemk::core
