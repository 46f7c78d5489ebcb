#pragma once
// The ECD accounting file of one closed year of a company: the checks that run before
// anything is written, then one record generator run into a counting sink and into the
// file, and the hand-over of the finished file into the company's folder under the
// export root. Layout "1.00" for years up to 13; "3.00" when the period ends before
// 2015, "4.00" from then on.
#include "base/date.h"
#include "engine/notices.h"
#include "engine/session.h"

#include <QString>

namespace pemk::engine::ecd {

// The export dialog's values, as codes.
struct Options {
    QString yy;                    // two digits
    base::Date start, end;         // the bookkeeping period
    QString bookNumber = QStringLiteral("  1");
    QString bookNature = QStringLiteral("Autenticacao de Livros");
    QString purpose = QStringLiteral("0");          // "0" original, "1" substitute
    QString periodIndicator = QStringLiteral("0");  // "0".."3"
    QString ecdType = QStringLiteral("0");          // "0".."2"
    QString entity = QStringLiteral("1");           // referential-chart entity "1".."9"
    QString statement = QStringLiteral("0");        // "0" DLPA, "1" DMPL
};

// "1.00", "3.00" or "4.00" for a year and a period end.
QString layoutFor(const QString& yy, const base::Date& end);

struct Result {
    bool written = false;
    QString path;    // the finished file
    QString layout;
};

// Runs the whole export as one phase of progress ("Atualizando", "Preparando...") and
// tells its outcome as one notice: a refusal or a failure with its message (no file is
// left but what a failed hand-over keeps), or the finished file's path. exportRoot is
// the folder that stands for "C:\Sped_Con".
Result exportEcd(const Session& session, const Options& options, const QString& exportRoot,
                 Progress& progress, Notices& notices);

} // namespace pemk::engine::ecd
