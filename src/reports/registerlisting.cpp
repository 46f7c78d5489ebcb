/*
 * Builds the register listings on top of the report frame in reportrun. runListing wraps the two
 * roads so it can tell whether either of them ran, and it leaves the screen's tables open. The
 * text road opens its stream through openTextListing and writes each page head with
 * textListingHeading. The graphic road takes its fonts from listingFonts or journalFonts, which
 * size them by the resolution of the job's printer.
 */
#include "reports/registerlisting.h"

#include "core/report.h"
#include "kit/messages.h"
#include "reports/tdosprn.h"

namespace pemk::reports {

bool runListing(const engine::Session& session, const QString& title,
                const std::function<void(core::ReportJob&)>& textRoad,
                const std::function<void(core::ReportJob&)>& graphicRoad)
{
    // Only the wrapped roads set this, so a cancelled printer dialog gives false here even though
    // runReport returns true for it.
    bool printed = false;
    ReportRoutine listing;
    listing.title = title;
    listing.textRoad = [&](core::ReportJob& job) {
        printed = true;
        textRoad(job);
    };
    listing.graphicRoad = [&](core::ReportJob& job) {
        printed = true;
        graphicRoad(job);
    };
    listing.closeTables = false;
    runReport(session, listing);
    return printed;
}

bool openTextListing(TDosPrn& prn)
{
    // The port name becomes a fresh file in the temporary folder, such as TELA-XXXXXX.PRN (see
    // TDosPrn::New).
    if (prn.New(QStringLiteral("tela.prn")))
        return true;
    // The wait dialog that runReport opened is ended here, because the road gives up before it
    // finishes.
    core::ENDPREV();
    kit::MsgStop(core::kPrinterNotReady);
    return false;
}

bool openTextListing(core::ReportJob& job, TDosPrn& prn)
{
    if (!openTextListing(prn))
        return false;
    // The output is set only once the stream is open, so a refused stream leaves the job as it
    // was.
    core::setOutput(job, prn);
    return true;
}

ListingFonts listingFonts(core::ReportJob& job)
{
    core::RESOLUCAO_IMPRESSORA(job);
    const int size = job.dpi > 300 ? 35 : 18;
    // Dots become points at the resolution the size was chosen for. 35 dots at 300 dpi is 8.4
    // points, and 18 dots at 150 dpi is about 8.6 points, so the body keeps nearly the same height
    // on either printer.
    const double dotsPerInch = size == 35 ? 300.0 : 150.0;
    auto points = [&](int dots) { return dots * 72.0 / dotsPerInch; };
    // The company and header fonts are 3 and 1 dots larger than the body. On the finer printer
    // that is 38 and 36 dots, or 9.12 and 8.64 points.
    job.companyFont = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), 0, points(size + 3));
    job.headerFont = kit::PrinterFont::make(QStringLiteral("Times New Roman"), 0, points(size + 1));
    ListingFonts fonts;
    fonts.arial = kit::PrinterFont::make(QStringLiteral("Arial"), 0, points(size));
    fonts.courier = kit::PrinterFont::make(QStringLiteral("Courier New"), 0, points(size));
    // The copy is made before the flag is set, so only the copy is underlined.
    fonts.underlined = fonts.courier;
    fonts.underlined.underline = true;
    return fonts;
}

kit::PrinterFont journalFonts(core::ReportJob& job)
{
    core::RESOLUCAO_IMPRESSORA(job);
    const int n = job.dpi > 300 ? 35 : 18;
    job.companyFont = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), n + 3, 12);
    job.headerFont = kit::PrinterFont::make(QStringLiteral("Times New Roman"), n + 1, 12);
    return kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
}

void textListingHeading(const core::ReportJob& job, TDosPrn& prn, int page, const QString& columns,
                        const QString& dashes, bool normalPitch)
{
    if (normalPitch)
        prn.Command(prn.cNormal);
    core::CABE_MAT(job, page);
    if (normalPitch)
        prn.Command(prn.cNormal);
    prn.Say(5, 1, dashes);
    prn.Say(6, 1, columns);
    prn.Say(7, 1, dashes);
}

} // namespace pemk::reports
