#pragma once
// Index maintenance: each check rebuilds a group's index files when one is missing;
// a rebuild packs every table of the group and creates its tags in their order.
namespace pemk::engine { class Period; }
namespace pemk::kit {
class Meter;
class Say;
class Dialog;
} // namespace pemk::kit

namespace pemk::core {

bool CRIACDX();      // the six shared tables of the data root
bool CRIACDXEMP();   // the company's chart of accounts
bool CRIACDXLOT(const engine::Period& period);   // the month's entry file
bool CRIACDXDIAR(const engine::Period& period);  // the month's journal

// Each group's pieces. SEL_EXCL*: opens every table of the group exclusively; the first
// refused shows the group's alert and ends the program (ProgramExit). APAGACDX*: erases
// the group's index files. INDEXAR*: the rebuild inside the progress dialog ("Preparando...",
// "Reorganizar Indices"), whose worker REORGANIZ* tests, erases, packs and creates the tags.
// They use TMAE, TEMP and (month files) the month given, and leave the default open mode exclusive.
void SEL_EXCL();
void APAGACDX();
void INDEXAR();
void REORGANIZA(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);

void SEL_EXCLEMP();
void APAGACDXEMP();
// The company rebuild on its own, whether or not the index file is missing (menu item
// "Reorganizar "): the exclusive test comes before the erase.
void INDEXAREMP();
void REORGANIZ2(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);

void SEL_EXCLLOT(const engine::Period& period);
void APAGACDXLOT(const engine::Period& period);
void INDEXARLOT(const engine::Period& period);
void REORGANIZ3(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);

void SEL_EXCLDIAR(const engine::Period& period);
void APAGACDXDIAR(const engine::Period& period);
void INDEXARDIAR(const engine::Period& period);
void REORGANIZ4(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);

} // namespace pemk::core
