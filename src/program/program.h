#pragma once
// The program as a whole: every folder's entry routines (menu items and bar
// buttons), test-driver operations and the hooks a folder hands to the ones
// below it (listings, the company lookup of the opening screen, the text
// preview's start-up options), installed in one place for the program and
// for the test driver.
namespace pemk::program {

// One line per folder, lowest first; each folder's registerAll lists its own.
void registerAll();

} // namespace pemk::program
