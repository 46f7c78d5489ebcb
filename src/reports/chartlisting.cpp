/*
 * Lists the chart-of-accounts table from its first record to its end, on the text road (TDosPrn)
 * or the graphic road (kit::Printer). Both roads check for a new page before each record and start
 * a page for an empty table as well. LISTPLANO runs them through runListing and rewinds the table
 * when it returns true. installChartListing gives LISTPLANO to the registers side.
 */
#include "reports/chartlisting.h"

#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/backend.h"
#include "kit/printer.h"
#include "registers/chart.h"
#include "registers/chartrules.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

namespace pemk::reports {

namespace {

const QString kTextHeader =
    QStringLiteral("CONTA          COD.RED    NOME DA CONTA                         GRAU GRUPO");
const QString kGraphicHeader = QStringLiteral(
    "CODIGO CONTA            NOME DA CONTA                                     GRAU GRUPO  REFERENCIAL");

// Reads a chart field as text by its engine field name.
template <class F> QString field(const xbase::Table& t, F name) { return core::fieldText(t, engine::fieldName(name)); }

QString masked(const xbase::Table& t, const engine::Mask& mask)
{
    return registers::MASCARA(field(t, engine::Chart::P_CODCTA), mask, t).trimmed();
}

void showProgress(const xbase::Table& t)
{
    // Shows the current record's P_CODIGO in the wait text while the listing is built.
    kit::backend().setWaitText(QStringLiteral("Gerando Visualização:") + field(t, engine::Chart::P_CODIGO));
}

void textRoad(core::ReportJob& job, xbase::Table& t, const engine::Mask& mask)
{
    TDosPrn prn;
    if (!openTextListing(job, prn))
        return;
    const QString dashes(74, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            prn.EndPage();
        ++page;
        textListingHeading(job, prn, page, kTextHeader, dashes, true);
        L = 8;
    };
    for (t.goTop(); !t.eof(); t.skip()) {
        showProgress(t);
        // page == 0 forces the first heading whatever L holds. After that, a page starts once L
        // passes 60.
        if (page == 0 || L > 60)
            startPage();
        prn.Say(L, 1, field(t, engine::Chart::P_CODIGO));
        prn.Say(L, 8, masked(t, mask));
        prn.Say(L, 25, field(t, engine::Chart::P_NOME));
        prn.Say(L, 68, field(t, engine::Chart::P_GRAU));
        prn.Say(L, 73, field(t, engine::Chart::P_GRUPO));
        ++L;
    }
    // An empty chart still gets its heading above the closing rule.
    if (page == 0)
        startPage();  // an empty chart still gets its heading above the closing rule
    prn.Say(L, 1, QString(80, QLatin1Char('-')));
    finishTextRoad(job, prn);
}

void graphicRoad(core::ReportJob& job, xbase::Table& t, const engine::Mask& mask)
{
    kit::Printer printer(job.title);
    if (!startGraphicJob(job, printer))
        return;
    const ListingFonts fonts = listingFonts(job);
    const kit::PrinterFont& arial = fonts.arial;
    const kit::PrinterFont& courier = fonts.courier;
    const kit::PrinterFont& underlined = fonts.underlined;
    // A rule across the page along the foot of a row.
    const auto rule = [&](int row) {
        const int y = printer.rowPos(row + 1, courier);
        printer.line(y, printer.colPos(printableCol(1), courier), y, printer.horzRes());
    };

    int L = 62;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            printer.endPage();
        printer.startPage();
        ++page;
        printer.setFont(arial);
        core::CABE_JAT(job, page);
        printer.setFont(courier);
        // Underlines the job heading, and the column header follows on row 6.
        rule(5);
        printer.charSay(6, printableCol(1), kGraphicHeader, underlined);
        L = 7;
    };
    for (t.goTop(); !t.eof(); t.skip()) {
        showProgress(t);
        if (page == 0 || L > 60)
            startPage();
        printer.charSay(L, printableCol(2), field(t, engine::Chart::P_CODIGO), courier);
        printer.charSay(L, printableCol(9), masked(t, mask), courier);
        printer.charSay(L, printableCol(26), field(t, engine::Chart::P_NOME), courier);
        printer.charSay(L, printableCol(78), field(t, engine::Chart::P_GRAU), courier);
        printer.charSay(L, printableCol(82), field(t, engine::Chart::P_GRUPO), courier);
        printer.charSay(L, printableCol(87), field(t, engine::Chart::P_CODREF), courier);
        ++L;
    }
    // As on the text road, an empty chart still gets a page and a heading.
    if (page == 0)
        startPage();
    rule(L);
    core::ENDPREV();
    printer.end();
}

} // namespace

void LISTPLANO(xbase::Table& pla, const engine::Mask& mask)
{
    const engine::Session session = core::App::get().session();
    // The roads leave the table at its end, so it is moved back to the top when runListing returns
    // true.
    if (runListing(session, QStringLiteral("Plano de Contas"), [&](core::ReportJob& job) { textRoad(job, pla, mask); },
                   [&](core::ReportJob& job) { graphicRoad(job, pla, mask); }))
        pla.goTop();
}

void installChartListing() { registers::setChartListing([](xbase::Table& pla, const engine::Mask& mask) { LISTPLANO(pla, mask); }); }

} // namespace pemk::reports
