#pragma once
// The table creators: each checks the tables of one group against their field lists,
// creates missing ones and repairs those whose field names no longer match (through a
// ".ALT" copy), inside the progress dialog.
#include "core/schema.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::core {

void CRIADBFE();  // shared tables of the data root
void CRIADBFF();  // the company's own tables
void CRIADBFL();  // the month's entry file
void CRIADBFD();  // the month's journal
void CRIADBFP();  // the year archive of the chart
void CRIADBFC();  // the year archive of the control record

// One row of the structure table open in `stru`.
void REPARQ(xbase::Table& stru, const QString& name, const QString& type, int width, int decimals);
// True when the field at the 1-based position of `t` is not named `name` (sets *muda).
bool EXISTESTRU(const xbase::Table& t, int position, const QString& name, bool* muda);

} // namespace pemk::core
