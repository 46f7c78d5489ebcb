#pragma once
// What a listing test needs around its data root: a private configuration folder and
// spool folder (TEMP, restored afterwards), a fake printer system offering a matrix
// printer "Matricial" (180 dpi) and a laser printer "Laser" (600 dpi), and no page
// preview left over from an earlier test. A fixture derives from it beside its data
// root fixture, calls startListing() after the root's SetUp and endListing() before the
// root's TearDown.
#include "kit/pagepreview.h"
#include "kit/printerdevices.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace pemk::test {

class ListingEnv {
protected:
    void startListing()
    {
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        savedTemp = qgetenv("TEMP");
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        qputenv("TEMP", spool.path().toLocal8Bit());
        printers.add("Matricial", 180).add("Laser", 600);
        kit::clearRecordedPreviews();
    }
    void endListing()
    {
        if (hadTemp)
            qputenv("TEMP", savedTemp);
        else
            qunsetenv("TEMP");
        qunsetenv("PEMK_CONFIG_DIR");
    }

    // The bytes of the one spool file matching `pattern` (the text file of the preview
    // in front by default); "no single file" when there is none or more than one.
    QByteArray spooled(const QString& pattern = QStringLiteral("TELA-*.PRN")) const
    {
        const QStringList files = QDir(spool.path()).entryList({pattern}, QDir::Files);
        return files.size() == 1 ? readAll(spool.file(files[0])) : QByteArray("no single file");
    }

    TempDir config, spool;
    QByteArray savedTemp;
    bool hadTemp = false;
    kit::FakePrinterSystem printers;
};

} // namespace pemk::test
