#pragma once
// The table creators: each checks the tables of one group against their field lists,
// creates missing ones and repairs those whose field names no longer match (through a
// ".ALT" copy), inside the progress dialog.
#include "core/schema.h"
#include "xbase/field.h"

#include <QString>

namespace pemk::xbase { class Table; }
namespace pemk::engine { class Period; }
namespace pemk::kit {
class Meter;
class Say;
class Dialog;
} // namespace pemk::kit

namespace pemk::core {

void CRIADBFE();  // shared tables of the data root
void CRIADBFF();  // the company's own tables
void CRIADBFL(const engine::Period& period);  // the month's entry file
void CRIADBFD(const engine::Period& period);  // the month's journal
void CRIADBFP(const engine::Period& period);  // the year archive of the chart (the period's year)
void CRIADBFC(const engine::Period& period);  // the year archive of the control record

// Their workers, run inside the progress dialog ("Criando Arquivos."): CRIA_ARQ2 for
// CRIADBFE, CRIA_ARQ1 for CRIADBFF, CRIA_ARQ3 to CRIA_ARQ6 for CRIADBFL, CRIADBFD,
// CRIADBFP and CRIADBFC.
void CRIA_ARQ1(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);
void CRIA_ARQ2(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);
void CRIA_ARQ3(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);
void CRIA_ARQ4(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);
void CRIA_ARQ5(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);
void CRIA_ARQ6(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg);

// Checks one table of `folder` against `def` as the creators do (made when missing,
// repaired when its fields no longer match), inside the progress dialog.
void checkStructure(const TableDef& def, const QString& folder);

// One row of a creation's structure table (a field of the table it makes).
void REPARQ(xbase::FieldList& stru, const QString& name, const QString& type, int width, int decimals);
// True when the field at the 1-based position of `t` is not named `name` (sets *muda).
bool EXISTESTRU(const xbase::Table& t, int position, const QString& name, bool* muda);

} // namespace pemk::core
