#include "reports/registerlisting.h"

#include "core/app.h"
#include "core/report.h"
#include "kit/messages.h"
#include "reports/tdosprn.h"
#include "reports/txtpreview.h"

#include <QFile>

namespace pemk::reports {

namespace {

// The text preview of a finished stream; a stream that could not be finished is erased and
// the printer said not ready.
bool previewText(TDosPrn& prn, bool finished, const QString& title, const QString& printer)
{
    if (!finished) {
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    TXTPREVIEW(prn.fileName(), title, true, {}, printer, &prn);
    return true;
}

} // namespace

bool runListing(const engine::Session& session, const QString& title,
                const std::function<void(core::ReportJob&)>& textRoad,
                const std::function<void(core::ReportJob&)>& graphicRoad)
{
    std::optional<core::ReportJob> job = core::askReportPrinter(session, title);
    if (!job)
        return false;
    core::GERAPREV();
    if (job->textRoad)
        textRoad(*job);
    else
        graphicRoad(*job);
    core::ENDPREV();
    return true;
}

bool openTextListing(TDosPrn& prn)
{
    if (prn.New(QStringLiteral("tela.prn")))
        return true;
    core::ENDPREV();
    kit::MsgStop(core::kPrinterNotReady);
    return false;
}

bool openTextListing(core::ReportJob& job, TDosPrn& prn)
{
    if (!openTextListing(prn))
        return false;
    core::setOutput(job, prn);
    return true;
}

bool finishTextListing(const core::ReportJob& job, TDosPrn& prn)
{
    const bool ok = prn.End();
    core::ENDPREV();
    return previewText(prn, ok, job.title, job.printerName);
}

bool finishTextListing(TDosPrn& prn, const QString& title)
{
    const bool ok = prn.End();
    core::ENDPREV();
    core::clearOPRN();
    return previewText(prn, ok, title, core::App::get().PRINTERNAME);
}

bool finishTextListing(TDosPrn& prn) { return finishTextListing(prn, core::App::get().CTITULO); }

bool openGraphicListing(const core::ReportJob& job, kit::Printer& printer)
{
    printer.setDeviceName(job.printerName);
    if (!printer.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    printer.setPreview(true);
    return true;
}

ListingFonts listingFonts(core::ReportJob& job)
{
    core::RESOLUCAO_IMPRESSORA(job);
    const int size = job.dpi > 300 ? 35 : 18;
    const double dotsPerInch = size == 35 ? 300.0 : 150.0;
    auto points = [&](int dots) { return dots * 72.0 / dotsPerInch; };
    job.companyFont = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), 0, points(size + 3));
    job.headerFont = kit::PrinterFont::make(QStringLiteral("Times New Roman"), 0, points(size + 1));
    ListingFonts fonts;
    fonts.arial = kit::PrinterFont::make(QStringLiteral("Arial"), 0, points(size));
    fonts.courier = kit::PrinterFont::make(QStringLiteral("Courier New"), 0, points(size));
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
