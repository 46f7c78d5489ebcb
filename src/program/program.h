#pragma once
// The program as a whole: every folder's entry routines (menu items and bar
// buttons), the listings handed to the registers, the company lookup of the
// opening screen and the text preview's start-up options, installed in one place
// for the program and for the test driver.
namespace pemk::program {

void installProgramRoutines();

} // namespace pemk::program
