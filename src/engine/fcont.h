#pragma once
// The FCONT file of a closed year: block 0, block I (chart, standard texts, balances,
// result accounts), block J (signatories) and block M (tax data), one pipe-delimited
// record per line and no block 9. Like the ECD file, the records come from one generator
// run into a counting sink and then into the file, and the file is handed over under
// its final name only when complete.
#include "base/date.h"
#include "engine/notices.h"
#include "engine/session.h"

#include <QString>
#include <array>

namespace pemk::engine::fcont {

// The export dialog's values, as codes.
struct Options {
    QString yy;                                  // two digits
    base::Date start, end;                       // the period
    QString purpose = QStringLiteral("0");       // "0" original, "1" substitute
    QString blockData = QStringLiteral("0");     // "0" with data, "1" without
    QString periodCode = QStringLiteral("0");    // "0" annual, "1" quarterly
    QString special;                             // "", "0".."4"
    QString legal = QStringLiteral("10");        // "10", "00", "20"
    QString receipt;                             // receipt number of the substituted file
    QString profit, loss;                        // reduced codes
    QString startIndicator = QStringLiteral("0");
    QString taxation;                            // "", "1".."4"
    std::array<QString, 4> arbitrated{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                      QStringLiteral("0")};
    std::array<QString, 4> forms{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                 QStringLiteral("1")};
};

struct Result {
    bool written = false;
    QString path;  // the finished file
};

// Runs the checks and the writer as one phase of progress ("Atualizando", "Preparando...")
// and tells the outcome as one notice: a refusal or a failure with its message, or the
// finished file's path. targetFolder is the file-system folder of the finished file
// (made when missing); empty when its drive is not available.
Result exportFcont(const Session& session, const Options& options, const QString& targetFolder,
                   Progress& progress, Notices& notices);

// "Fcont " + yy + " " + name + " " + CNPJ + ".TXT", name and CNPJ reduced to safe characters.
QString fileName(const QString& yy, const QString& companyName, const QString& cnpj);

} // namespace pemk::engine::fcont
