#pragma once
// The FCONT file of a closed year: block 0, block I (chart, standard texts, balances,
// result accounts), block J (signatories) and block M (tax data), one pipe-delimited
// record per line. The file is written to a uniquely named temporary in its folder
// and renamed into place; success is reported only after the rename.
#include "base/date.h"

#include <QString>
#include <array>
#include <functional>
#include <string>

namespace pemk::engine {

struct FcontMessage {
    QString text;
    QString title;  // empty: the message box's default title
    bool operator==(const FcontMessage&) const = default;
};

struct FcontRequest {
    std::string dataRoot;       // SEMPRE09, HISTOR, CONTADOR, MUNICIP
    std::string companyFolder;  // PLANOyy, CONTROyy, LOTEmmyy
    QString companyNumber;      // "01"
    QString companyName;        // name of the open company
    QString targetFolder;       // file-system folder of the finished file (made when missing)
    QString yy;
    base::Date start, end;      // the period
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

struct FcontOutcome {
    bool ok = false;
    FcontMessage message;  // the refusal or failure when !ok
    QString path;          // the finished file when ok
};

// Progress texts as the run goes.
using FcontProgress = std::function<void(const QString& text)>;

// The checks, the file and its hand-over.
FcontOutcome FCONT_PROCESSOGERANDO_METER(const FcontRequest& req, const FcontProgress& progress = {});

// "Fcont " + yy + " " + name + " " + CNPJ + ".TXT", name and CNPJ reduced to safe characters.
QString fcontFileName(const QString& yy, const QString& companyName, const QString& cnpj);

} // namespace pemk::engine
