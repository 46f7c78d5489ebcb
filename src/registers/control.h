#pragma once
// The control record screens: the account mask and the legal books' page numbers
// of the open year (CONTROLE) and, for a year already closed, of its archive
// CONTROyy (to repair a mask of the old form so the year prints again). "&Ok" writes
// only over a record that still holds what the screen loaded: one changed at another
// station meanwhile (a journal printed there moves its page counter) is told and its
// stored values are shown, for the user to confirm again.
#include "engine/period.h"

#include <QString>
#include <functional>
#include <optional>

namespace pemk::registers {

// "Manutenção do Controle" for the open year.
void CADCON1();

// The same screen for the archive of a closed year (no line for the income
// statement's page). The year is asked with `askYear`, the year dialog
// (bookkeeping::FPEGAANO, which gives the year chosen; nothing when cancelled): the
// year dialog lives in a later folder, so the caller hands it in. The entry routine
// "CONTROLECONSERTO" is registered by bookkeeping::registerAll (the year dialog is the books').
void CONTROLECONSERTO(const std::function<std::optional<engine::Period>()>& askYear);

// Operation "CADCON1" for the test driver, with an optional first argument, the
// company number (two digits, default 01; exit 2 when it is no company number).
void registerControlOperations();

} // namespace pemk::registers
