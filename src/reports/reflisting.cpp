#include "reports/reflisting.h"

#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "kit/backend.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "registers/refcharts.h"
#include "reports/tdosprn.h"
#include "reports/txtpreview.h"
#include "xbase/table.h"

#include <QFile>

namespace pemk::reports {

namespace {

const QString kTextHeader =
    QStringLiteral("CONTA                     NOME DA CONTA                                   ");
const QString kGraphicHeader =
    QStringLiteral("CONTA                   NOME DA CONTA                                     ");

QString code(const xbase::Table& t) { return core::fieldText(t, "P_CODCTA"); }
QString name(const xbase::Table& t) { return core::fieldText(t, "P_NOME"); }

// The job's next row from the current one on (the current one when it is included).
bool nextIncluded(registers::RefListingJob& job)
{
    while (!job.chart.eof() && job.include && !job.include(job.chart))
        job.chart.skip();
    return !job.chart.eof();
}

void showProgress(const xbase::Table& t)
{
    kit::backend().setWaitText(QStringLiteral("Gerando Visualização:") + code(t));
}

void textRoad(registers::RefListingJob& job)
{
    auto& app = core::App::get();
    TDosPrn prn;
    if (!prn.New(QStringLiteral("tela.prn"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    core::setOPRN(prn);
    const QString dashes(74, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            prn.EndPage();
        ++page;
        prn.Command(prn.cNormal);
        core::CABE_MAT(page);
        prn.Command(prn.cNormal);
        prn.Say(5, 1, dashes);
        prn.Say(6, 1, kTextHeader);
        prn.Say(7, 1, dashes);
        L = 8;
    };
    xbase::Table& t = job.chart;
    for (t.goTop(); nextIncluded(job); t.skip()) {
        showProgress(t);
        if (page == 0 || L > 60)
            startPage();
        prn.Say(L, 1, code(t));
        prn.Say(L, 25, name(t));
        ++L;
    }
    if (page == 0)
        startPage();  // an empty chart still gets its heading above the closing rule
    prn.Say(L, 1, QString(80, QLatin1Char('-')));
    const bool ok = prn.End();
    core::ENDPREV();
    core::clearOPRN();
    if (!ok) {
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    TXTPREVIEW(prn.fileName(), app.CTITULO, true, {}, {}, &prn);
}

void graphicRoad(registers::RefListingJob& job)
{
    auto& app = core::App::get();
    kit::Printer printer(app.CTITULO);
    printer.setDeviceName(app.PRINTERNAME);
    if (!printer.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    printer.setPreview(true);
    core::setOPRN(printer);
    core::RESOLUCAO_IMPRESSORA();
    // Sizes are in printer dots: 35 on a page of 300 dpi or more, 18 on a coarser one,
    // about the same height in points on either.
    const int size = app.RESOLUCAO_IMPRESSORA > 300 ? 35 : 18;
    const double dotsPerInch = size == 35 ? 300.0 : 150.0;
    auto points = [&](int dots) { return dots * 72.0 / dotsPerInch; };
    app.OFONTIC = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), 0, points(size + 3));
    app.OFONTI1 = kit::PrinterFont::make(QStringLiteral("Times New Roman"), 0, points(size + 1));
    const kit::PrinterFont arial = kit::PrinterFont::make(QStringLiteral("Arial"), 0, points(size));
    const kit::PrinterFont courier = kit::PrinterFont::make(QStringLiteral("Courier New"), 0, points(size));
    kit::PrinterFont underlined = courier;
    underlined.underline = true;
    const QString rule(74, QLatin1Char('_'));

    xbase::Table& t = job.chart;
    int L = 62;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            printer.endPage();
        printer.startPage();
        ++page;
        printer.setFont(arial);
        core::CABE_JAT(page);
        printer.setFont(courier);
        printer.charSay(5, 1, rule, courier);
        printer.charSay(6, 1, kGraphicHeader, underlined);
        L = 7;
    };
    for (t.goTop(); nextIncluded(job); t.skip()) {
        showProgress(t);
        if (page == 0 || L > 60)
            startPage();
        printer.charSay(L, 2, code(t), courier);
        printer.charSay(L, 26, name(t), courier);
        ++L;
    }
    if (page == 0)
        startPage();
    printer.charSay(L, 1, rule, courier);
    printer.end();
    core::ENDPREV();
    core::clearOPRN();
}

} // namespace

void LISTREF(registers::RefListingJob& job)
{
    if (!core::FUNCIMP())
        return;
    auto& app = core::App::get();
    app.CTITULO = job.title;
    core::GERAPREV();
    if (app.TIPOREL == QStringLiteral("M"))
        textRoad(job);
    else
        graphicRoad(job);
    core::ENDPREV();
    job.chart.goTop();
}

void installRefListing()
{
    registers::setRefListing([](registers::RefListingJob& job) { LISTREF(job); });
}

} // namespace pemk::reports
