#pragma once
// Index maintenance, the screens' side: each check rebuilds a group's index files when one
// is missing or damaged; a rebuild packs every table of the group and creates its tags in
// their order (engine/indexrebuild.h), in the progress dialog "Reorganizar Indices".
//
// A table of the group held by another process: the group's alert ("Atenção ") and the end
// of the program (ProgramExit), before anything was touched. A rebuild that could not write
// its recovery record or its files has told so (the runs' messages), put the tables back as
// they were, and gives false: the routine that asked for it ends.
//
// They use TMAE, TEMP and (month files) the month given. A check that rebuilds closes every
// table and leaves the default open mode exclusive; one that finds the index files in place
// touches nothing.
#include <string>

namespace pemk::engine {
class Notices;
class Period;
} // namespace pemk::engine

namespace pemk::core {

// True when the group's index files are in place (found so, or rebuilt).
bool CRIACDX();      // the six shared tables of the data root
bool CRIACDXEMP();   // the company's chart of accounts
bool CRIACDXLOT(const engine::Period& period);   // the month's entry file
bool CRIACDXDIAR(const engine::Period& period);  // the month's journal
// The same inside a run, whose failures are told through the run's notices (which may
// keep them until the run has put its own files back).
bool CRIACDXEMP(engine::Notices& notices);
bool CRIACDXLOT(const engine::Period& period, engine::Notices& notices);
bool CRIACDXDIAR(const engine::Period& period, engine::Notices& notices);

// An index another station left half-written or found damaged (xbase::IndexDamaged), met
// by a routine that has ended on it: handled as a missing index file. Every table is closed
// and the index of the table at `tablePath` made anew as its check makes it (the alert of
// the check and the end of the program when another station holds the table).
void rebuildInterruptedIndex(const std::string& tablePath);

// The same for a screen that goes on after it: the month's entry index made anew as its
// check makes it (progress dialog, failures told), the screen having closed its own open
// of the entry file; the screen's other tables stay open. True when made; another station
// holding the file gives the check's alert and the end of the program.
bool remakeIndexBeside(const engine::Period& period);

// A file the system would not read (xbase::ReadFailed), met by a routine that has ended on
// it: "Não foi possível ler o arquivo <file> (<the system's reason>)." (stop, "Atenção").
// Nothing of the file was changed.
void tellReadFailed(const std::string& file, int error);

// The rebuilds on their own, whether or not an index file is missing; true when done.
bool INDEXAR();
// The company's: the menu item "Reorganizar ", the chart copy, the cash-book restore.
bool INDEXAREMP();
bool INDEXARLOT(const engine::Period& period);
bool INDEXARDIAR(const engine::Period& period);

} // namespace pemk::core
