#pragma once
// Company tests that print: the listing surroundings (configuration and spool folders,
// the fake printers "Matricial" and "Laser", no preview left over) around a data root
// whose tables the tests make, and the company's names in the context object.
#include "core/app.h"
#include "kit/dialog.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/listingenv.h"
#include "support/tablefixture.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace pemk::test {

class ReportRoot : public TablesRoot, public ListingEnv {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        startListing();
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        app.VNUMREMP = "01";
    }
    void TearDown() override
    {
        endListing();
        TablesRoot::TearDown();
    }

    // Runs `report` on `sb`, whose options are already scripted, with `printer` picked.
    // On the matrix printer the preview's title lands in previewTitle and the bytes of
    // its text file (spooled(pattern)) are returned before the preview is closed. Every
    // scripted step must be used.
    QByteArray printRun(void (*report)(), kit::ScriptBackend& sb, const QString& printer,
                        const QString& pattern = QStringLiteral("TELA-*.PRN"))
    {
        printers.answer(printer);
        kit::ScopedPrinterSystem ps(printers);
        QByteArray bytes;
        if (printer == "Matricial")
            sb.call([&](kit::Dialog& d) {
                  previewTitle = d.title();
                  bytes = spooled(pattern);
              })
                .press("Exit");
        {
            kit::ScopedBackend scope(sb);
            report();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        return bytes;
    }

    QString previewTitle;
};

} // namespace pemk::test
