#include "reports/menulistings.h"

#include "base/picture.h"
#include "base/text.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/chartrules.h"
#include "reports/registerlisting.h"
#include "reports/reportrun.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

#include <functional>
#include <memory>

namespace pemk::reports {

namespace {

const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");

void refuseOpen()
{
    kit::MsgInfo(kInUse, QStringLiteral("Informação"));
    core::CLOSEALL();
}

template <class F> QString field(const xbase::Table& t, F name) { return core::fieldText(t, engine::fieldName(name)).trimmed(); }

// The first page's number: three digits, neither empty nor 0. False when cancelled.
bool askFirstPage(const QString& title, int& page)
{
    kit::Dialog dlg(title, 229, 109);
    dlg.group(6, 8, 212, 50);
    dlg.say(24, 20, QStringLiteral("Nº de Páginas"));
    kit::Get& get = dlg.get(22, 120, kit::bind(page, 3), QStringLiteral("999"), 40, 14);
    get.valid = [&get] { return get.value().toInt() > 0; };
    dlg.okButton(70, 40);
    dlg.cancelButton(70, 130);
    return dlg.exec() == kit::IdOk;
}

// ---- standard texts ----

void historText(core::ReportJob& job, xbase::Table& his, int first)
{
    TDosPrn prn;
    if (!openTextListing(job, prn))
        return;
    const QString dashes(78, QLatin1Char('-'));
    int L = 66;
    int page = first - 1;
    for (his.goTop(); !his.eof(); his.skip()) {
        if (L > 60) {
            if (page >= first)
                prn.EndPage();
            ++page;
            core::CABE_MAT(job, page);
            prn.Command(prn.cNormal);
            prn.Say(5, 1, dashes);
            prn.Say(6, 1, base::padRight(QStringLiteral("CODIGO   DESCRICAO"), 59));
            prn.Say(7, 1, dashes);
            L = 8;
        }
        prn.Say(L, 1, field(his, engine::Histor::H_CODIGO));
        prn.Say(L, 10, field(his, engine::Histor::H_DESCRI));
        ++L;
    }
    if (page < first) {
        // an empty register still gets its heading above the closing rule
        core::CABE_MAT(job, first);
        prn.Command(prn.cNormal);
        prn.Say(5, 1, dashes);
        prn.Say(6, 1, base::padRight(QStringLiteral("CODIGO   DESCRICAO"), 59));
        prn.Say(7, 1, dashes);
        L = 8;
    }
    prn.Say(L, 1, dashes);
    prn.EndPage();
    finishTextRoad(job, prn);
}

void historGraphic(core::ReportJob& report, xbase::Table& his, int first)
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
    int page = first - 1;
    auto newPage = [&] {
        if (page >= first)
            job.endPage();
        job.startPage();
        ++page;
        core::CABE_JAT(report, page);
        job.setFont(lines);
        job.charSay(5, printableCol(1), rule, lines);
        job.charSay(6, printableCol(1), QStringLiteral("CÓDIGO   DESCRIÇÃO"), lines);
        job.charSay(6, printableCol(1), rule, lines);
        L = 7;
    };
    for (his.goTop(); !his.eof(); his.skip()) {
        if (L > 60)
            newPage();
        job.charSay(L, printableCol(1), field(his, engine::Histor::H_CODIGO), lines);
        job.charSay(L, printableCol(10), field(his, engine::Histor::H_DESCRI), lines);
        ++L;
    }
    if (page < first)
        newPage();
    core::ENDPREV();
    job.end();
}

// ---- the chart ----

const QString kChartTextHeading =
    QStringLiteral("CONTA          COD.RED    NOME DA CONTA                         GRAU GRUPO");
const QString kChartGraphicHeading =
    QStringLiteral("CONTA          COD.RED    NOME DA CONTA                              GRAU  GRUPO");

// What one chart listing prints.
struct ChartListing {
    bool byName = false;          // RPLACLI1: name order, the code at column 1 on the graphic road
    bool blankGroupOnly = false;  // RPLACON1 answered No
    QString group;                // RPLACLI1: only this group when not blank
    int first = 1;

    bool skips(const xbase::Table& pla) const
    {
        const QString g = core::fieldText(pla, engine::fieldName(engine::Chart::P_GRUPO));
        if (blankGroupOnly && !g.trimmed().isEmpty())
            return true;
        return !group.trimmed().isEmpty() && g.trimmed() != group.trimmed();
    }
};

// One account's items, with whether blank lines surround it.
struct AccountLine {
    bool synthetic = false;
    QString code, reduced, name, grau, grupo;
};

AccountLine accountLine(const xbase::Table& pla, const engine::Mask& mask)
{
    const QString codcta = core::fieldText(pla, engine::fieldName(engine::Chart::P_CODCTA));
    AccountLine a;
    a.synthetic = registers::SINTET(codcta, mask);
    a.code = registers::MASCARA(codcta, mask, pla).trimmed();
    a.reduced = base::transform(core::fieldText(pla, engine::fieldName(engine::Chart::P_CODIGO)), u"@R 99999-9");
    a.name = field(pla, engine::Chart::P_NOME);
    a.grau = core::fieldText(pla, engine::fieldName(engine::Chart::P_GRAU));
    a.grupo = core::fieldText(pla, engine::fieldName(engine::Chart::P_GRUPO));
    return a;
}

void chartText(core::ReportJob& job, xbase::Table& pla, const engine::Mask& mask, const ChartListing& opt)
{
    TDosPrn prn;
    if (!openTextListing(job, prn))
        return;
    const QString dashes(74, QLatin1Char('-'));
    int L = 66;
    int page = opt.first - 1;
    auto newPage = [&] {
        if (page >= opt.first)
            prn.EndPage();
        ++page;
        core::CABE_MAT(job, page);
        prn.Command(prn.cNormal);
        prn.Say(5, 1, dashes);
        prn.Say(6, 1, kChartTextHeading);
        prn.Say(7, 1, dashes);
        L = 8;
    };
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        if (opt.skips(pla))
            continue;
        if (L > 60)
            newPage();
        const AccountLine a = accountLine(pla, mask);
        if (a.synthetic)
            ++L;
        prn.Say(L, 1, a.code);
        prn.Say(L, 16, a.reduced);
        prn.Say(L, 27, a.name);
        prn.Say(L, 68, a.grau);
        prn.Say(L, 73, a.grupo);
        ++L;
        if (a.synthetic)
            ++L;
    }
    if (page < opt.first)
        newPage();
    prn.Say(L, 1, dashes);
    prn.EndPage();
    finishTextRoad(job, prn);
}

void chartGraphic(core::ReportJob& report, xbase::Table& pla, const engine::Mask& mask, const ChartListing& opt)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    const kit::PrinterFont courier = journalFonts(report);
    // Code order: rules of underscores as many as the page is wide in dots, cut at the
    // edge; name order: rules of 80.
    const QString rule(opt.byName ? 80 : job.horzRes(), QLatin1Char('_'));
    const int codeCol = opt.byName ? 1 : 2;
    int L = 62;
    int page = opt.first - 1;
    auto newPage = [&] {
        if (page >= opt.first)
            job.endPage();
        job.startPage();
        ++page;
        core::CABE_JAT(report, page);
        job.setFont(courier);
        job.charSay(5, printableCol(2), rule, courier);
        job.charSay(6, printableCol(2), kChartGraphicHeading, courier);
        job.charSay(6, printableCol(2), rule, courier);
        L = 7;
    };
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        if (opt.skips(pla))
            continue;
        if (L > 60)
            newPage();
        const AccountLine a = accountLine(pla, mask);
        if (a.synthetic)
            ++L;
        job.charSay(L, printableCol(codeCol), a.code, courier);
        job.charSay(L, printableCol(16), a.reduced, courier);
        job.charSay(L, printableCol(27), a.name, courier);
        job.charSay(L, printableCol(72), a.grau, courier);
        job.charSay(L, printableCol(78), a.grupo, courier);
        ++L;
        if (a.synthetic)
            ++L;
    }
    if (page < opt.first)
        newPage();
    job.charSay(opt.byName ? L : L - 1, printableCol(1), rule, courier);
    core::ENDPREV();
    job.end();
}

// Opens the control record and the chart and reads the open year's mask. False after a refusal.
bool openChart(core::TablePtr& con, core::TablePtr& pla, engine::Mask& mask)
{
    if (!tablesPresent({core::CONTROLE(), core::PLANO()}))
        return false;
    con = core::USE(core::CONTROLE(), false);
    pla = con ? core::USE(core::PLANO(), false) : nullptr;
    if (!pla) {
        refuseOpen();
        return false;
    }
    mask = core::readAccountMask(*con);
    return true;
}

// The chart listing's routine: opens the chart, asks the options (`options`, false when
// cancelled) and prints under `title` in the order the options ask.
ReportRoutine chartRoutine(const QString& title, const std::function<bool(ChartListing&)>& options)
{
    struct Run {
        core::TablePtr con, pla;
        engine::Mask mask;
        ChartListing opt;
    };
    auto run = std::make_shared<Run>();
    ReportRoutine r;
    r.title = title;
    r.prepare = [run, options](ReportPlan&) {
        if (!openChart(run->con, run->pla, run->mask) || !options(run->opt))
            return false;
        run->pla->setOrder(run->opt.byName ? "plano1" : "plano3");
        return true;
    };
    r.textRoad = [run](core::ReportJob& job) { chartText(job, *run->pla, run->mask, run->opt); };
    r.graphicRoad = [run](core::ReportJob& job) { chartGraphic(job, *run->pla, run->mask, run->opt); };
    return r;
}

} // namespace

void RHISTOR1()
{
    const engine::Session session = core::App::get().session();
    core::TablePtr his;
    int first = 1;
    ReportRoutine r;
    r.title = QStringLiteral("Listagem do Historico Padrao");
    r.prepare = [&](ReportPlan&) {
        if (!tablesPresent({core::HISTOR()}))
            return false;
        his = core::USE(core::HISTOR(), false);
        if (!his) {
            refuseOpen();
            return false;
        }
        if (!askFirstPage(QStringLiteral("Listagem Historico Padrão"), first))
            return false;
        his->setOrder(kit::MsgYesNo(QStringLiteral("Deseja Imprimir em ordem alfabetica"), QStringLiteral("Pergunta"))
                          ? "histori2"
                          : "histori1");
        return true;
    };
    r.textRoad = [&](core::ReportJob& job) { historText(job, *his, first); };
    r.graphicRoad = [&](core::ReportJob& job) { historGraphic(job, *his, first); };
    runReport(session, r);
}

void RPLACON1()
{
    const engine::Session session = core::App::get().session();
    runReport(session, chartRoutine(QStringLiteral("LISTAGEM DO PLANO DE CONTAS"), [](ChartListing& opt) {
                  if (!askFirstPage(QStringLiteral("Listagem do Plano de Contas - Relatório"), opt.first))
                      return false;
                  opt.blankGroupOnly =
                      !kit::MsgYesNo(QStringLiteral("Imprimir Contas Marcadas como Clientes ou Fornecedores"),
                                     QStringLiteral("Pergunta"));
                  return true;
              }));
}

void RPLACLI1()
{
    const engine::Session session = core::App::get().session();
    runReport(session, chartRoutine(QStringLiteral("LISTAGEM DO PLANO DE CONTAS - ALFABETICA"), [](ChartListing& opt) {
                  opt.byName = true;
                  QString group = QStringLiteral("  ");
                  kit::Dialog dlg(QStringLiteral("Listagem do Plano de Contas - Relatório"), 229, 129);
                  dlg.group(6, 8, 212, 60);
                  dlg.say(26, 20, QStringLiteral("Digite o Grupo"));
                  dlg.get(24, 120, kit::bind(group, 2), QStringLiteral("!!"), 30, 14);
                  dlg.okButton(88, 40);
                  dlg.cancelButton(88, 130);
                  if (dlg.exec() != kit::IdOk)
                      return false;
                  opt.group = group;
                  return true;
              }));
}

} // namespace pemk::reports
