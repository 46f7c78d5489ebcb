/*
 * Prints the general journal of one posted month, either as a text file through TDosPrn that is
 * previewed afterwards, or as a graphic job through kit::Printer. RDIARIO1 gives ReportRoutine a
 * prepare step and one of textRun or graphicRun. The prepare step opens the chart, history,
 * journal, control and company tables and asks for the start page and the header style. Both runs
 * call produce, which walks the journal day by day and calls the Road interface for headers,
 * lines, carry lines and totals. RunState holds the page and row counters and the day and month
 * totals that produce and the road share. Once a run has produced its pages, writeCounter stores
 * the next page number in the control record.
 */
#include "reports/journal.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/records.h"
#include "engine/chartbook.h"
#include "engine/journalbook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/chartrules.h"
#include "reports/tdosprn.h"
#include "reports/reportrun.h"
#include "reports/txtpreview.h"
#include "xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>

namespace pemk::reports {

namespace {

using base::Money;

const QString kTitle = QStringLiteral("Relatório Diário Geral");
const QString kAmount = QStringLiteral("@E 99,999,999.99");
const QString kHeading = QStringLiteral(
    "DATA  C.RED    CONTA          C.PART   CUST.SEQ HISTORICO                COMPLEMENTO                "
    "VALOR DEBITO     VALOR CREDITO");
// The carry-out label is 29 characters plus 52 dots. Starting at column 15 on the text road, it
// ends at column 95, before the debit amount at column 100.
const QString kCarryOut = QStringLiteral("Total Acumulado a Transportar") + QString(52, QLatin1Char('.'));
// The carry-in label is 28 characters plus 52 dots, so it ends one column earlier than the
// carry-out label.
const QString kCarryIn = QStringLiteral("Total Acumulado Transportado") + QString(52, QLatin1Char('.'));

QString amount(Money m) { return base::transform(m, kAmount); }
// rightJustified does not truncate, so a page number of 7 becomes "   7" but a five-digit number
// keeps all five digits.
QString pageIn4(int page) { return QString::number(page).rightJustified(4, QLatin1Char(' ')); }

// One journal line as it is printed.
struct JournalLine {
    // All fields are already formatted text. comp2 goes on a second row when it is not blank.
    QString day, month, contas, codcta, contra, lancam, histor, histText, comp1, comp2;
    Money debit, credit;
};

// State shared by both roads: the counters and totals of the run.
struct RunState {
    // When true, the boxed book header with the firm's registration data is used; otherwise the
    // short header is used.
    bool full = false;
    // P is the number the next header prints. After a header, P already names the page that will
    // follow it.
    int P = 0;
    // L is the next free row. produce compares it with 58 to 60 to decide where to carry and break
    // pages.
    int L = 0;
    // The month totals run across the whole month and feed the carry lines. The day totals are
    // reset at every change of date.
    Money monthD, monthC, dayD, dayC;
    QString dayDate;  // "dd/mm/yyyy"
    QString mm, yy;
    CompanyCopy company;
    engine::Mask mask;  // the company's account mask (its control record)
    // Both month totals are reset before a run, so the first page, and any page before a non-zero
    // amount, gets no carried-in line.
    bool carryDue() const { return monthD > Money() || monthC > Money(); }
};

// The page-producing side of a road.
class Road {
public:
    Road(RunState& s, const core::ReportJob& report) : s_(s), report_(report) {}
    virtual ~Road() = default;
    // A new page with its header; beforeTotal: the page starts before a day total.
    virtual void header(bool beforeTotal) = 0;
    virtual void line(const JournalLine& l) = 0;
    virtual void carryOut() = 0;
    virtual void dayTotal() = 0;
    virtual void monthTotal() = 0;
    virtual void emptyMonth() = 0;

protected:
    RunState& s_;
    const core::ReportJob& report_;
};

class TextRoad final : public Road {
public:
    TextRoad(RunState& s, const core::ReportJob& report, TDosPrn& prn) : Road(s, report), prn_(prn) {}

    // The page before is ended by the first row of the header, so the pitch byte sent
    // ahead of it stands before the form feed.
    void header(bool) override
    {
        const QString rule(130, QLatin1Char('-'));
        // In the short form, the firm name is said in normal pitch and everything after it in
        // compressed pitch. Row 9 is the first free row.
        if (!s_.full) {
            prn_.Command(prn_.cNormal);
            prn_.Say(1, 1, report_.session.name.left(70));
            prn_.Command(prn_.cCompress);
            prn_.Say(2, 1, report_.system);
            prn_.Say(2, 105, QStringLiteral("Pagina:") + pageIn4(s_.P));
            prn_.Say(5, 48, QStringLiteral("D I A R I O    G E R A L   - ") + s_.mm + QLatin1Char('/') + s_.yy);
            prn_.Say(6, 1, rule);
            prn_.Say(7, 1, kHeading);
            prn_.Say(8, 1, rule);
            s_.L = 9;
        } else {
            // In the full form, the page number is printed as FOLHA, zero-padded to six digits,
            // and the first free row is 10.
            const CompanyCopy& c = s_.company;
            prn_.Command(prn_.cCompress);
            prn_.Say(1, 1, rule);
            prn_.Say(2, 1, QStringLiteral("|") + QString(52, QLatin1Char(' ')) + QStringLiteral("D I A R I O  G E R A L")
                               + QString(54, QLatin1Char(' ')) + QStringLiteral("|"));
            prn_.Say(3, 1, QStringLiteral("|"));
            prn_.Say(3, 4, QStringLiteral("FIRMA:"));
            prn_.Say(3, 10, c.name.left(119));
            prn_.Say(3, 130, QStringLiteral("|"));
            prn_.Say(4, 1, QStringLiteral("|"));
            prn_.Say(4, 4, QStringLiteral("INSCRICAO ESTADUAL:"));
            prn_.Say(4, 24, c.INE1EMP.left(15));
            prn_.Say(4, 40, QStringLiteral("CNPJ:"));
            prn_.Say(4, 46, c.CGC1EMP);
            prn_.Say(4, 130, QStringLiteral("|"));
            prn_.Say(5, 1, QStringLiteral("|ENDERECO:") + c.END1EMP.left(41));
            prn_.Say(5, 53, QStringLiteral("BAIRRO:"));
            prn_.Say(5, 60, c.BAI1EMP.left(20));
            prn_.Say(5, 81, QStringLiteral("CIDADE:") + c.MUN1EMP.left(20));
            prn_.Say(5, 109, QStringLiteral("UF:") + c.SIU1EMP);
            prn_.Say(5, 115, QStringLiteral("CEP:") + c.CEP1EMP);
            prn_.Say(5, 130, QStringLiteral("|"));
            prn_.Say(6, 1, QStringLiteral("|FOLHA:"));
            prn_.Say(6, 10, base::strZero(s_.P, 6));
            prn_.Say(6, 40, QStringLiteral("MES OU PERIODO/ANO:"));
            prn_.Say(6, 59, s_.mm + QLatin1Char('/') + s_.yy);
            prn_.Say(6, 130, QStringLiteral("|"));
            prn_.Say(7, 1, rule);
            prn_.Say(8, 3, kHeading);
            prn_.Say(9, 1, rule);
            s_.L = 10;
        }
        // The carried-in totals take the first free row and push L down by one.
        if (s_.carryDue()) {
            carry(kCarryIn);
            ++s_.L;
        }
        // P is incremented only after its value has been printed, so it names the page that will
        // follow.
        ++s_.P;
    }

    // L is left on the line's last row. produce's afterLine moves past it.
    void line(const JournalLine& l) override
    {
        int& L = s_.L;
        prn_.Say(L, 1, l.day);
        prn_.Say(L, 3, QStringLiteral("/"));
        prn_.Say(L, 4, l.month);
        prn_.Say(L, 7, l.contas);
        prn_.Say(L, 16, l.codcta.left(15));
        prn_.Say(L, 31, l.contra);
        prn_.Say(L, 40, l.lancam);
        prn_.Say(L, 49, l.histor);
        prn_.Say(L, 54, l.histText);
        prn_.Say(L, 74, l.comp1);
        // When comp2 is present, the amounts are printed on the comp2 row, so they stand on the
        // line's last row.
        if (!l.comp2.trimmed().isEmpty()) {
            ++L;
            prn_.Say(L, 7, l.comp2);
        }
        if (!l.debit.isZero())
            prn_.Say(L, 100, amount(l.debit));
        if (!l.credit.isZero())
            prn_.Say(L, 118, amount(l.credit));
    }

    void carryOut() override { carry(kCarryOut); }

    // A day total takes three rows: a dashed rule, the total with the date and amounts, and a
    // closing rule.
    void dayTotal() override
    {
        int& L = s_.L;
        prn_.Say(L, 1, QStringLiteral("** Total para Dia"));
        prn_.Say(L, 18, QString(113, QLatin1Char('-')));
        prn_.Say(L + 1, 65, QStringLiteral("Total Geral do Dia"));
        prn_.Say(L + 1, 85, s_.dayDate);
        prn_.Say(L + 1, 100, amount(s_.dayD));
        prn_.Say(L + 1, 118, amount(s_.dayC));
        prn_.Say(L + 2, 1, QString(130, QLatin1Char('-')));
        L += 3;
    }

    void monthTotal() override
    {
        if (!s_.full) {
            // Only the short form leaves this blank row before the month total.
            ++s_.L;  // one blank line after the last day total
            monthTotalAt(s_.L);
        } else {
            monthTotalAt(s_.L);
        }
    }

    // In the short form, the header leaves L at 9 with no carry line, because the month totals are
    // zero. SEM MOVIMENTO then goes on row 19 and the month total on row 29.
    void emptyMonth() override
    {
        header(false);
        const int sem = s_.L + 10;
        prn_.Say(sem, 58, QStringLiteral("SEM MOVIMENTO"));
        s_.L = sem + 10;
        monthTotalAt(s_.L);
    }

private:
    // A carry line does not advance L. The callers move the row before and after it.
    void carry(const QString& label)
    {
        prn_.Say(s_.L, 15, label);
        prn_.Say(s_.L, 100, amount(s_.monthD));
        prn_.Say(s_.L, 118, amount(s_.monthC));
    }

    void monthTotalAt(int L)
    {
        // The short form uses two rows, leaves the print position after them, and returns to
        // normal pitch, the pitch the short header starts with.
        if (!s_.full) {
            prn_.Say(L, 1, QStringLiteral("*** Total Geral do Mes ") + QString(107, QLatin1Char('=')));
            prn_.Say(L + 1, 100, amount(s_.monthD));
            prn_.Say(L + 1, 118, amount(s_.monthC));
            prn_.SetCoors(L + 2, 1);
            prn_.Command(prn_.cNormal);
        } else {
            prn_.Say(L, 1, QStringLiteral("*** Total Geral do Mes:"));
            prn_.Say(L, 100, amount(s_.monthD));
            prn_.Say(L, 118, amount(s_.monthC));
        }
    }

    TDosPrn& prn_;
};

class GraphicRoad final : public Road {
public:
    GraphicRoad(RunState& s, const core::ReportJob& report, kit::Printer& job, int n) : Road(s, report), job_(job)
    {
        // All three fonts scale with n, so a high-DPI job gets proportionally larger text.
        heading_ = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), n + 3, 12);
        times_ = kit::PrinterFont::make(QStringLiteral("Times New Roman"), n + 1, 12);
        courier_ = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    }

    void header(bool beforeTotal) override { page(beforeTotal, false); }

    void line(const JournalLine& l) override
    {
        int& L = s_.L;
        say(L, 3, l.day);
        say(L, 5, QStringLiteral("/"));
        say(L, 6, l.month);
        say(L, 10, l.contas);
        say(L, 19, l.codcta);
        say(L, 34, l.contra);
        say(L, 43, l.lancam);
        say(L, 51, l.histor);
        say(L, 57, l.histText);
        say(L, 77, l.comp1);
        if (!l.comp2.trimmed().isEmpty()) {
            ++L;
            say(L, 10, l.comp2);
        }
        if (!l.debit.isZero())
            say(L, 103, amount(l.debit));
        if (!l.credit.isZero())
            say(L, 121, amount(l.credit));
        // printed_ counts the rows laid down, so page() can tell whether a page is open that must
        // be ended.
        ++printed_;
    }

    // The carry-out column is 18 in the full form and 17 in the short form. The carry-in column is
    // chosen separately in page().
    void carryOut() override { carry(kCarryOut, s_.full ? 18 : 17); }

    void dayTotal() override
    {
        int& L = s_.L;
        say(L, 3, QStringLiteral("** Total para Dia"));
        say(L, 21, QString(123, QLatin1Char('_')));
        say(L + 1, 68, QStringLiteral("Total Geral do Dia"));
        say(L + 1, 88, s_.dayDate);
        say(L + 1, 103, amount(s_.dayD));
        say(L + 1, 121, amount(s_.dayC));
        say(L + 1, 3, QString(140, QLatin1Char('_')));
        // On this road, a day total advances L by only two rows, because its closing rule is drawn
        // on the total's row.
        L += 2;
        ++printed_;
    }

    void monthTotal() override { monthTotalAt(s_.L); }

    void emptyMonth() override
    {
        // With empty set, the short header's second rule moves to row 8. L is then 6, so SEM
        // MOVIMENTO goes on row 16 and the month total on row 25. In the full form it is 18 and
        // 27.
        page(false, true);
        const int sem = s_.L + 10;
        say(sem, 58, QStringLiteral("SEM MOVIMENTO"));
        s_.L = sem + 9;
        monthTotalAt(s_.L);
    }

private:
    void say(int row, int col, const QString& text) { job_.charSay(row, col, text, courier_); }

    void page(bool beforeTotal, bool empty)
    {
        // The first header of a run finds nothing printed and so ends no page.
        if (printed_ != 0)
            job_.endPage();
        job_.startPage();
        const QString rule(140, QLatin1Char('_'));
        const QString title = QStringLiteral("D I A R I O    G E R A L   - ") + s_.mm + QLatin1Char('/') + s_.yy;
        int carryCol = 15;
        if (!s_.full) {
            job_.charSay(1, 3, report_.session.name, heading_);
            job_.charSay(1, 55, QStringLiteral("Página:") + pageIn4(s_.P), times_);
            job_.charSay(2, 3, report_.system, times_);
            say(4, 48, title);
            say(4, 3, rule);
            say(5, 3, kHeading);
            say(empty ? 8 : 5, 3, rule);
            s_.L = 6;
            // The carried-in label starts at column 17 when the page opens just before a day
            // total, and at column 18 otherwise. In the full form it stays at 15.
            carryCol = beforeTotal ? 17 : 18;
        } else {
            const CompanyCopy& c = s_.company;
            job_.charSay(1, 35, QStringLiteral("DIARIO GERAL"), heading_);
            say(3, 3, QStringLiteral("FIRMA:"));
            say(3, 10, c.name);
            say(4, 3, QStringLiteral("INSCRICAO ESTADUAL:"));
            say(4, 24, c.INE1EMP);
            say(4, 40, QStringLiteral("CNPJ:"));
            say(4, 46, c.CGC1EMP);
            say(5, 3, QStringLiteral("ENDERECO:") + c.END1EMP);
            say(5, 52, QStringLiteral("BAIRRO:"));
            say(5, 59, c.BAI1EMP.left(20));
            say(5, 81, QStringLiteral("CIDADE:") + c.MUN1EMP.left(20));
            say(5, 109, QStringLiteral("UF:") + c.SIU1EMP);
            say(5, 115, QStringLiteral("CEP:") + c.CEP1EMP);
            say(6, 3, QStringLiteral("FOLHA:"));
            say(6, 9, base::strZero(s_.P, 6));
            say(6, 40, QStringLiteral("MES OU PERIODO/ANO:"));
            say(6, 59, s_.mm + QLatin1Char('/') + s_.yy);
            say(6, 3, rule);
            say(7, 3, kHeading);
            say(7, 3, rule);
            s_.L = 8;
        }
        if (s_.carryDue()) {
            carry(kCarryIn, carryCol);
            ++s_.L;
        }
        ++s_.P;
    }

    void carry(const QString& label, int col)
    {
        say(s_.L, col, label);
        say(s_.L, 103, amount(s_.monthD));
        say(s_.L, 121, amount(s_.monthC));
        ++printed_;
    }

    void monthTotalAt(int L)
    {
        say(L, 3, QStringLiteral("*** Total Geral do Mes:"));
        say(L, 103, amount(s_.monthD));
        say(L, 121, amount(s_.monthC));
    }

    kit::Printer& job_;
    kit::PrinterFont heading_, times_, courier_;
    int printed_ = 0;
};

// Reads the journal in tag diario1 order and drives a road through the
// page-break rules of its style.
void produce(Road& road, RunState& s, bool text, xbase::Table& dia, xbase::Table& his, xbase::Table& pla)
{
    const engine::Mask& mask = s.mask;
    // A new page opens only once L has passed row 60. Calling the lambda again after a break does
    // nothing, because the header resets L to 10 or lower.
    auto header = [&](bool beforeTotal) {
        if (s.L > 60)
            road.header(beforeTotal);
    };
    // Take a short text run with L at 60: L moves to 61 for the carry-out, then to 65 and 66, so
    // the next header check breaks the page. In a full text run, 59 moves to 60 for the carry and
    // then to 61. In a graphic run, 59 moves to 60 for the carry and then to 62.
    auto afterLine = [&] {
        if (text && !s.full) {
            if (s.L > 59) {
                ++s.L;
                road.carryOut();
                s.L += 4;
            }
        } else if (text) {
            if (s.L > 58) {
                ++s.L;
                road.carryOut();
            }
        } else if (s.L > 58) {
            ++s.L;
            road.carryOut();
            ++s.L;
        }
        ++s.L;
    };
    // A break just before a day total passes beforeTotal as true, so the next page's carried-in
    // line takes its before-total column.
    auto afterDay = [&] {
        header(true);
        if (text) {
            if (s.L > 59) {
                ++s.L;
                road.carryOut();
                if (!s.full)
                    s.L += 4;
            }
            header(true);
        }
        road.dayTotal();
    };

    // The starting row lies above 60, so the first header check opens page 1 before the first
    // line.
    s.L = text ? 66 : 62;
    // The lines come as the journal is read: a change of date ends the day before.
    bool any = false;
    std::string date;
    engine::walkJournalBook(dia, his, [&](const std::string& lineDate, const engine::JournalBookLine& e) {
        // The first line of the journal, or any line whose date differs, closes the previous day
        // and starts a new day total.
        if (!any || lineDate != date) {
            if (any)
                afterDay();
            any = true;
            date = lineDate;
            // The walk gives dates as "yyyymmdd" text. fromDtos reads that form for the day
            // total's "dd/mm/yyyy".
            s.dayDate = base::Date::fromDtos(date).dtoc();
            s.dayD = s.dayC = Money();
            // Graphic short-header runs skip this check at a change of date. The check made before
            // each line still opens a page when one is due.
            if (text || s.full)
                header(false);
        }
        header(false);
        JournalLine l;
        // Characters 6-7 of "yyyymmdd" are the day and characters 4-5 are the month.
        l.day = QString::fromLatin1(date.substr(6, 2));
        l.month = QString::fromLatin1(date.substr(4, 2));
        l.contas = base::transform(e.contas, u"@R 99999-9");
        l.codcta = registers::MASCARA(e.codcta, mask, pla);
        l.contra = base::transform(e.contra, u"@R 99999-9");
        l.lancam = e.lancam;
        l.histor = e.histor;
        l.histText = e.histText;
        l.comp1 = e.comp1;
        l.comp2 = e.comp2;
        l.debit = e.debit;
        l.credit = e.credit;
        road.line(l);
        // The totals grow after the line is laid, so a carry-out written by afterLine already
        // includes this line's amounts.
        s.dayD += l.debit;
        s.dayC += l.credit;
        s.monthD += l.debit;
        s.monthC += l.credit;
        afterLine();
    });
    // An empty month prints only emptyMonth's own page, with its zero month total, and no day
    // total.
    if (!any) {
        road.emptyMonth();
        return;
    }
    // The walk ends without a date change, so the last day still needs its total before the month
    // total.
    afterDay();
    road.monthTotal();
}

// Stores the page that follows the last printed one into the next month's
// counter (DIAPAGFN after December), under the record lock.
void writeCounter(xbase::Table& con, const RunState& s)
{
    core::ScreenNotices notices;
    // Each header increments P after printing it, so P here is already the page after the last one
    // printed.
    engine::setNextJournalPage(con, s.mm.toInt(), s.P, notices);
}

void textRun(core::ReportJob& report, RunState& s, xbase::Table& dia, xbase::Table& his, xbase::Table& pla,
             xbase::Table& con)
{
    TDosPrn prn;
    // If the text file cannot be opened, the run stops before any page and the counter is left
    // untouched.
    if (!prn.New(journalTextPort())) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    TextRoad road(s, report, prn);
    produce(road, s, true, dia, his, pla);
    const bool ok = prn.End();
    // If the file cannot be completed, it is removed and writeCounter is skipped, so the control
    // record keeps its earlier page counters.
    if (!ok) {
        core::ENDPREV();
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    // The counter is written before the preview, so it reflects the produced pages whether or not
    // they are printed from the preview.
    writeCounter(con, s);
    core::ENDPREV();
    TXTPREVIEW(prn.fileName(), s.full ? QStringLiteral("Diario Geral") : kTitle, true, {}, report.printerName, &prn);
}

void graphicRun(core::ReportJob& report, RunState& s, xbase::Table& dia, xbase::Table& his, xbase::Table& pla,
                xbase::Table& con)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    // Printers above 300 dpi get a base font size of 35, and others 18. GraphicRoad derives all
    // three of its fonts from this size.
    const int n = report.dpi > 300 ? 35 : 18;
    GraphicRoad road(s, report, job, n);
    produce(road, s, false, dia, his, pla);
    writeCounter(con, s);
    core::ENDPREV();
    job.end();
}

// The start page and header choice; false when cancelled.
bool askOptions(int& P, bool& full)
{
    kit::Dialog dlg(QStringLiteral("Listagem do Diário Geral"), 250, 130);
    dlg.say(12, 10, QStringLiteral("Pagina Inicial do Diario"));
    // The start page is edited as up to five digits, directly in RunState::P.
    dlg.get(10, 150, kit::bind(P, 5), QStringLiteral("99999"), 50, 14);
    dlg.say(40, 10, QStringLiteral("Cabeçalho Completo"));
    kit::Radio& radio = dlg.radio(38, 150, {QStringLiteral("Não"), QStringLiteral("Sim")}, 0, 60, 30);
    dlg.okButton(95, 60);
    dlg.cancelButton(95, 140);
    const bool ok = dlg.exec() == kit::IdOk;
    // full is set even when the dialog is cancelled. RDIARIO1 then returns false without using it.
    full = radio.current() == 1;
    return ok;
}

} // namespace

QString journalTextPort()
{
    // Turning backslashes into slashes lets QFileInfo find the last separator on every platform,
    // so only the bare file name is returned.
    return QFileInfo(core::VVIDEO_NAME(QTime::currentTime()).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

void RDIARIO1()
{
    const engine::Session session = core::App::get().session();
    RunState s;
    core::TablePtr pla, his, dia, con, emp;
    ReportRoutine routine;
    routine.title = kTitle;
    routine.askPeriod = [] { return bookkeeping::SPMESANO(u"R"); };
    routine.prepare = [&](ReportPlan& plan) {
        const engine::Period& period = *plan.period;
        s.mm = period.mm();
        s.yy = period.yy();
        const std::string mm = s.mm.toStdString(), yy = s.yy.toStdString();
        // A month that fails the readiness check or the index rebuild stops the run before any
        // table is opened.
        if (!monthReady(mm, yy))
            return false;
        const core::TableDef diarDef = core::DIAR(mm, yy);
        if (!rebuildJournalIndex(period))
            return false;
        // Every table is closed first, so the opens below start from a clean set of work areas.
        core::CLOSEALL();

        // Each table is opened only if the one before it opened. A failure anywhere in the chain
        // ends in a single in-use refusal.
        pla = core::USE(core::PLANO(), false);
        his = pla ? core::USE(core::HISTOR(), false) : nullptr;
        dia = his ? core::USE(diarDef, false) : nullptr;
        con = dia ? core::USE(core::CONTROLE(), false) : nullptr;
        emp = con ? core::USE(core::SEMPRE09(), false) : nullptr;
        if (!emp) {
            refuseInUse();
            return false;
        }
        readCompanyCopy(*emp, session, s.company);
        s.mask = core::readAccountMask(*con);
        // The start page offered in the dialog is the control record's counter for this month.
        s.P = int(engine::journalPage(*con, s.mm.toInt()));

        if (!askOptions(s.P, s.full)) {
            kit::toneCancel();
            return false;
        }
        // The month totals start at zero, so the first page prints no carried-in line.
        s.monthD = s.monthC = Money();
        return true;
    };
    // The road lambdas dereference the tables opened by prepare, so they rely on prepare having
    // returned true.
    routine.textRoad = [&](core::ReportJob& report) { textRun(report, s, *dia, *his, *pla, *con); };
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRun(report, s, *dia, *his, *pla, *con); };
    runReport(session, routine);
}

} // namespace pemk::reports
