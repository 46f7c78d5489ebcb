#include "reports/duplicatecodes.h"

#include "base/picture.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/entryroutines.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/chartbook.h"
#include "engine/duplicatecodes.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "reports/registerlisting.h"
#include "reports/reportrun.h"
#include "xbase/table.h"

#include <optional>

namespace pemk::reports {

namespace {

const QString kHeading =
    QStringLiteral("CONTA          COD.RED    NOME DA CONTA                              GRAU  GRUPO");

void sayAccount(kit::Printer& job, int row, const engine::ChartAccount& a, const kit::PrinterFont& font)
{
    job.charSay(row, 2, a.codcta, font);
    job.charSay(row, 16, base::transform(a.codigo, u"@R 99999-9"), font);
    job.charSay(row, 27, a.nome, font);
}

} // namespace

void RPLADUP1()
{
    const engine::Session session = core::App::get().session();
    if (!tablesPresent({core::CONTROLE(), core::PLANO()}))
        return;
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    core::TablePtr pla = con ? core::USE(core::PLANO(), false) : nullptr;
    if (!pla) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    // Always the graphic road, whatever road the chosen printer takes; no wait dialog.
    std::optional<core::ReportJob> report =
        core::FUNCIMP(session, QStringLiteral("LISTAGEM DO PLANO DE CONTAS CONTAS DUPLICADAS"));
    if (!report) {
        core::CLOSEALL();
        return;
    }
    kit::Printer job(report->title);
    job.setDeviceName(report->printerName);
    if (!job.hasDevice()) {
        kit::MsgStop(core::kPrinterNotReady);
        core::CLOSEALL();
        return;
    }
    job.setPreview(true);
    core::setOutput(*report, job);
    const kit::PrinterFont courier = journalFonts(*report);
    // A rule of as many underscores as the page is wide in dots: it runs to the edge.
    const QString rule(job.horzRes(), QLatin1Char('_'));

    int page = 0;
    int L = 62;
    auto pageCheck = [&] {
        if (L <= 60)
            return;
        ++page;
        if (page > 1)
            job.endPage();
        job.startPage();
        core::CABE_JAT(*report, page);
        job.setFont(courier);
        job.charSay(5, 2, rule, courier);
        job.charSay(6, 2, kHeading, courier);
        job.charSay(6, 2, rule, courier);
        L = 7;
    };
    const std::vector<engine::DuplicatePair> pairs = engine::duplicateReducedCodes(*pla);
    core::ScreenNotices notices;
    pageCheck();
    for (const engine::DuplicatePair& p : pairs) {
        pageCheck();
        sayAccount(job, L, p.later, courier);
        ++L;
        sayAccount(job, L, p.earlier, courier);
        if (p.laterIdle)
            engine::removeAccountAt(*pla, p.later.recNo, notices);
        ++L;
    }
    job.charSay(L - 1, 1, rule, courier);
    job.end();
    core::CLOSEALL();
}

} // namespace pemk::reports
