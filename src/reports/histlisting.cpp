#include "reports/histlisting.h"

#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/printer.h"
#include "registers/histor.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

namespace pemk::reports {

namespace {

QString code(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(engine::Histor::H_CODIGO)); }
QString text(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(engine::Histor::H_DESCRI)); }

void textRoad(core::ReportJob& job, xbase::Table& his)
{
    TDosPrn prn;
    if (!openTextListing(job, prn))
        return;
    const QString dashes(78, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    auto startPage = [&] {
        if (page > 0)
            prn.EndPage();
        ++page;
        textListingHeading(job, prn, page, QStringLiteral("CODIGO   DESCRICAO"), dashes, false);
        L = 8;
    };
    for (his.goTop(); !his.eof(); his.skip()) {
        if (L > 60)
            startPage();
        prn.Say(L, 1, code(his));
        prn.Say(L, 10, text(his));
        ++L;
    }
    if (page == 0)
        startPage();  // an empty register still gets its heading above the closing rule
    prn.Say(L, 1, dashes);
    finishTextRoad(job, prn);
}

void graphicRoad(core::ReportJob& report, xbase::Table& his)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    kit::PrinterFont lines;
    report.companyFont = kit::PrinterFont{};
    report.companyFont.family = QStringLiteral("Britannic Bold");
    report.headerFont = kit::PrinterFont{};
    report.headerFont.family = QStringLiteral("Times New Roman");
    lines.family = QStringLiteral("Courier New");
    const QString rule(78, QLatin1Char('_'));
    int L = 62;
    int page = 0;
    for (his.goTop(); !his.eof(); his.skip()) {
        if (L > 60) {
            if (page > 0)
                job.endPage();
            job.startPage();
            ++page;
            core::CABE_JAT(report, page);
            job.setFont(lines);
            job.charSay(5, printableCol(1), rule, lines);
            job.charSay(6, printableCol(1), QStringLiteral("CÓDIGO   DESCRIÇÃO"), lines);
            job.charSay(6, printableCol(1), rule, lines);
            L = 7;
        }
        job.charSay(L, printableCol(1), code(his), lines);
        job.charSay(L, printableCol(10), text(his), lines);
        ++L;
    }
    core::ENDPREV();
    job.end();
}

} // namespace

void LISTHIS(xbase::Table& his)
{
    const engine::Session session = core::App::get().session();
    runListing(session, QStringLiteral("HISTORICO PADRAO"), [&](core::ReportJob& job) { textRoad(job, his); },
               [&](core::ReportJob& job) { graphicRoad(job, his); });
}

void installHistorListing() { registers::setHistorListing([](xbase::Table& his) { LISTHIS(his); }); }

} // namespace pemk::reports
