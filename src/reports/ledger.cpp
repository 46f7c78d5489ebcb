/*
 * Prints the analytic ledger of one month. Each account in a chosen code range, optionally limited
 * to one day, gets a header with its previous balance, every journal line with its running
 * balance, page subtotals and an account total. A grand total with the line count closes the
 * report. RRAZAO1 gives ReportRoutine a prepare step, prepareLedger, which runs the checks, index
 * builds, table opens and the selection dialog, and one of textRun or graphicRun. Both runs build
 * a Road for their output and run Producer. engine::walkLedger drives Producer through the
 * account, line and accountEnd callbacks, while Producer keeps the row, the page, the running
 * balance and the debit and credit sums.
 */
#include "reports/ledger.h"

#include "base/codepage.h"
#include "base/money.h"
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
#include "engine/records.h"
#include "engine/ledger.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/accountcode.h"
#include "registers/chartrules.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "reports/reportrun.h"
#include "xbase/table.h"


#include <memory>
#include <optional>

namespace pemk::reports {

namespace {

using base::Money;

const QString kTitle = QStringLiteral("Razão Analitico");
const QString kInfo = QStringLiteral("Informação");
const QString kAmount = QStringLiteral("@E 99,999,999.99");
const QString kHeading = QStringLiteral(
    "DATA  C.PART  CSTO  ARQ. HISTORICO               COMPLEMENTO                        VALOR DEBITO   "
    "VALOR CREDITO   MOVIMENTO MES");

QString amount(Money m) { return base::transform(m, kAmount); }

// Column positions of one road.
struct Columns {
    // Each field is a character column on its road. label, accountLabel and quantity place the
    // total, account-header and quantity texts.
    int date, contra, lancam, histor, first, second, debit, credit, balance, label, accountLabel, quantity;
};
constexpr Columns kTextCols{1, 7, 18, 26, 30, 51, 84, 100, 116, 1, 1, 1};
// Most graphic columns sit two to three columns right of the text ones, but lancam and histor sit
// one and two columns left.
constexpr Columns kGraphicCols{3, 9, 17, 24, 28, 49, 86, 102, 118, 1, 3, 3};

// The page-producing side of a road.
class Road {
public:
    explicit Road(const Columns& c) : cols(c) {}
    virtual ~Road() = default;
    virtual void say(int row, int col, const QString& text) = 0;
    // A new page (the open one ended first); returns the first free row.
    virtual int header(int page) = 0;
    // The dash rule before "Total para Conta" is 63 characters on the text road and 66 on the
    // graphic road.
    virtual QString totalRule() const = 0;
    // equalsCount is the number of "=" characters after "*** Total Geral": 67 on the text road and
    // 111 on the graphic road.
    virtual int equalsCount() const = 0;
    const Columns cols;
};

class TextRoad final : public Road {
public:
    TextRoad(TDosPrn& prn, QString firm, QString period)
        : Road(kTextCols), prn_(prn), firm_(std::move(firm)), period_(std::move(period))
    {
    }
    void say(int row, int col, const QString& text) override { prn_.Say(row, col, text); }
    int header(int page) override
    {
        // Before page 1 the printer position is at the origin, so no empty page is ended before
        // the first header.
        if (prn_.nRow + prn_.nCol != 0)
            prn_.EndPage();
        prn_.Command(prn_.cCompress);
        const QString rule(128, QLatin1Char('-'));
        prn_.Say(1, 1, QStringLiteral("RAZAO ANALITICO - "));
        prn_.Say(1, 19, period_);
        prn_.Say(1, 25, firm_);
        prn_.Say(1, 122, QStringLiteral("Pag:"));
        prn_.Say(1, 126, base::strZero(page, 3));
        prn_.Say(2, 1, rule);
        prn_.Say(3, 1, kHeading);
        prn_.Say(4, 1, rule);
        // The header uses rows 1 to 4, so lines start on row 5.
        return 5;
    }
    QString totalRule() const override { return QString(63, QLatin1Char('-')); }
    int equalsCount() const override { return 67; }

private:
    TDosPrn& prn_;
    QString firm_;
    QString period_;
};

class GraphicRoad final : public Road {
public:
    GraphicRoad(kit::Printer& job, int n, QString firm, QString period)
        : Road(kGraphicCols), job_(job), firm_(std::move(firm)), period_(std::move(period))
    {
        courier_ = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    }
    void say(int row, int col, const QString& text) override { job_.charSay(row, col, text, courier_); }
    int header(int page) override
    {
        // Only the first call passes first as true, so every later header ends the open page
        // before starting a new one.
        const int row = startLedgerPage(job_, courier_, !started_, firm_, period_, QString::number(page));
        started_ = true;
        return row;
    }
    QString totalRule() const override { return QString(66, QLatin1Char('-')); }
    int equalsCount() const override { return 111; }

private:
    kit::Printer& job_;
    kit::PrinterFont courier_;
    QString firm_;
    QString period_;
    bool started_ = false;
};

struct Selection {
    QString first, last;  // classified codes, digits only
    // The day is edited as two digits in askSelection and is passed unchanged to the engine's
    // LedgerSelection.
    int day = 0;
};

struct Tables {
    core::TablePtr con, pla, his, dia;
    engine::Mask mask;  // the account mask of `con`
};

class Producer final : public engine::LedgerSink {
public:
    Producer(Road& road, Tables& t, const Selection& sel, const QString& mm)
        : r_(road), c_(road.cols), t_(t), sel_(sel), mm_(mm), mask_(t.mask)
    {
    }

    // Page 1 is printed before the walk, so the first account header lands on the first free row
    // of that page.
    void run()
    {
        page_ = 1;
        newPage(page_);
        // The accounts and lines are laid out as the journal is read.
        const engine::Ledger ledger = engine::walkLedger(*t_.dia, *t_.pla, *t_.his, mm_,
                                                         engine::LedgerSelection{sel_.first, sel_.last, sel_.day}, *this);
        // The grand total uses the count and the debit and credit sums returned by walkLedger, not
        // Producer's per-account sums.
        r_.say(L_, c_.label, QStringLiteral("*** Total Geral ") + QString(r_.equalsCount(), QLatin1Char('=')));
        ++L_;
        r_.say(L_, c_.quantity,
               QStringLiteral("*** Quantidade Total:") + base::transform(double(ledger.count), u"@E 999,999"));
        r_.say(L_, c_.debit, amount(ledger.debits));
        r_.say(L_, c_.credit, amount(ledger.credits));
    }

private:
    void newPage(int& page)
    {
        // newPage prints the current page number and then increments it, so page_ always names the
        // next page.
        L_ = r_.header(page);
        ++page;
    }

    // The account header line on L_; trimmed: the first form (trimmed code and "/").
    void accountHeader(const engine::LedgerAccount& a, bool trimmed, Money balance)
    {
        QString masked = registers::MASCARA(a.code, mask_, *t_.pla);
        // The trimmed form drops the blanks of the masked code and appends "/". The untrimmed form
        // keeps the mask's full width.
        masked = trimmed ? masked.trimmed() + QLatin1Char('/') : masked;
        r_.say(L_, c_.accountLabel, QStringLiteral(">> Conta ") + masked
                                         + base::transform(a.reduced, u"@R 99999-9") + QLatin1Char(' ') + a.name);
        // The previous balance is placed at column 98 on both roads, and the row after the header
        // is left blank.
        r_.say(L_, 98, QStringLiteral("Saldo Anterior:") + base::transform(balance, u"@E 9999,999,999.99"));
        L_ += 2;
    }

    // sums writes a single row without advancing L. Its callers decide the spacing.
    void sums(const QString& label)
    {
        r_.say(L_, c_.label, label);
        r_.say(L_, c_.debit, amount(sumD_));
        r_.say(L_, c_.credit, amount(sumC_));
        r_.say(L_, c_.balance, amount(balance_));
    }

    void account(const engine::LedgerAccount& a) override
    {
        accountHeader(a, true, a.opening);
        balance_ = a.opening;
        // The running balance starts from the account's opening balance. Both sums restart for
        // each account.
        sumD_ = sumC_ = Money();
    }

    void line(const engine::LedgerAccount& a, const engine::LedgerLine& l) override
    {
        // On a break inside an account, the subtotal shows the sums so far, which are not reset
        // across pages. The repeated header then shows the running balance as its previous
        // balance.
        if (L_ > 60) {
            sums(QString(63, QLatin1Char('-')) + QStringLiteral(" Somatorio de D/C"));
            newPage(page_);
            accountHeader(a, true, balance_);
        }
        layLine(l);
    }

    void accountEnd(const engine::LedgerAccount& a) override
    {
        // A break just before the account total prints no subtotal, and the repeated header uses
        // the untrimmed code form.
        if (L_ > 60) {
            newPage(page_);
            accountHeader(a, false, balance_);
        }
        sums(r_.totalRule() + QStringLiteral(" Total para Conta"));
        ++L_;
        // The account total is followed by one row, or by two rows when moreFollow is set.
        if (a.moreFollow)
            ++L_;
    }

    void layLine(const engine::LedgerLine& l)
    {
        // The running balance is taken from the engine's line, not recomputed here.
        balance_ = l.balance;
        sumD_ += l.debit;
        sumC_ += l.credit;
        // The line date is "yyyymmdd", so characters 6-7 and 4-5 give "dd/mm".
        r_.say(L_, c_.date, QString::fromStdString(l.date.substr(6, 2) + "/" + l.date.substr(4, 2)));
        r_.say(L_, c_.contra, base::transform(l.contra, u"@R 99999-9"));
        r_.say(L_, c_.lancam, base::transform(l.lancam, u"999999"));
        r_.say(L_, c_.histor, base::transform(l.histor, u"999"));
        // The first text is padded to 20 characters, which fills the gap up to the second-text
        // column on both roads.
        r_.say(L_, c_.first, base::padRight(l.first.toUpper(), 20));
        r_.say(L_, c_.second, l.second.toUpper());
        if (!l.debit.isZero())
            r_.say(L_, c_.debit, amount(l.debit));
        if (!l.credit.isZero())
            r_.say(L_, c_.credit, amount(l.credit));
        r_.say(L_, c_.balance, amount(balance_));
        ++L_;
        // A continuation row is added for cont1 only when it is not blank. cont2 is printed only
        // after a printed cont1.
        if (!l.cont1.trimmed().isEmpty()) {
            r_.say(L_, c_.second, l.cont1.toUpper());
            ++L_;
            if (!l.cont2.trimmed().isEmpty()) {
                r_.say(L_, c_.second, l.cont2.toUpper());
                ++L_;
            }
        }
    }

    Road& r_;
    // c_ refers to the road's own columns, so the road must outlive the Producer. Both runs build
    // the road first, in the same scope.
    const Columns& c_;
    Tables& t_;
    const Selection& sel_;
    const QString mm_;
    const engine::Mask mask_;
    int L_ = 0;
    int page_ = 1;
    Money balance_, sumD_, sumC_;
};

// Every table is closed after the message, because the refusal ends the run.
void closedRefusal(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInfo);
    core::CLOSEALL();
}

bool askSelection(Selection& sel, const engine::Mask& mask)
{
    kit::Dialog dlg(QStringLiteral("Seleção de Contas"), 274, 134);
    dlg.group(4, 6, 262, 90);
    const QString pict = registers::PICT_CTA(mask);
    dlg.say(18, 14, QStringLiteral("Conta Inicial"));
    dlg.get(16, 100, kit::bind(sel.first, 12), pict, 150, 14);
    dlg.say(40, 14, QStringLiteral("Conta Final"));
    dlg.get(38, 100, kit::bind(sel.last, 12), pict, 150, 14);
    dlg.say(62, 14, QStringLiteral("Filtrar o Dia"));
    dlg.get(60, 100, kit::bind(sel.day, 2), QStringLiteral("99"), 30, 14);
    dlg.okButton(102, 60);
    dlg.cancelButton(102, 150);
    const bool ok = dlg.exec() == kit::IdOk;
    // Trailing blanks are trimmed even when the dialog is cancelled. The caller returns false in
    // that case.
    sel.first = base::rtrim(sel.first);
    sel.last = base::rtrim(sel.last);
    return ok;
}

void textRun(core::ReportJob& report, Tables& t, const Selection& sel, const engine::Period& period)
{
    TDosPrn prn;
    // The text road always writes the same file name, TELA.PRN.
    if (!prn.New(QStringLiteral("TELA.PRN"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    TextRoad road(prn, report.session.name, period.mm() + QLatin1Char('/') + period.yy());
    Producer(road, t, sel, period.mm()).run();
    // The title is switched to the unaccented text before finishTextRoad uses the job.
    report.title = QStringLiteral("Razao Analitico");
    finishTextRoad(report, prn);
}

void graphicRun(core::ReportJob& report, Tables& t, const Selection& sel, const engine::Period& period)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    // Printers above 300 dpi get a Courier size of 35, and others 18.
    const int n = report.dpi > 300 ? 35 : 18;
    GraphicRoad road(job, n, report.session.name, period.mm() + QLatin1Char('/') + period.yy());
    Producer(road, t, sel, period.mm()).run();
    core::ENDPREV();
    job.end();
}

} // namespace

// Each call after the first ends the open page. The header fills rows 1 to 3, so 4 is returned as
// the first free row.
int startLedgerPage(kit::Printer& job, const kit::PrinterFont& font, bool first, const QString& firm,
                    const QString& period, const QString& pageText)
{
    if (!first)
        job.endPage();
    job.startPage();
    const QString rule(130, QLatin1Char('_'));
    job.charSay(1, 3, QStringLiteral("RAZAO ANALITICO-"), font);
    job.charSay(1, 19, period, font);
    job.charSay(1, 25, firm, font);
    job.charSay(1, 122, QStringLiteral("Pag:"), font);
    job.charSay(1, 126, pageText, font);
    job.charSay(2, 1, rule, font);
    job.charSay(3, 3, kHeading, font);
    job.charSay(3, 1, rule, font);
    return 4;
}

namespace {

// The month's checks and opens, then the accounts and day chosen. False after a refusal
// or when cancelled.
bool prepareLedger(const engine::Session& session, const engine::Period& period, Tables& t, Selection& sel)
{
    const std::string m = period.mmStd(), y = period.yyStd();
    if (!monthReady(m, y))
        return false;
    const core::TableDef diarDef = core::DIAR(m, y);
    if (!rebuildJournalIndex(period))
        return false;
    core::CLOSEALL();
    // chartFor picks the control and chart definitions for this session and period, along with the
    // closedYear flag used when opening the chart.
    const engine::ReportChart books = engine::chartFor(session, period);
    // The CRIACDXLOT result is kept across the CLOSEALL that follows, so a failed build still
    // leaves every table closed before returning.
    const bool indexed = core::CRIACDXLOT(period);
    core::CLOSEALL();
    if (!indexed)
        return false;

    // Each table is opened only if the one before it opened. A failure anywhere in the chain ends
    // in a single in-use refusal.
    t.con = core::USE(books.control, false);
    t.pla = t.con ? core::USE(books.chart, books.closedYear) : nullptr;
    t.his = t.pla ? core::USE(core::HISTOR(), false) : nullptr;
    t.dia = t.his ? core::USE(diarDef, false) : nullptr;
    if (!t.dia) {
        refuseInUse();
        return false;
    }
    t.mask = core::readAccountMask(*t.con);

    // In diario2 order, the first and last records give the default first and last account codes
    // offered in the dialog.
    t.dia->setOrder("diario2");
    t.dia->goTop();
    if (t.dia->eof()) {
        // An empty journal is refused with a message and every table is closed.
        closedRefusal(QStringLiteral("Arquivo Vazio !!  Tecle Algo"));
        return false;
    }
    sel.first = base::rtrim(core::fieldText(*t.dia, engine::fieldName(engine::Journal::CODCTA)));
    t.dia->goBottom();
    sel.last = base::rtrim(core::fieldText(*t.dia, engine::fieldName(engine::Journal::CODCTA)));
    if (!askSelection(sel, t.mask)) {
        kit::toneCancel();
        return false;
    }
    return true;
}

} // namespace

void RRAZAO1()
{
    const engine::Session session = core::App::get().session();
    Tables t;
    Selection sel;
    std::optional<engine::Period> period;
    ReportRoutine routine;
    routine.title = kTitle;
    routine.askPeriod = [] { return bookkeeping::SPMESANO(u"R"); };
    routine.prepare = [&](ReportPlan& plan) {
        // The period is kept here because the road lambdas read it later, and they run only after
        // prepare has succeeded.
        period = plan.period;
        return prepareLedger(session, *period, t, sel);
    };
    routine.textRoad = [&](core::ReportJob& report) { textRun(report, t, sel, *period); };
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRun(report, t, sel, *period); };
    runReport(session, routine);
}

} // namespace pemk::reports
