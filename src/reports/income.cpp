#include "reports/income.h"

#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "base/codepage.h"
#include "engine/records.h"
#include "engine/incomestatement.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/chartrules.h"
#include "reports/reportrun.h"
#include "xbase/table.h"

#include <QFile>
#include <vector>

namespace pemk::reports {

using Money = base::Money;

MonthFromEntries TOTALIZAEMLOTE_SI_D_C_SF(const QString& code, const QString& month, bool includeClosing, xbase::Table& entries,
                                          xbase::Table& chart, xbase::Table* selected)
{
    int savedOrder = 0;
    uint32_t savedRec = 0;
    if (selected) {
        savedOrder = selected->order();
        savedRec = selected->recNo();
    }
    const MonthFromEntries r = engine::monthFromEntries(code, month, includeClosing, entries, chart);
    if (selected) {
        selected->setOrder(savedOrder);
        selected->goTo(savedRec);
    }
    return r;
}

bool SOMA_CONTA_DEM(int n, const QString& prefix, const QString& month, bool withBalances, xbase::Table& chart, xbase::Table& entries,
                    engine::PeriodFigures& ss, MonthFromEntries* last)
{
    engine::sumFromEntries(n, prefix, month, withBalances, chart, entries, ss, last);
    return true;
}

namespace {

const QString kInfoLower = QStringLiteral("informação");
const QString kInfo = QStringLiteral("Informação");

struct Run {
    explicit Run(const engine::Period& p) : period(p) {}
    engine::Period period;
    bool accumulated = false;
    int page = 0;
    bool detail = false;
    bool fullHeader = false;
    QString CODIREC, CODIDES;
    CompanyCopy company;
    core::TablePtr con, pla, lote, enc, emp;
    engine::Mask mask;  // the account mask of `con`
};

void refuse(const QString& text, const QString& title)
{
    kit::MsgInfo(text, title);
    core::CLOSEALL();
}

QString entryFileInUse(const engine::Period& period)
{
    return QStringLiteral("Arquivo LOTE ") + period.mm() + QLatin1Char('/') + period.yy()
           + QStringLiteral(" está em uso em modo exclusivo!");
}

// Checks and shared opens after the period dialog. False after a refusal.
bool prepare(const engine::Session& session, Run& run)
{
    const std::string mm = run.period.mmStd();
    const std::string yy = run.period.yyStd();
    const core::TableDef lote = core::LOTE(mm, yy);
    if (!monthReady(mm, yy))
        return false;
    const engine::ReportChart books = engine::chartFor(session, run.period);

    // No other station may have the month's entries open.
    {
        auto probe = core::USE(core::tablePath(lote), true);  // the check below rebuilds
        if (!probe) {
            refuse(entryFileInUse(run.period), kInfo);
            return false;
        }
        probe->close();
    }
    if (!QFile::exists(QString::fromStdString(core::indexPath(lote))) && !core::CRIACDXLOT(run.period))
        return false;

    run.con = core::USE(books.control, false);
    if (!run.con) {
        refuseInUse();
        return false;
    }
    run.con->goTop();
    const char* const resultPage = engine::fieldName(engine::Control::DIAPAGDR);
    run.page = run.con->fieldPos(resultPage) > 0 && !run.con->eof() ? int(run.con->scaled(resultPage)) : 0;
    run.mask = core::readAccountMask(*run.con);

    run.pla = core::USE(books.chart, false);
    if (!run.pla) {
        refuseInUse();
        return false;
    }
    run.lote = core::USE(lote, false);
    if (!run.lote) {
        refuse(entryFileInUse(run.period), kInfo);
        return false;
    }
    run.enc = core::USE(core::DADOSENC(), false);
    if (!run.enc) {
        refuse(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
        return false;
    }
    run.enc->goTop();
    if (!run.enc->eof()) {
        run.CODIREC = core::fieldText(*run.enc, engine::fieldName(engine::Closing::CODIREC)).trimmed();
        run.CODIDES = core::fieldText(*run.enc, engine::fieldName(engine::Closing::CODIDES)).trimmed();
    }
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
    return statementOptions(QStringLiteral("Listagem da DRE"), QStringLiteral("Pagina Inicial do Demostrativo"),
                            run.page, run.detail, run.fullHeader);
}

QString amountText(Money m) { return base::transform(m, u"@E 999,999,999.99"); }

class Statement {
public:
    Statement(Run& run, kit::Printer& job, const StatementFonts& f) : run_(run), job_(job), f_(f) {}

    // Page check and header at the top of every record.
    bool CABEJ_DRE2()
    {
        if (L_ <= 60)
            return true;
        const QString title =
            run_.accumulated
                ? QStringLiteral("D E M O N S T R A T I V O  D E  R E S U L T A D O S  D O  E X E R C Í C I O")
                : QStringLiteral("D E M O N S T R A T I V O  D E  R E S U L T A D O S  D O  E X E R C Í C I O"
                                 "  -  S A L D O  M E N S A L  -  ")
                      + run_.period.mm() + QLatin1Char('/') + run_.period.yy();
        L_ = startStatementPage(job_, f_, title, processed_ == 0, run_.fullHeader ? &run_.company : nullptr,
                                run_.page, run_.period);
        started_ = true;
        return true;
    }

    void walk()
    {
        const engine::Mask& mask = run_.mask;
        engine::IncomeStatementOptions o;
        o.month = run_.period.mm();
        o.accumulated = run_.accumulated;
        o.revenueGroup = run_.CODIREC;
        o.expenseGroup = run_.CODIDES;
        const engine::IncomeStatement is = engine::walkIncomeStatement(
            *run_.pla, *run_.lote, mask, o);
        result_ = is.result;
        revenues_ = is.revenues;
        expenses_ = is.expenses;
        using Kind = engine::IncomeStatementRow::Kind;
        for (const engine::IncomeStatementRow& row : is.rows) {
            CABEJ_DRE2();
            ++processed_;
            if (row.kind == Kind::Group) {
                if (row.shown) {
                    if (row.grau != QStringLiteral("3"))
                        ++L_;
                    const kit::PrinterFont& font = run_.detail ? f_.boldItalic : f_.rows;
                    job_.setFont(font);
                    job_.charSay(L_, 5, row.code, font);
                    job_.charSay(L_, 16, row.name, font);
                    job_.charSay(L_, 115, amountText(row.amount), font);
                    ++L_;
                    job_.setFont(f_.rows);
                }
                if (row.grau == QStringLiteral("0"))
                    ++L_;
            } else if (row.kind == Kind::Account && run_.detail) {
                job_.charSay(L_, 5, row.code, f_.rows);
                job_.charSay(L_, 20, row.name, f_.rows);
                job_.charSay(L_, 115, amountText(row.amount), f_.rows);
                ++L_;
            }
        }
        if (!started_)
            CABEJ_DRE2();  // an empty chart still gets its heading
    }

    void totals()
    {
        const auto& r = f_.rows;
        const QString equals(140, QLatin1Char('='));
        job_.charSay(L_, 1, equals, r);
        ++L_;
        job_.charSay(L_, 5, QStringLiteral("      DEMOSTRAÇÃO DOS SALDOS DO EXERCÍCIO"), r);
        ++L_;
        const std::pair<QString, Money> lines[] = {
            {QStringLiteral("(*) - RESULTADO DAS DESPESAS         (=)"), expenses_},
            {QStringLiteral("(*) - RESULTADO DAS RECEITAS         (=)"), revenues_},
            {QStringLiteral("(*) - RESULTADO LIQUIDO DO EXERCICÍO (=)"), result_},
        };
        for (const auto& [label, amount] : lines) {
            job_.charSay(L_, 5, label, r);
            job_.charSay(L_, 115, amountText(amount), r);
            ++L_;
        }
        job_.charSay(L_, 1, equals, r);
        ++L_;
        job_.charSay(L_, 1, equals, r);
    }

private:
    Run& run_;
    kit::Printer& job_;
    const StatementFonts& f_;
    int L_ = 62;
    int processed_ = 0;
    bool started_ = false;
    Money expenses_, revenues_, result_;
};

void graphicRoad(Run& run, core::ReportJob& report)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job)) {
        core::CLOSEALL();
        return;
    }
    const StatementFonts f = statementFonts(report.ntam);
    Statement st(run, job, f);
    st.walk();
    st.totals();
    core::ENDPREV();
    job.end();
    core::CLOSEALL();
}

} // namespace

bool RDEMRESU1(bool accumulated)
{
    const engine::Session session = core::App::get().session();
    std::optional<Run> run;
    ReportRoutine routine;
    routine.title = QStringLiteral("DEMONSTRATIVO DE RESULTADOS");
    routine.askPeriod = [] { return bookkeeping::SPMESANO(u"R"); };
    routine.prepare = [&](ReportPlan& plan) {
        run.emplace(*plan.period);
        run->accumulated = accumulated;
        return prepare(session, *run) && options(*run);
    };
    // One road: the statement prints graphically whatever the printer.
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRoad(*run, report); };
    return runReport(session, routine);
}

} // namespace pemk::reports
