#pragma once
// The layout check: a dialog laid out by the Qt back-end, measured. Every
// control whose text does not fit its box, two controls that overlap (group
// boxes, bitmaps and drawn outlines behind or over others excepted), and a
// control outside its dialog or a dialog larger than the screen are offences.
#include <QStringList>

namespace pemk::kit {
class Dialog;
}

namespace pemk::driver {

// One line per offence: "CAPTION: what is wrong".
QStringList layoutOffences(pemk::kit::Dialog& dlg);

} // namespace pemk::driver
