#pragma once
// The program speaks Brazilian Portuguese whatever the environment says:
// Qt's own texts (the buttons of message boxes, the print and file dialogs)
// from Qt's translation files of the system (Debian's qt6-translations-l10n),
// and pt_BR as the locale of dates, month and day names in Qt's widgets
// (the calendar of date fields, the file dialog).
class QCoreApplication;

namespace pemk::kit {

// Before the application object is made: the locale Qt reads from the
// environment for dates (the file dialog's column) is pt_BR.
void brazilianEnvironment();
// After: pt_BR is the default locale, Qt's translations are installed, and
// the C library keeps the C form of numbers (the table engine writes and
// reads numbers through it). False when the translation files are missing.
bool useBrazilianLocale(QCoreApplication& app);

// Loads and installs Qt's translations once; false when the files are missing.
bool installQtTranslations(QCoreApplication& app);

} // namespace pemk::kit
