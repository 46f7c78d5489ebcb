#pragma once
// The entry routines of the main window's menu items and buttons, by name.
//
// Each menu item and bar button names one entry routine ("CADHIS1", "RDIARIO1", ...).
// An item whose routine is registered is enabled and calls it; an item whose routine
// is not registered is shown but disabled.
//
// Registration happens at start-up. The core registers its own routines
// (registerCoreEntryRoutines, in menu.h; MENU1 calls it as well). Every later
// folder (registers, bookkeeping, reports, statutory, exchange) lists its routines
// once, in one table in its registrations.cpp, each with the way the test driver
// runs it, and hands the table to registerRoutines:
//
//   const core::Routine routines[] = {
//       {"CADHIS1", &CADHIS1, onDataRoot},
//       {"RBALCT1", &RBALCT1, core::onCompanyThenClose},
//   };
//   core::registerRoutines(routines);
//
// main() and the test driver call each folder's registerAll before MENU1, since the
// core may not depend on the later folders. A second registration of a name replaces
// the first. Names are compared without regard to case.
#include "kit/operations.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <variant>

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

// How the test driver runs a routine: the form makes the driver's operation of it
// (which company it opens, what it closes after, the exit code).
using DriverForm = kit::Operation (*)(std::function<void()> routine);

// One row of a folder's table: the routine the menu and the bar call by its name,
// and the form the driver runs it in. A null form: the folder registers the
// driver's operation of that name itself (other arguments or exit codes).
struct Routine {
    const char* name;
    std::variant<std::function<void()>, std::function<void(bool)>> run;
    DriverForm driver = nullptr;
};

// Registers each row once as an entry routine (flagged or not) and, when it has
// a form, as the driver's operation of the same name.
void registerRoutines(std::span<const Routine> routines);

// The common forms. The company is the first word when it is a company number
// ("01" otherwise), selected with the driver's folder as the data root
// (selectCompanyFromArgs); the run ends with exit code 0.
kit::Operation onCompany(std::function<void()> routine);
// The same, every table closed after the routine.
kit::Operation onCompanyThenClose(std::function<void()> routine);

} // namespace pemk::core
