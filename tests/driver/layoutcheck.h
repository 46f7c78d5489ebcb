#pragma once
// The layout check: a dialog laid out by the Qt back-end, measured. Every
// control whose text does not fit its box or is drawn in a font smaller than
// nine tenths of the screen's, two controls that overlap (group boxes,
// bitmaps and drawn outlines behind or over others excepted), a control on a
// group box's frame line (as drawn) or title, a text that runs up to the
// control after it on its line, a box (field, button, list, meter, browse)
// right under another with less than two pixels between them, boxes the dialog lines up in one column of
// one width that end at different right edges, and a control outside its
// dialog or a dialog larger than the screen are offences.
#include <QStringList>

class QString;

namespace pemk::kit {
class Dialog;
class MainWindow;
class Printer;
}

namespace pemk::driver {

// One line per offence: "CAPTION: what is wrong".
QStringList layoutOffences(pemk::kit::Dialog& dlg);
// The main window: its menus and bar buttons in the window, each bar
// button's caption and the message bar's texts in their boxes.
QStringList mainWindowOffences(pemk::kit::MainWindow& win);
// The graphic page preview of a print job: its buttons, page count and zoom
// list fit their boxes, none over another, all inside the window, the
// window inside the screen.
QStringList previewOffences(const pemk::kit::Printer& job, const QString& title);

// Pictures of what the user sees: the dialog, the main window or the preview
// laid out as the Qt back-end shows them, written as PNG to `path`.
void saveShot(pemk::kit::Dialog& dlg, const QString& path);
void saveShot(pemk::kit::MainWindow& win, const QString& path);
void saveShot(const pemk::kit::Printer& job, const QString& title, const QString& path);

} // namespace pemk::driver
