#pragma once
// The page view of the text preview: a say of a running dialog becomes a
// page of rich text that scrolls inside the window, down to its bottom
// edge, zooms on a double click, opens a context menu and takes a few keys
// as shortcuts (Backend::makePageView; the scripted back-end shows nothing).
#include "kit/backend.h"

namespace pemk::kit {

// The Windows colour value (red in the low byte) of the system's window
// text; 0 when the program has no widgets.
int windowTextColour();

} // namespace pemk::kit
