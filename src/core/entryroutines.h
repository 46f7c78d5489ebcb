#pragma once
// The entry routines of the main window's menu items and buttons, by name.
//
// Each menu item and bar button names one entry routine ("CADHIS1", "RDIARIO1", ...).
// An item whose routine is registered is enabled and calls it; an item whose routine
// is not registered is shown but disabled.
//
// Registration happens at start-up. The core registers its own routines
// (registerCoreEntryRoutines, in menu.h; MENU1 calls it as well). Every later
// folder (registers, bookkeeping, reports, statutory, exchange) offers one function
// that registers its routines, e.g.
//
//   void pemk::registers::registerEntryRoutines()
//   {
//       core::registerEntryRoutine("CADHIS1", [] { CADHIS1(); });
//   }
//
// main() and the test driver call each of these before MENU1, since the core may
// not depend on the later folders. A second registration of a name replaces the
// first. Names are compared without regard to case.
#include <QString>
#include <QStringList>
#include <functional>

namespace pemk::core {

// A routine that takes no argument (most of them).
void registerEntryRoutine(const QString& name, std::function<void()> fn);
// A routine that takes one logical argument, called with the value each menu item
// gives ("RBALANCO1": true for the accumulated balance, false for the monthly one;
// "RDEMRESU1" alike).
void registerEntryRoutineFlag(const QString& name, std::function<void(bool)> fn);

// The registered routine of a name; null when none (or when it was registered with
// the other form).
const std::function<void()>* entryRoutine(const QString& name);
const std::function<void(bool)>* entryRoutineFlag(const QString& name);

// Registered in either form.
bool isEntryRoutineRegistered(const QString& name);
void unregisterEntryRoutine(const QString& name);
QStringList entryRoutineNames();  // upper case, sorted

} // namespace pemk::core
