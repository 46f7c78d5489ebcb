#pragma once
// Places a dialog's widgets for the fonts the Qt back-end really shows.
//
// Screens give positions and sizes made for the system font of the machine
// they were drawn on (six pixels of average letter width, thirteen of height
// in pixel units; a quarter and an eighth of them in dialog units). Those are
// mapped by the real font's letters, so the layout grows as the font does;
// then every control's text is measured, and a box too small for it is
// widened into the free space beside it, made taller into the space below or
// above it, and only where there is none its font (or its icon) is scaled
// down. The dialog grows to hold its controls, within the screen.
#include <QFont>
#include <QPointF>
#include <QSize>

class QFontMetrics;
class QGroupBox;
class QRect;
class QString;
class QWidget;

namespace pemk::kit {

class Dialog;

// Puts every control's widget of the dialog shown by `view` (controls whose
// widget is no longer the view's child, e.g. a page view, stay where they
// are), sizes the view, and moves the view's background picture
// ("pemkBackground") and menu bar ("menuBar") with it. `unitFont` is the
// font positions are reckoned in; `top` the height of the menu bar.
void fitDialog(QWidget* view, Dialog& dlg, const QFont& unitFont, int top);

// Screen pixels per unit of the dialog's positions, across and down, for the
// font they are reckoned in (before a dialog too large for its screen is made
// smaller).
QPointF unitScale(const Dialog& dlg, const QFont& unitFont);

// A text that changes when anything the layout depends on changes (texts,
// captions, items, visibility, positions): refit when it differs.
QString layoutSignature(const Dialog& dlg);

// The base font of a control as fitted: `font` scaled by what the fit took
// off it (unchanged when the fit left the control's font alone).
QFont fittedFont(const QWidget* w, QFont font);

// The room inside a group box's frame line and below its title, in the
// box's parent.
QRect insideGroupFrame(const QGroupBox* g);
// What the style draws of a group box, its frame line and title, in the
// box's parent.
QRect drawnGroupFrame(const QGroupBox* g);

// The text a widget shows for a caption: '&' marks gone, "&&" one '&'.
QString shownText(QString text);

// The room `text` takes in font `fm`, one line per '\n'.
QSize textSize(const QFontMetrics& fm, const QString& text);

} // namespace pemk::kit
