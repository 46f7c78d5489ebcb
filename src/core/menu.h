#pragma once
// The main window of the program (MENU1): maximized, titled with the system, the
// version and the open company, with the pull-down menu, the button bar (its
// buttons depend on the screen size), the message bar with the web address, the
// date and the clock, and the background picture.
//
// Every menu item and bar button calls one entry routine by name (see
// entryroutines.h); an item whose routine is not registered is shown disabled.
// The menu and the bar are built from the two tables below, so tests can walk them.
#include "kit/mainwindow.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace pemk::core {

// Builds the main window and runs it until it closes ("Sai&r" confirmed, the button
// "Saida" or the window's close box); returns then. The caller ends the program
// (exit code 0) after it returns. Returns true.
bool MENU1();

// Retitles the open main window (used when the company is changed). Does nothing when no main
// window is open.
void setMainWindowTitle(const QString& title);

// The main window's title from the open company: SIS, " ", TVER, " - ", VNUMREMP, " ", VRASOEMP.
QString mainWindowTitle();

// The open main window; null when none.
kit::MainWindow* mainWindow();

// ---- Tables --------------------------------------------------------------------

// The wait box an action runs in.
enum class MenuWait {
    None,
    Closing,  // "Aguarde, processando informações do encerramento...", "Aguarde"
    Report,   // "Aguarde um momento processando relatório...", "Aguarde..."
    Moment,   // "Aguarde um momento..." and 30 blanks, no title
};

// One row of the menu: a pull-down (level 0), an item of it (level 1) or an item of
// a submenu (level 2). A row with the caption "-" is a separator; a row without a
// routine is a pull-down or a submenu parent.
struct MenuEntry {
    int level = 0;
    QString caption;
    QString message;
    QString routine;
    int flag = -1;  // -1: the routine takes no argument; 0/1: called with false/true
    MenuWait wait = MenuWait::None;
    bool separator() const { return caption == QLatin1String("-"); }
};
const std::vector<MenuEntry>& menuTable();

struct ButtonEntry {
    QString caption, bitmap, message, tooltip, routine;
    MenuWait wait = MenuWait::None;
};
// Every button is on the bar whatever the screen's size: the bar wraps into
// rows where one does not hold them.
const std::vector<ButtonEntry>& buttonTable();

// Text and title of a wait box.
QString waitText(MenuWait w);
QString waitTitle(MenuWait w);

// ---- Building ------------------------------------------------------------------

// The services the main window uses. Each has a working default; tests replace them.
struct MenuHooks {
    // Size of the primary screen in pixels.
    std::function<QSize()> screenSize;
    // A setting's value; empty when unset.
    std::function<QString(const QString& key)> setting;
    // A written path with a drive letter ("c:\rud2003.sys") as a local path; empty
    // when the drive has no root.
    std::function<QString(const QString& path)> mapPath;
    // Starts a program with an argument list (never through a shell).
    std::function<bool(const QString& program, const QStringList& args)> startProgram;
    // Opens an address in the desktop's web browser.
    std::function<bool(const QUrl& url)> openUrl;
};
MenuHooks& menuHooks();
void resetMenuHooks();

// Builds the five pull-downs under menu from the menu table: MENU1_11 ("&Manutenção"),
// MENU1_12 ("&Processamento"), MENU1_13 ("&Relatórios"), MENU1_14 ("&Apoio") and
// MENU1_15 ("&Suporte"), in this order.
void MENU1_1(kit::MenuItem& menu);
void MENU1_11(kit::MenuItem& menu);
void MENU1_12(kit::MenuItem& menu);
void MENU1_13(kit::MenuItem& menu);
void MENU1_14(kit::MenuItem& menu);
void MENU1_15(kit::MenuItem& menu);

// Builds the main window as MENU1 shows it, without running it: sets RESVER and
// RESVE2 from the screen (a 640 by 480 screen gets its warning), the title, the menu,
// the bar buttons the screen size allows, the message bar and the background.
std::unique_ptr<kit::MainWindow> buildMainWindow();

// Registers the routines of the core: "INDEXAREMP", "ABERTURA2", "CALEND", "SAIR" (asks, then
// closes the main window), "SAIDA" (closes it at once), "CALC" (the calculator),
// "RUNEXPL" (opens the remote-support installer's address).
void registerCoreEntryRoutines();

// The desktop calculator named by the setting "tools/calculator"; nothing when unset.
void startCalculator();
// The F9 key starts the calculator anywhere in the program (main window and every
// dialog). Installing twice installs once.
void installCalculatorKey();

// Opens the address in the desktop's web browser; nothing for an empty address.
void RUNEXPL(const QString& address);

// A timer hook kept for its name: does nothing.
void DEFTIMER(const QVariant& unused);

} // namespace pemk::core
