#pragma once

#include <QString>

namespace pemk::core {

// The main window of the program: maximized, with the pull-down menu, the button bar and the
// message bar. Builds the window and runs it until it closes; returns then. The caller ends the
// program (exit code 0) after it returns.
void MENU1();

// Retitles the open main window (used when the company is changed). Does nothing when no main
// window is open.
void setMainWindowTitle(const QString& title);

} // namespace pemk::core
