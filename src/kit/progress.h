#pragma once
// The progress dialog: a modal dialog that runs an action as soon as it is
// shown, with a text line, a meter and a Cancel button. The button only sets
// the cancel flag the action may test; the dialog cannot be closed while the
// action runs and closes itself when the action returns.
#include "kit/dialog.h"

namespace pemk::kit {

using ProgressAction = std::function<void(Meter& meter, Say& text, Dialog& dlg, bool& cancel, Button& button)>;

// Returns true when Cancel was pressed.
bool runProgress(const ProgressAction& action, const QString& text = QStringLiteral("Processing..."),
                 const QString& title = QStringLiteral("Please, wait"),
                 const QString& cancelCaption = QStringLiteral("&Cancel"));

} // namespace pemk::kit
