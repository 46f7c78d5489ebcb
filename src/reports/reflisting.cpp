#include "reports/reflisting.h"

#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/backend.h"
#include "kit/printer.h"
#include "registers/refcharts.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

namespace pemk::reports {

namespace {

const QString kTextHeader =
    QStringLiteral("CONTA                     NOME DA CONTA                                   ");
const QString kGraphicHeader =
    QStringLiteral("CONTA                   NOME DA CONTA                                     ");

QString code(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(engine::RefChart::P_CODCTA)); }
QString name(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(engine::RefChart::P_NOME)); }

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

void textRoad(core::ReportJob& report, registers::RefListingJob& job)
{
    TDosPrn prn;
    if (!openTextListing(report, prn))
        return;
    const QString dashes(74, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            prn.EndPage();
        ++page;
        textListingHeading(report, prn, page, kTextHeader, dashes, true);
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
    finishTextRoad(report, prn);
}

void graphicRoad(core::ReportJob& report, registers::RefListingJob& job)
{
    kit::Printer printer(report.title);
    if (!startGraphicJob(report, printer))
        return;
    const ListingFonts fonts = listingFonts(report);
    const kit::PrinterFont& arial = fonts.arial;
    const kit::PrinterFont& courier = fonts.courier;
    const kit::PrinterFont& underlined = fonts.underlined;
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
        core::CABE_JAT(report, page);
        printer.setFont(courier);
        printer.charSay(5, printableCol(1), rule, courier);
        printer.charSay(6, printableCol(1), kGraphicHeader, underlined);
        L = 7;
    };
    for (t.goTop(); nextIncluded(job); t.skip()) {
        showProgress(t);
        if (page == 0 || L > 60)
            startPage();
        printer.charSay(L, printableCol(2), code(t), courier);
        printer.charSay(L, printableCol(26), name(t), courier);
        ++L;
    }
    if (page == 0)
        startPage();
    printer.charSay(L, printableCol(1), rule, courier);
    printer.end();
    core::ENDPREV();
}

} // namespace

void LISTREF(registers::RefListingJob& job)
{
    const engine::Session session = core::App::get().session();
    if (runListing(session, job.title, [&](core::ReportJob& report) { textRoad(report, job); },
                   [&](core::ReportJob& report) { graphicRoad(report, job); }))
        job.chart.goTop();
}

void installRefListing()
{
    registers::setRefListing([](registers::RefListingJob& job) { LISTREF(job); });
}

} // namespace pemk::reports
