#pragma once
// The ECD accounting file of one closed year of a company: the checks that run before
// anything is written, then one record generator run into a counting sink and into the
// file, and the hand-over of the finished file into the company's folder under the
// export root. Layout "1.00" for years up to 13; "3.00" when the period ends before
// 2015, "4.00" from then on.
#include "base/date.h"

#include <QString>

#include <functional>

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

// The company whose books are exported.
struct Company {
    QString dataRoot;  // folder of the shared tables
    QString folder;    // company folder name, "EMPnn"
    QString number;    // "nn"
    QString name;      // the open company's name
};

// "1.00", "3.00" or "4.00" for a year and a period end.
QString layoutFor(const QString& yy, const base::Date& end);

// What the run tells as it goes: a text line and a meter.
struct Progress {
    std::function<void(const QString&)> text;
    std::function<void(int position, int total)> meter;
};

struct Outcome {
    enum class Box { Info, Alert };
    bool written = false;
    Box box = Box::Info;
    QString title;  // empty: the message box's default title
    QString text;
    QString path;   // the finished file
    QString layout;
    // The account mask of the year's control archive, once read.
    int V_NDI = 0;
    QString V_GRAUS;
};

// Runs the whole export; exportRoot is the folder that stands for "C:\Sped_Con".
// Every refusal comes back with its message and writes no file.
Outcome exportEcd(const Company& company, const Options& options, const QString& exportRoot,
                  const Progress& progress = {});

} // namespace pemk::engine::ecd
