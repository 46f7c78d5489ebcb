#pragma once
// The cash book's period restore. The cash book is another program's: its movements
// table "livcaixa" and its backup "bkpcaixa" lie in the company folder, its standard
// texts "historic" in the data root. This program never creates them, save an empty
// "bkpcaixa" with the structure of "livcaixa" when the backup is missing.
//
// RESTPER1 asks for the period ("Restarurar Backup do Período", pre-filled with the
// dates of the backup's first and last records), then moves the backup's movements,
// in file order from its first record up to the first one dated after "Até", back into
// the cash book, and afterwards removes the cash-book lines marked
// "APAGUE QUANDO RESTAURAR".
//
// Each backup record is locked before its copy is written, and deleted once the copy
// is in the cash book: a record whose lock is refused stays in the backup and is not
// copied (no double line at the next restore). The marked lines are removed only after
// every restored line is written; when an append is refused the restore stops there
// and leaves the marked lines in place.
#include "base/date.h"

#include <QString>

namespace pemk::exchange {

// The dialog of a period of days ("Período de" / "Até", both required); false when cancelled.
bool askDateRange(const QString& title, base::Date& from, base::Date& to);

void RESTPER1();
// Rebuilds the company's index files (the chart's); false when the rebuild failed and said so.
bool INDEXAR2();

// Driver operation RESTPER1 [NN] (NN: the open company, "01" when left out).
void registerCashRestoreOperations();

} // namespace pemk::exchange
