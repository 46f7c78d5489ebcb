/*
 * Builds the balance sheet report for a chosen month through runReport, with a text road (TDosPrn
 * to TELA.PRN) and a graphic road (kit::Printer). RBALANCO1 asks for the period, then prepare
 * opens the control, chart and company tables into a shared Run and reads the mask and starting
 * page. The options dialog may then change the page, detail and header choices. Each road calls
 * walk to get the records and prints them, checking for a new page only at the start of each
 * record. Both roads end with CLOSEALL.
 */
#include "reports/balancesheet.h"

#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/records.h"
#include "engine/balancesheet.h"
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


namespace pemk::reports {

namespace {

using base::Money;
using Line = engine::BalanceSheetLine;

// Shared by preparation and both roads. The table pointers are opened in prepare, and records is
// filled by walk.
struct Run {
    explicit Run(const engine::Period& p) : period(p) {}
    engine::Period period;
    bool accumulated = true;
    int page = 0;
    bool detail = false;
    bool fullHeader = false;
    CompanyCopy company;
    core::TablePtr con, pla, emp;
    engine::Mask mask;  // the account mask of `con`
    std::vector<engine::BalanceSheetRecord> records;
};

QString periodText(const engine::Period& period) { return period.mm() + QLatin1Char('/') + period.yy(); }

QString masked(const QString& code, const engine::Mask& mask, const xbase::Table& pla)
{
    return registers::MASCARA(code, mask, pla);
}

// ---- text road ----

QString textAmount(Money m)
{
    // A sign column is appended: "-" for a negative amount and a space otherwise, so positive and
    // negative amounts take the same width.
    return base::transform(m, u"@E 999,999,999.99") + (m.cents() < 0 ? QStringLiteral("-") : QStringLiteral(" "));
}

// Three digits with leading zeros; a number that does not fit shows as stars.
QString threeDigits(int page) { return page > 999 ? QStringLiteral("***") : base::strZero(page, 3); }

// The walk of the chart both roads print.
void walk(Run& run)
{
    // The walk reads the chart in the "plano3" order set here, for the month, the accumulated or
    // movement mode and the detail choice.
    run.pla->setOrder("plano3");
    run.records = engine::balanceSheetWalk(*run.pla, run.mask, {run.period.mm(), run.accumulated, run.detail});
}

void textRoad(Run& run, core::ReportJob& report)
{
    walk(run);
    report.title = QStringLiteral("BALANCO PATRIMONIAL");
    TDosPrn prn;
    // If TELA.PRN cannot be created, the preview is ended and the tables are closed before
    // returning.
    if (!prn.New(QStringLiteral("TELA.PRN"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        core::CLOSEALL();
        return;
    }
    const QString dashes(74, QLatin1Char('-'));
    prn.Command(prn.cNormal);
    prn.StartPage();
    // Starting above 60 makes the first pageCheck print the heading.
    int L = 66;
    int page = run.page;
    bool headed = false;
    // Runs only before each record, so all lines of a record print together even when they run
    // past row 60.
    auto pageCheck = [&] {
        if (L <= 60)
            return;
        headed = true;
        prn.Say(1, 1, report.session.name);
        prn.Say(1, 63, QStringLiteral("Pag.:"));
        // The number is printed before it is incremented, so the first page shows run.page.
        prn.Say(1, 69, threeDigits(page));
        ++page;
        if (run.accumulated) {
            prn.Say(4, 19, QStringLiteral("B A L A N C O  P A T R I M O N I A L"));
            prn.Say(4, 59, periodText(run.period));
        } else {
            prn.Say(4, 19, QStringLiteral("B A L A N C O  P A T R I M O N I A L  - S A L D O  M E N S A L  -  ")
                               + periodText(run.period));
        }
        prn.Say(5, 1, dashes);
        prn.Say(6, 1, QStringLiteral("CONTA") + QString(64, QLatin1Char(' ')) + QStringLiteral("SALDO"));
        prn.Say(7, 1, dashes);
        L = 8;
    };
    for (const auto& rec : run.records) {
        pageCheck();
        for (const Line& line : rec) {
            if (line.kind == Line::Kind::Row) {
                prn.Say(L, 1, masked(line.code, run.mask, *run.pla));
                prn.Say(L, 16, base::padRight(line.name, 40).left(40));
                prn.Say(L, 59, textAmount(line.amount));
            } else if (line.kind == Line::Kind::Detail) {
                // The name is cut where the amount begins.
                prn.Say(L, 1, masked(line.code, run.mask, *run.pla));
                prn.Say(L, 21, base::padRight(line.name, 38).left(38));
                prn.Say(L, 59, textAmount(line.amount));
            }
            ++L;
        }
    }
    // Without any records pageCheck never ran, so the heading is forced here.
    if (!headed)
        pageCheck();  // an empty walk still gets its heading
    prn.Say(L, 1, QString(74, QLatin1Char('=')));
    prn.Command(prn.cNormal);
    prn.EndPage();
    finishTextRoad(report, prn);
    core::CLOSEALL();
}

// ---- graphic road ----

class GraphicSheet {
public:
    // page_ starts from run.page, the DIAPAGFN value or the number entered in the dialog.
    GraphicSheet(Run& run, kit::Printer& job, const StatementFonts& f) : run_(run), job_(job), f_(f), page_(run.page) {}

    void produce()
    {
        for (const auto& rec : run_.records) {
            CABEJ_BAL2();
            for (const Line& line : rec) {
                if (line.kind == Line::Kind::Row) {
                    // In detail mode, Row lines print in bold italic to stand out from Detail
                    // lines, and the rows font is restored afterwards.
                    const kit::PrinterFont& font = run_.detail ? f_.boldItalic : f_.rows;
                    job_.setFont(font);
                    job_.charSay(L_, 5, masked(line.code, run_.mask, *run_.pla).trimmed(), font);
                    job_.charSay(L_, 17, line.name, font);
                    job_.charSay(L_, 115, amount(line.amount), font);
                    job_.setFont(f_.rows);
                } else if (line.kind == Line::Kind::Detail) {
                    job_.charSay(L_, 5, masked(line.code, run_.mask, *run_.pla).trimmed(), f_.rows);
                    job_.charSay(L_, 22, line.name, f_.rows);
                    job_.charSay(L_, 115, amount(line.amount), f_.rows);
                }
                ++L_;
            }
        }
        if (!started_)
            CABEJ_BAL2();  // an empty walk still gets its heading
        job_.charSay(L_, 1, QString(140, QLatin1Char('=')), f_.rows);
    }

private:
    static QString amount(Money m) { return base::transform(m, u"@E 999,999,999.99"); }

    // The page check and heading made at the top of every record.
    void CABEJ_BAL2()
    {
        if (L_ <= 60)
            return;
        const QString title = run_.accumulated ? QStringLiteral("B A L A N Ç O  P A T R I M O N I A L")
                                               : QStringLiteral("B A L A N Ç O  P A T R I M O N I A L  -  S A L D O  "
                                                                "M E N S A L  -  ")
                                                     + periodText(run_.period);
        // startStatementPage is told whether this is the first page. It gets the company copy only
        // when the full header was chosen, and returns the row where the lines continue.
        L_ = startStatementPage(job_, f_, title, !started_, run_.fullHeader ? &run_.company : nullptr, page_,
                                run_.period);
        started_ = true;
    }

    Run& run_;
    kit::Printer& job_;
    const StatementFonts& f_;
    int page_;
    int L_ = 62;
    bool started_ = false;
};

void graphicRoad(Run& run, core::ReportJob& report)
{
    walk(run);
    kit::Printer job(report.title);
    // If the graphic job cannot start, the tables opened in prepare are still closed.
    if (!startGraphicJob(report, job)) {
        core::CLOSEALL();
        return;
    }
    const StatementFonts f = statementFonts(report.ntam);
    GraphicSheet(run, job, f).produce();
    core::ENDPREV();
    job.end();
    core::CLOSEALL();
}

// ---- preparation ----

// Checks and shared opens after the period dialog. False after a refusal.
bool prepare(const engine::Session& session, Run& run)
{
    // The order matters: the month check, then the period's chart tables, then control, chart and
    // company opens. Each failed open is reported by refuseInUse and stops the run.
    const std::string mm = run.period.mmStd();
    const std::string yy = run.period.yyStd();
    if (!monthReady(mm, yy))
        return false;
    const engine::ReportChart books = engine::chartFor(session, run.period);
    if (!tablesPresent({books.control, books.chart, core::SEMPRE09()}))
        return false;
    run.con = core::USE(books.control, false);
    if (!run.con) {
        refuseInUse();
        return false;
    }
    // The mask comes from the control table and is used later to format every code in both roads.
    run.mask = core::readAccountMask(*run.con);
    run.pla = core::USE(books.chart, false);
    if (!run.pla) {
        refuseInUse();
        return false;
    }
    run.con->goTop();
    // An empty control table gives 0. Otherwise DIAPAGFN from the first record, truncated to int,
    // becomes the starting page.
    run.page = run.con->eof() ? 0 : int(run.con->scaled(engine::fieldName(engine::Control::DIAPAGFN)));
    run.emp = core::USE(core::SEMPRE09(), false);
    if (!run.emp) {
        refuseInUse();
        return false;
    }
    readCompanyCopy(*run.emp, session, run.company);
    return true;
}

// The options dialog; false when cancelled.
bool options(Run& run)
{
    // May change run.page, run.detail and run.fullHeader in place.
    return statementOptions(QStringLiteral("Listagem do Balanço Patrimônial"),
                            QStringLiteral("Pagina Inicial do Balanço"), run.page, run.detail, run.fullHeader);
}

} // namespace

bool RBALANCO1(bool accumulated)
{
    const engine::Session session = core::App::get().session();
    // Empty until prepare knows the period. The road lambdas dereference it, so they depend on
    // prepare having emplaced it first.
    std::optional<Run> run;
    ReportRoutine routine;
    routine.title = QStringLiteral("BALANÇO PATRIMONIAL");
    routine.askPeriod = [] { return bookkeeping::SPMESANO(u"R"); };
    routine.prepare = [&](ReportPlan& plan) {
        // Re-emplacing gives every prepare a fresh Run for the chosen period.
        run.emplace(*plan.period);
        run->accumulated = accumulated;
        return prepare(session, *run) && options(*run);
    };
    routine.textRoad = [&](core::ReportJob& report) { textRoad(*run, report); };
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRoad(*run, report); };
    return runReport(session, routine);
}

} // namespace pemk::reports
