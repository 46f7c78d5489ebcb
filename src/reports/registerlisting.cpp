#include "reports/registerlisting.h"

#include "core/app.h"
#include "core/report.h"
#include "kit/messages.h"
#include "reports/tdosprn.h"
#include "reports/txtpreview.h"

#include <QFile>

namespace pemk::reports {

bool runListing(const QString& title, const std::function<void()>& textRoad,
                const std::function<void()>& graphicRoad)
{
    if (!core::FUNCIMP())
        return false;
    auto& app = core::App::get();
    app.CTITULO = title;
    core::GERAPREV();
    if (app.TIPOREL == QStringLiteral("M"))
        textRoad();
    else
        graphicRoad();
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

bool finishTextListing(TDosPrn& prn, const QString& title)
{
    const bool ok = prn.End();
    core::ENDPREV();
    core::clearOPRN();
    if (!ok) {
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    TXTPREVIEW(prn.fileName(), title, true, {}, {}, &prn);
    return true;
}

bool finishTextListing(TDosPrn& prn) { return finishTextListing(prn, core::App::get().CTITULO); }

bool openGraphicListing(kit::Printer& job)
{
    job.setDeviceName(core::App::get().PRINTERNAME);
    if (!job.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    job.setPreview(true);
    return true;
}

ListingFonts listingFonts()
{
    auto& app = core::App::get();
    core::RESOLUCAO_IMPRESSORA();
    const int size = app.RESOLUCAO_IMPRESSORA > 300 ? 35 : 18;
    const double dotsPerInch = size == 35 ? 300.0 : 150.0;
    auto points = [&](int dots) { return dots * 72.0 / dotsPerInch; };
    app.OFONTIC = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), 0, points(size + 3));
    app.OFONTI1 = kit::PrinterFont::make(QStringLiteral("Times New Roman"), 0, points(size + 1));
    ListingFonts fonts;
    fonts.arial = kit::PrinterFont::make(QStringLiteral("Arial"), 0, points(size));
    fonts.courier = kit::PrinterFont::make(QStringLiteral("Courier New"), 0, points(size));
    fonts.underlined = fonts.courier;
    fonts.underlined.underline = true;
    return fonts;
}

void textListingHeading(TDosPrn& prn, int page, const QString& columns, const QString& dashes, bool normalPitch)
{
    if (normalPitch)
        prn.Command(prn.cNormal);
    core::CABE_MAT(page);
    if (normalPitch)
        prn.Command(prn.cNormal);
    prn.Say(5, 1, dashes);
    prn.Say(6, 1, columns);
    prn.Say(7, 1, dashes);
}

} // namespace pemk::reports
