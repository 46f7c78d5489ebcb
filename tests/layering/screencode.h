#pragma once
// Not built: the layering check is run on this folder and must refuse it, which shows
// the check catches a Qt Widgets class named alone, a screen folder and an untyped error.
#include <QLabel>
#include "kit/dialog.h"

inline void refuse()
{
    throw std::runtime_error("refused");
}
