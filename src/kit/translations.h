#pragma once
// Qt's own texts (the buttons of message boxes, the print and file dialogs)
// in Brazilian Portuguese, from Qt's translation files of the system
// (Debian's qt6-translations-l10n).
class QCoreApplication;

namespace pemk::kit {

// Loads and installs them once; false when the files are missing.
bool installQtTranslations(QCoreApplication& app);

} // namespace pemk::kit
