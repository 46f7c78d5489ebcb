#pragma once
// The SINCO export of a closed year: seven fixed-width text files (the chart twice,
// the cost centres, the journal lines twice, the monthly balances twice) written into
// a folder the user chooses.
//
// Every file is written to a uniquely named temporary in the target folder; only when
// all seven are complete are they renamed over the files of the same names, so a run
// that stops half-way leaves the previous set as it was. The run changes no table
// beyond building a missing index.
#include "engine/notices.h"
#include "engine/session.h"

#include <QString>
#include <QStringList>

namespace pemk::engine::sinco {

// The names of the seven files of year yy, in order.
QStringList fileNames(const QString& yy);

// The checks before the folder is asked: the year archive exists, its missing index is
// built (the archive packed first), the standard texts have a sound index (made anew, the
// table packed first, or the export refused as for the table in use), and the archive, its
// control record and the standard texts open shared. True when the export can go on; a
// refusal is told as a notice.
bool prepare(const Session& session, const QString& yy, Notices& notices);

struct Result {
    bool written = false;
    QStringList files;  // the seven final paths when written
};

// The whole run after the folder is chosen: every month posted, the target folder made
// when missing, the seven files written and put in place, then "Fim do processamento dos
// registros". A journal line whose classified code differs from its account's is told as
// an alert and written all the same; a refusal or failure is told as the last notice.
// An amount wider than its 17 digits refuses the run: a cut figure is never written.
Result exportSinco(const Session& session, const QString& yy, const QString& targetFolder, Notices& notices);

} // namespace pemk::engine::sinco
