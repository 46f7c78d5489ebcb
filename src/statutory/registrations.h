#pragma once
// Everything the statutory files offer the program and the test driver, installed at once.
namespace pemk::statutory {

// Installs this folder's entry routines (menu items and bar buttons) and its
// test-driver operations. A new statutory file adds its lines here.
void registerAll();

} // namespace pemk::statutory
