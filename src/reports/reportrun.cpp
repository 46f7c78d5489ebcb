/*
 * Gives the reports their common frame and helpers. runReport takes a ReportRoutine through its
 * period, its preparation and the printer dialog, then hands the job to one road between GERAPREV
 * and ENDPREV and closes the tables. startGraphicJob and finishTextRoad open and close each road's
 * output, and both end the wait dialog themselves when they fail. The other functions check tables
 * and months before a run, read the company's header fields, and draw the balance sheet and income
 * statement pages.
 */
#include "reports/reportrun.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/opening.h"
#include "core/indexes.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/monthrun.h"
#include "engine/period.h"
#include "engine/records.h"
#include "engine/recovery.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "reports/tdosprn.h"
#include "reports/txtpreview.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>

#include <string>
#include <utility>
#include <vector>

namespace pemk::reports {

void readCompanyCopy(xbase::Table& emp, const engine::Session& session, CompanyCopy& c)
{
    // The name comes from the session, so it is filled even when the company has no record in the
    // register.
    c.name = session.name;
    emp.setOrder("sempre1");
    if (!emp.seek(base::toCp1252(session.number)))
        return;
    c.INE1EMP = core::fieldText(emp, engine::fieldName(engine::Company::INE1EMP));
    c.CGC1EMP = core::fieldText(emp, engine::fieldName(engine::Company::CGC1EMP));
    c.END1EMP = core::fieldText(emp, engine::fieldName(engine::Company::END1EMP));
    c.BAI1EMP = core::fieldText(emp, engine::fieldName(engine::Company::BAI1EMP));
    c.MUN1EMP = core::fieldText(emp, engine::fieldName(engine::Company::MUN1EMP));
    c.SIU1EMP = core::fieldText(emp, engine::fieldName(engine::Company::SIU1EMP));
    c.CEP1EMP = core::fieldText(emp, engine::fieldName(engine::Company::CEP1EMP));
}

void refuseInUse()
{
    kit::MsgInfo(QStringLiteral("arquivo está em uso em modo exclusivo"), QStringLiteral("informação"));
    core::CLOSEALL();
}

bool monthReady(const std::string& mm, const std::string& yy)
{
    const auto refuse = [](const QString& text) {
        kit::toneOk();
        kit::MsgInfo(text, QStringLiteral("Informação"));
        core::CLOSEALL();
    };
    // Entries are checked before the journal, so a month that has neither is reported as not
    // typed.
    if (!xbase::Table::exists(core::tablePath(core::LOTE(mm, yy)))) {
        refuse(QStringLiteral("O mês não foi digitado."));
        return false;
    }
    if (!xbase::Table::exists(core::tablePath(core::DIAR(mm, yy)))) {
        refuse(QStringLiteral("O mês não foi gerado."));
        return false;
    }
    return true;
}

bool rebuildJournalIndex(const engine::Period& period)
{
    const core::TableDef diar = core::DIAR(period.mmStd(), period.yyStd());
    {
        // By path: the probe only tests the exclusive open; the check below rebuilds.
        core::TablePtr probe = core::USE(core::tablePath(diar), true);
        if (!probe) {
            refuseInUse();
            return false;
        }
    }
    // Every handle is closed before the index is rebuilt.
    core::CLOSEALL();
    // A rebuild that failed has said so.
    return core::CRIACDXDIAR(period);
}

bool tablesPresent(std::initializer_list<core::TableDef> defs)
{
    // The check stops at the first missing table, so only that one is named. An empty list gives
    // true.
    for (const core::TableDef& def : defs) {
        if (xbase::Table::exists(core::tablePath(def)))
            continue;
        kit::MsgInfo(QString::fromStdString(def.dbfName()) + QStringLiteral(" não existe"), QStringLiteral("Informação"));
        core::CLOSEALL();
        return false;
    }
    return true;
}

bool runReport(const engine::Session& session, const ReportRoutine& routine)
{
    const auto closeAll = [&routine] {
        if (routine.closeTables)
            core::CLOSEALL();
    };
    ReportPlan plan{std::nullopt, routine.title};
    // Without askPeriod, plan.period stays empty. A cancelled period returns false before anything
    // is opened, and the tables are left untouched.
    if (routine.askPeriod) {
        plan.period = routine.askPeriod();
        if (!plan.period)
            return false;
    }
    if (routine.prepare && !routine.prepare(plan)) {
        closeAll();
        return false;
    }
    std::optional<core::ReportJob> job = core::FUNCIMP(session, plan.title);
    // No job means the printer dialog was cancelled. That still counts as a run, so the result is
    // true.
    if (!job) {
        closeAll();
        return true;
    }
    core::GERAPREV();
    // The text road is taken only when the chosen printer wants it and the routine has one; every
    // other case goes to the graphic road.
    if (job->textRoad && routine.textRoad)
        routine.textRoad(*job);
    else
        routine.graphicRoad(*job);
    core::ENDPREV();
    closeAll();
    return true;
}

bool startGraphicJob(core::ReportJob& job, kit::Printer& printer)
{
    printer.setDeviceName(job.printerName);
    if (!printer.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    printer.setPreview(true);
    core::setOutput(job, printer);
    // The resolution is read after the printer becomes the output, so job.dpi reflects the device
    // just chosen.
    core::RESOLUCAO_IMPRESSORA(job);
    return true;
}

bool finishTextRoad(const core::ReportJob& job, TDosPrn& prn)
{
    // The wait dialog is ended whether or not the stream closed.
    const bool ok = prn.End();
    core::ENDPREV();
    if (!ok) {
        // End has already released the descriptor, so the stream's reset would not delete the
        // file; it is removed here instead.
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return false;
    }
    TXTPREVIEW(prn.fileName(), job.title, true, {}, job.printerName, &prn);
    return true;
}

void sayBookCompanyLines(kit::Printer& job, const CompanyCopy& c, const kit::PrinterFont& r, int page,
                         const engine::Period& period)
{
    job.charSay(3, 3, QStringLiteral("FIRMA:"), r);
    job.charSay(3, 10, c.name, r);
    job.charSay(4, 3, QStringLiteral("INSCRICAO ESTADUAL:"), r);
    job.charSay(4, 24, c.INE1EMP, r);
    job.charSay(4, 40, QStringLiteral("CNPJ:"), r);
    job.charSay(4, 46, c.CGC1EMP, r);
    job.charSay(5, 3, QStringLiteral("ENDERECO:") + c.END1EMP, r);
    job.charSay(5, 52, QStringLiteral("BAIRRO:"), r);
    // The district and city are cut to 20 characters so they stay inside their slots. BAIRRO data
    // runs from column 59 to 78 before CIDADE at 81, and the city's data ends at 107 before UF at
    // 109.
    job.charSay(5, 59, c.BAI1EMP.left(20), r);
    job.charSay(5, 81, QStringLiteral("CIDADE:") + c.MUN1EMP.left(20), r);
    job.charSay(5, 109, QStringLiteral("UF:") + c.SIU1EMP, r);
    job.charSay(5, 115, QStringLiteral("CEP:") + c.CEP1EMP, r);
    job.charSay(6, 3, QStringLiteral("FOLHA:"), r);
    // The page number is written as six digits, so page 12 prints as 000012.
    job.charSay(6, 9, base::strZero(page, 6), r);
    job.charSay(6, 40, QStringLiteral("MES OU PERIODO/ANO:"), r);
    job.charSay(6, 59, period.mm() + QLatin1Char('/') + period.yy(), r);
}

bool statementOptions(const QString& title, const QString& pageCaption, int& page, bool& detail, bool& fullHeader)
{
    kit::Dialog dlg(title, 260, 150);
    dlg.say(12, 10, pageCaption);
    // The page field takes at most five digits, matching the picture 99999.
    dlg.get(10, 170, kit::bind(page, 5), QStringLiteral("99999"), 50, 14);
    dlg.check(35, 10, QStringLiteral("Detalhe contas analíticas"), detail, 150, 12);
    dlg.say(60, 10, QStringLiteral("Cabeçalho Completo"));
    kit::Radio& radio = dlg.radio(58, 150, {QStringLiteral("Não"), QStringLiteral("Sim")}, 0, 60, 30);
    dlg.okButton(110, 60);
    dlg.cancelButton(110, 140);
    const bool ok = dlg.exec() == kit::IdOk;
    kit::toneCancel();
    // The heading choice is written back even when the dialog was cancelled. Index 1 is "Sim".
    fullHeader = radio.current() == 1;
    return ok;
}

StatementFonts statementFonts(int n)
{
    StatementFonts f;
    f.header = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), n + 3, 12);
    f.headerText = kit::PrinterFont::make(QStringLiteral("Times New Roman"), n + 1, 12);
    f.rows = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    f.arial = kit::PrinterFont::make(QStringLiteral("Arial"), n, 12);
    f.boldItalic = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12, true, true);
    return f;
}

int startStatementPage(kit::Printer& job, const StatementFonts& f, const QString& title, bool first,
                       const CompanyCopy* fullHeader, int& page, const engine::Period& period)
{
    if (!first)
        job.endPage();
    job.startPage();
    job.setFont(f.header);
    job.charSay(1, 10, title, f.header);
    // The captions go on row 3 without the company lines, or on row 7 with them, so the figures
    // start on row 4 or row 8.
    int row = 3;
    job.setFont(f.rows);
    if (fullHeader) {
        sayBookCompanyLines(job, *fullHeader, f.rows, page, period);
        // The page counter moves on only when the company lines carry a page number.
        ++page;
        job.charSay(6, 1, QString(140, QLatin1Char('_')), f.rows);
        row = 7;
    }
    job.charSay(row, 1, QStringLiteral("    CONTA") + QString(114, QLatin1Char(' ')) + QStringLiteral("SALDO"), f.rows);
    job.charSay(row, 1, QString(140, QLatin1Char('_')), f.rows);
    return row + 1;
}

void registerStatementOperation(const QString& name, const QString& flag, bool flagged,
                                const std::function<void(bool)>& run)
{
    kit::registerOperation(name, [flag, flagged, run](const kit::OperationContext& ctx) {
        QString number = QStringLiteral("01");
        // The switch starts opposite to `flagged`, and the flag argument turns it on. For
        // RDEMRESU1 the switch is false unless "A" is given; for RBALANCO1 it is true unless "M"
        // is given.
        bool on = !flagged;
        for (const QString& a : ctx.args) {
            // When several arguments are company numbers, the last one wins.
            if (base::isCompanyNumber(a))
                number = a;
            else if (a.compare(flag, Qt::CaseInsensitive) == 0)
                on = flagged;
        }
        core::selectCompanyAt(ctx.root, number);
        run(on);
        core::CLOSEALL();
        // The operation reports 0 whatever the report did.
        return 0;
    });
}

} // namespace pemk::reports
