#include "reports/complisting.h"

#include "base/date.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/company.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

#include <algorithm>
#include <cmath>

namespace pemk::reports {

namespace {

template <class F> QString f(const xbase::Table& t, F field) { return core::fieldText(t, engine::fieldName(field)); }
QString pageIn4(int page) { return QString::number(page).rightJustified(4, QLatin1Char(' ')); }
QString today() { return base::Date::today().dtoc(); }
QString cep(const xbase::Table& t) { return base::transform(f(t, engine::Company::CEP1EMP), u"@R 99999-999"); }
QString cnpj(const xbase::Table& t) { return base::transform(f(t, engine::Company::CGC1EMP), u"@R 99.999.999/9999-99"); }

void textRoad(const core::ReportJob& job, const QString& office, xbase::Table& emp)
{
    TDosPrn prn;
    if (!openTextListing(prn))
        return;
    const QString dashes(130, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    auto header = [&] {
        if (page > 0)
            prn.EndPage();
        ++page;
        prn.Command(prn.cNormal);
        prn.Say(1, 1, office.left(70));
        prn.Command(prn.cCompress);
        prn.Say(1, 55, QStringLiteral("Pagina:") + pageIn4(page));
        prn.Say(2, 55, QStringLiteral("Data:") + today());
        prn.Say(3, 2, job.system);
        prn.Say(4, 2, job.title);
        prn.Say(5, 1, dashes);
        L = 6;
    };
    for (emp.goTop(); !emp.eof(); emp.skip()) {
        if (L > 60)
            header();
        prn.Say(L, 1, QStringLiteral("Numero:") + f(emp, engine::Company::NUMREMP) + QStringLiteral(" Razao:") + f(emp, engine::Company::RASOEMP));
        prn.Say(L + 1, 1, QStringLiteral("Endereco:") + f(emp, engine::Company::END1EMP));
        prn.Say(L + 2, 1, QStringLiteral("Bairro:") + f(emp, engine::Company::BAI1EMP));
        prn.Say(L + 2, 50, QStringLiteral("Cep:") + cep(emp));
        prn.Say(L + 3, 1, QStringLiteral("Cidade:") + f(emp, engine::Company::MUN1EMP));
        prn.Say(L + 3, 50, QStringLiteral("Uf:") + f(emp, engine::Company::SIU1EMP));
        prn.Say(L + 4, 1, QStringLiteral("Cnpj Nr:") + cnpj(emp));
        prn.Say(L + 4, 50, QStringLiteral("I.Estadual:") + f(emp, engine::Company::INE1EMP));
        prn.Say(L + 5, 1, QStringLiteral("Cae:") + f(emp, engine::Company::CAE_EMP));
        prn.Say(L + 6, 1, dashes);
        L += 7;
    }
    if (page == 0)
        header();  // an empty register still gets its page header
    finishTextRoad(job, prn);
}

// The horizontal resolution of the printer named; the page's own for a PDF file (or a
// printer whose resolution cannot be read).
int printerDpi(const QString& printerName)
{
    const auto p = kit::findPrinter(printerName);
    return p && p->horzDpi && *p->horzDpi > 0 ? *p->horzDpi : kit::kPrinterDpi;
}

// The width of the Arial 12 at which 82 letters "B" fill the printer's horizontal
// resolution (the width of the page in its dots): the widest, in whole dots of the page,
// of which at least 82 fit across. The page measures the same whatever the printer's
// dots, so the listing comes out about 82 characters across on any printer.
int arialWidthFor82(const kit::Printer& job)
{
    auto fits = [&](int w) {
        const int b = job.colWidth(kit::PrinterFont::make(QStringLiteral("Arial"), w, 12));
        return b > 0 && job.horzRes() / b >= 82;
    };
    int lo = 1, hi = job.horzRes();
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The rule under the page header and under each company: 140 underscores, as many of
// them as end inside the printable area, as far in from the sheet's right edge as the
// rule's first column is from its left edge (in the body's font the whole 140 would
// run past the sheet).
QString ruleOfUnderscores(const kit::Printer& job, const kit::PrinterFont& font)
{
    const int room = job.horzRes() - 2 * job.colPos(printableCol(1), font);
    const int one = std::max(1, job.textWidth(QStringLiteral("_"), font));
    int n = std::min(140, room / one + 1);
    while (n > 0 && job.textWidth(QString(n, QLatin1Char('_')), font) > room)
        --n;
    return QString(n, QLatin1Char('_'));
}

void graphicRoad(core::ReportJob& report, const QString& office, xbase::Table& emp)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    // The header and body fonts are wider than the Arial by 3 and 1 of the printer's dots.
    const int w = arialWidthFor82(job);
    const double dots = double(kit::kPrinterDpi) / printerDpi(report.printerName);
    auto wider = [&](int n) { return w + int(std::lround(n * dots)); };
    const kit::PrinterFont officeFont = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), wider(3), 15);
    const kit::PrinterFont times = kit::PrinterFont::make(QStringLiteral("Times New Roman"), wider(1), 10);
    const QString rule = ruleOfUnderscores(job, times);
    auto say = [&](int row, int col, const QString& text) { job.charSay(row, printableCol(col), text, times); };
    // Right-aligned so that the text ends at column 55.
    auto sayRight = [&](int row, const QString& text) {
        job.say(job.rowPos(row, times), job.colPos(printableCol(55), times), text, times, 0, kit::Align::Right);
    };
    int L = 66;
    int page = 0;
    auto header = [&] {
        if (page > 0)
            job.endPage();
        job.startPage();
        ++page;
        job.setFont(officeFont);
        job.charSay(1, printableCol(2), office, officeFont);
        job.setFont(times);
        sayRight(1, QStringLiteral("Página:") + pageIn4(page));
        sayRight(2, QStringLiteral("Data:") + today());
        say(3, 2, report.system);
        say(4, 2, report.title);
        say(5, 1, rule);
        L = 6;
    };
    for (emp.goTop(); !emp.eof(); emp.skip()) {
        if (L > 60)
            header();
        say(L, 1, QStringLiteral("Número:") + f(emp, engine::Company::NUMREMP) + QStringLiteral(" Razao:") + f(emp, engine::Company::RASOEMP));
        say(L + 1, 1, QStringLiteral("Endereço:") + f(emp, engine::Company::END1EMP));
        say(L + 2, 1, QStringLiteral("Bairro:") + f(emp, engine::Company::BAI1EMP));
        say(L + 2, 50, QStringLiteral("Cep:") + cep(emp));
        say(L + 3, 1, QStringLiteral("Cidade:") + f(emp, engine::Company::MUN1EMP));
        say(L + 3, 50, QStringLiteral("Uf:") + f(emp, engine::Company::SIU1EMP));
        say(L + 4, 1, QStringLiteral("Cnpj Nr:") + cnpj(emp));
        say(L + 4, 50, QStringLiteral("I.Estadual:") + f(emp, engine::Company::INE1EMP));
        say(L + 5, 1, QStringLiteral("Cae:") + f(emp, engine::Company::CAE_EMP));
        say(L + 5, 1, rule);
        L += 6;
    }
    if (page == 0)
        header();
    core::ENDPREV();
    job.end();
}

} // namespace

void LISTEMP(xbase::Table& emp)
{
    const core::App& app = core::App::get();
    const engine::Session session = app.session();
    const QString office = app.SRASOEMP;
    runListing(session, QStringLiteral("Cadastro de Empresas"),
               [&](core::ReportJob& job) { textRoad(job, office, emp); },
               [&](core::ReportJob& job) { graphicRoad(job, office, emp); });
}

void installCompanyListing() { registers::setCompanyListing([](xbase::Table& emp) { LISTEMP(emp); }); }

} // namespace pemk::reports
