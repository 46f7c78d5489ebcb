#include "reports/complisting.h"

#include "base/date.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "kit/printer.h"
#include "registers/company.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

namespace pemk::reports {

namespace {

QString f(const xbase::Table& t, const char* field) { return core::fieldText(t, field); }
QString pageIn4(int page) { return QString::number(page).rightJustified(4, QLatin1Char(' ')); }
QString today() { return base::Date::today().dtoc(); }
QString cep(const xbase::Table& t) { return base::transform(f(t, "CEP1EMP"), u"@R 99999-999"); }
QString cnpj(const xbase::Table& t) { return base::transform(f(t, "CGC1EMP"), u"@R 99.999.999/9999-99"); }

void textRoad(xbase::Table& emp)
{
    auto& app = core::App::get();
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
        prn.Say(1, 1, app.SRASOEMP.left(70));
        prn.Command(prn.cCompress);
        prn.Say(1, 55, QStringLiteral("Pagina:") + pageIn4(page));
        prn.Say(2, 55, QStringLiteral("Data:") + today());
        prn.Say(3, 2, app.TSIS);
        prn.Say(4, 2, app.CTITULO);
        prn.Say(5, 1, dashes);
        L = 6;
    };
    for (emp.goTop(); !emp.eof(); emp.skip()) {
        if (L > 60)
            header();
        prn.Say(L, 1, QStringLiteral("Numero:") + f(emp, "NUMREMP") + QStringLiteral(" Razao:") + f(emp, "RASOEMP"));
        prn.Say(L + 1, 1, QStringLiteral("Endereco:") + f(emp, "END1EMP"));
        prn.Say(L + 2, 1, QStringLiteral("Bairro:") + f(emp, "BAI1EMP"));
        prn.Say(L + 2, 50, QStringLiteral("Cep:") + cep(emp));
        prn.Say(L + 3, 1, QStringLiteral("Cidade:") + f(emp, "MUN1EMP"));
        prn.Say(L + 3, 50, QStringLiteral("Uf:") + f(emp, "SIU1EMP"));
        prn.Say(L + 4, 1, QStringLiteral("Cnpj Nr:") + cnpj(emp));
        prn.Say(L + 4, 50, QStringLiteral("I.Estadual:") + f(emp, "INE1EMP"));
        prn.Say(L + 5, 1, QStringLiteral("Cae:") + f(emp, "CAE_EMP"));
        prn.Say(L + 6, 1, dashes);
        L += 7;
    }
    if (page == 0)
        header();  // an empty register still gets its page header
    finishTextListing(prn);
}

// Arial 18 wide, 12 high, narrowed in steps of 0.05 until 82 letters "B" fill the
// printer's horizontal resolution; the width so found.
int fontWidth(const kit::Printer& job)
{
    double w = 18;
    for (;;) {
        const kit::PrinterFont arial = kit::PrinterFont::make(QStringLiteral("Arial"), int(w), 12);
        const int b = job.textWidth(QStringLiteral("B"), arial);
        if (b <= 0 || job.logPixelsX() / b >= 82 || w <= 1.0)
            break;
        w -= 0.05;
    }
    return int(w);
}

void graphicRoad(xbase::Table& emp)
{
    auto& app = core::App::get();
    kit::Printer job(app.CTITULO);
    if (!openGraphicListing(job))
        return;
    const int w = fontWidth(job);
    const kit::PrinterFont office = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), w + 3, 15);
    const kit::PrinterFont times = kit::PrinterFont::make(QStringLiteral("Times New Roman"), w + 1, 10);
    const QString rule(140, QLatin1Char('_'));
    // Right-aligned so that the text ends at column 55.
    auto sayRight = [&](int row, const QString& text) {
        job.say(job.rowPos(row, times), job.colPos(55, times), text, times, 0, kit::Align::Right);
    };
    int L = 66;
    int page = 0;
    auto header = [&] {
        if (page > 0)
            job.endPage();
        job.startPage();
        ++page;
        job.setFont(office);
        job.charSay(1, 2, app.SRASOEMP, office);
        job.setFont(times);
        sayRight(1, QStringLiteral("Página:") + pageIn4(page));
        sayRight(2, QStringLiteral("Data:") + today());
        job.charSay(3, 2, app.TSIS, times);
        job.charSay(4, 2, app.CTITULO, times);
        job.charSay(5, 1, rule, times);
        L = 6;
    };
    for (emp.goTop(); !emp.eof(); emp.skip()) {
        if (L > 60)
            header();
        job.charSay(L, 1, QStringLiteral("Número:") + f(emp, "NUMREMP") + QStringLiteral(" Razao:") + f(emp, "RASOEMP"), times);
        job.charSay(L + 1, 1, QStringLiteral("Endereço:") + f(emp, "END1EMP"), times);
        job.charSay(L + 2, 1, QStringLiteral("Bairro:") + f(emp, "BAI1EMP"), times);
        job.charSay(L + 2, 50, QStringLiteral("Cep:") + cep(emp), times);
        job.charSay(L + 3, 1, QStringLiteral("Cidade:") + f(emp, "MUN1EMP"), times);
        job.charSay(L + 3, 50, QStringLiteral("Uf:") + f(emp, "SIU1EMP"), times);
        job.charSay(L + 4, 1, QStringLiteral("Cnpj Nr:") + cnpj(emp), times);
        job.charSay(L + 4, 50, QStringLiteral("I.Estadual:") + f(emp, "INE1EMP"), times);
        job.charSay(L + 5, 1, QStringLiteral("Cae:") + f(emp, "CAE_EMP"), times);
        job.charSay(L + 5, 1, rule, times);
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
    runListing(QStringLiteral("Cadastro de Empresas"), [&] { textRoad(emp); }, [&] { graphicRoad(emp); });
}

void installCompanyListing() { registers::setCompanyListing([](xbase::Table& emp) { LISTEMP(emp); }); }

} // namespace pemk::reports
