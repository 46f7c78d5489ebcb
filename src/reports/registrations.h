#pragma once
// Everything the reports offer the program and the test driver, installed at once.
namespace pemk::reports {

// Installs this folder's entry routines (menu items and bar buttons), its
// test-driver operations and the hooks it hands to the folders below it.
// A new screen or report of the folder adds its lines here.
void registerAll();

} // namespace pemk::reports
