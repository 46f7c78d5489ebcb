#pragma once
// Company tests that print: a private configuration folder and spool folder (TEMP),
// the company's names in the context object, a fake printer system offering a matrix
// printer "Matricial" (180 dpi) and a laser printer "Laser" (600 dpi), and no page
// preview left over from an earlier test.
#include "core/app.h"
#include "kit/pagepreview.h"
#include "kit/printerdevices.h"
#include "support/tablefixture.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace pemk::test {

class ReportRoot : public TablesRoot {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        savedTemp = qgetenv("TEMP");
        qputenv("TEMP", spool.path().toLocal8Bit());
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        app.VNUMREMP = "01";
        kit::clearRecordedPreviews();
        printers.add("Matricial", 180).add("Laser", 600);
    }
    void TearDown() override
    {
        if (hadTemp)
            qputenv("TEMP", savedTemp);
        else
            qunsetenv("TEMP");
        qunsetenv("PEMK_CONFIG_DIR");
        TablesRoot::TearDown();
    }

    // The bytes of the one spool file matching `pattern`; "no single file" when there
    // is none or more than one.
    QByteArray spooledFile(const QString& pattern) const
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
