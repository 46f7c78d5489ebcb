#pragma once
// Not built: the layering check is run on this folder and must refuse it, which shows
// the check catches a Qt Widgets class named alone and a screen folder.
#include <QLabel>
#include "kit/dialog.h"
