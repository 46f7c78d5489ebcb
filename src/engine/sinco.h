#pragma once
// The SINCO export of a closed year: seven fixed-width text files (the chart twice,
// the cost centres, the journal lines twice, the monthly balances twice) written into
// a folder the user chooses.
//
// Every file is written to a uniquely named temporary in the target folder; only when
// all seven are complete are they renamed over the files of the same names, so a run
// that stops half-way leaves the previous set as it was. The run changes no table
// beyond building a missing index.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace pemk::engine {

// A message for the user: its text and title (refusals, notices, the end).
struct SincoMessage {
    QString text;
    QString title;
    bool operator==(const SincoMessage&) const = default;
};

struct SincoRequest {
    std::string dataRoot;       // folder of the shared tables (HISTOR)
    std::string companyFolder;  // folder of the company (PLANOyy, CONTROyy, DIARmmyy)
    QString yy;                 // the closed year, two digits
    QString targetFolder;       // where the seven files go (a file-system path)
};

// A notice shown while the run goes on; the run continues after it.
using SincoNotify = std::function<void(const SincoMessage&)>;

struct SincoOutcome {
    bool ok = false;
    SincoMessage message;  // the refusal or failure when !ok
    QStringList files;     // the seven final paths when ok
};

// The names of the seven files of year yy, in order.
QStringList sincoFileNames(const QString& yy);

// The checks before the folder is asked: the year archive exists, its missing index
// is built (the archive packed first), and the archive, its control record and the
// standard texts open shared. ok when the export can go on.
SincoOutcome sincoPrepare(const SincoRequest& req);

// The whole run after the folder is chosen: every month posted, the target folder
// made when missing, the seven files written and put in place.
SincoOutcome SINCO2(const SincoRequest& req, const SincoNotify& notify);

} // namespace pemk::engine
