#include "reports/munlisting.h"

#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/municip.h"
#include "xbase/table.h"

#include <QDate>
#include <QTime>

namespace pemk::reports {

QStringList registerListingHeader(int page, const QDate& date, const QTime& time)
{
    return {kit::listingPageText(page),
            QStringLiteral("Data:") + date.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" Hora:")
                + time.toString(QStringLiteral("hh:mm:ss"))};
}

bool registerListing(xbase::Table& t, const RegisterListingSpec& spec, const QString& office)
{
    // The print dialog comes first, also with no printer installed: it offers the PDF file.
    const auto chosen = kit::askPrinter();
    if (!chosen)
        return false;
    kit::Printer job(spec.caption);
    job.setDeviceName(chosen->name);
    if (!job.hasDevice()) {
        kit::MsgInfo(kPrinterNotPrepared, QStringLiteral("Informação"));
        return false;
    }
    job.setPreview(true);
    kit::ListingLayout lay;
    lay.titles = {QStringLiteral(" ") + office + QStringLiteral(" "), spec.title, QString()};
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    lay.headerRight = [today, now](int page) { return registerListingHeader(page, today, now); };
    lay.columns = spec.columns;
    core::CABEBITMAPS(lay);
    kit::Listing list(job, std::move(lay));
    for (t.goTop(); !t.eof(); t.skip())
        list.addRow(spec.row(t));
    list.finish();
    job.end();
    return true;
}

void LISTMUN(xbase::Table& mun)
{
    const QString office = core::App::get().SRASOEMP;
    RegisterListingSpec spec;
    spec.title = QStringLiteral("Cadastro de Municipios do IBGE");
    spec.caption = QStringLiteral("Listagem Cadastro de Municipios do IBGE");
    spec.columns = {{QStringLiteral("Código"), 7, kit::Align::Right},
                    {QStringLiteral("Nome"), 45, kit::Align::Left},
                    {QStringLiteral("UF"), 20, kit::Align::Left}};
    spec.row = [](const xbase::Table& t) {
        using engine::Municipality;
        const auto f = [&t](Municipality m) { return core::fieldText(t, engine::fieldName(m)); };
        return QStringList{f(Municipality::CODIBGE), f(Municipality::MUNICIP), f(Municipality::ESTA_DO)};
    };
    registerListing(mun, spec, office);
}

void installMunicipListing() { registers::setMunicipListing([](xbase::Table& mun) { LISTMUN(mun); }); }

} // namespace pemk::reports
