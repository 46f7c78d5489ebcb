/*
 * Prints one account's analytic ledger for a date range with the kit's printer in preview mode.
 * printAccountLedger opens the report job, builds the printer and reads the standard texts once.
 * It then walks the account's entry rows, letting Pages start a new page with its heading whenever
 * the line count passes 57. Pages shares its public line counter and firstOfPage flag with the
 * loop, which writes the row columns and the totals through Pages::say. installAccountLedgerPrint
 * hands the function to the registers side.
 */
#include "reports/accountledger.h"

#include "base/codepage.h"
#include "base/picture.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/standardtexts.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "registers/accountcode.h"
#include "registers/accountentries.h"
#include "registers/chartrules.h"
#include "xbase/table.h"

#include <optional>

namespace pemk::reports {

namespace {

const QString kTitle = QStringLiteral("Razão Analitico Lançamento");

QString reduced(const QString& code) { return base::transform(code, u"@R 99999-9"); }
QString amount(const base::Money& m) { return base::transform(m, u"@E 99,999,999.99"); }
QString balance(const base::Money& m) { return base::transform(m, u"@E 999,999,999.99"); }

// Page state for one listing. The loop reads and advances line, and clears firstOfPage after
// printing the carried-over balance.
class Pages {
public:
    Pages(kit::Printer& job, int n, QString firm, const engine::AccountEntries& e, const engine::Mask& mask,
          const base::Date& from, const base::Date& to)
        : job_(job), firm_(std::move(firm)), e_(e), mask_(mask), from_(from), to_(to)
    {
        courier_ = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    }
    void say(int col, const QString& text) { job_.charSay(line, col, text, courier_); }
    // The page heading, when the line has passed 57.
    void header()
    {
        // line starts at 62, so the first call always opens page 1. Later calls open a page only
        // once the loop has pushed line past 57.
        if (line <= 57)
            return;
        // No page is open before the first heading, so endPage is skipped for page 1.
        if (page_ > 0)
            job_.endPage();
        job_.startPage();
        ++page_;
        firstOfPage = true;
        const QString rule(140, QLatin1Char('_'));
        line = 1;
        say(1, firm_);
        say(122, QStringLiteral("Pag:"));
        // The page number is right-justified to three digits with zeros, so page 7 prints as
        // "007".
        say(126, QString::number(page_).rightJustified(3, QLatin1Char('0')));
        line = 2;
        say(1, QStringLiteral("RAZAO ANALITICO - Periodo de:") + from_.dtoc() + QStringLiteral(" a ") + to_.dtoc());
        say(1, rule);
        line = 3;
        say(1, QStringLiteral("DATA  DEBITO  CREDITO  COD HISTORICO              COMPLEMENTO                       "
                              "VALOR DEBITO   VALOR CREDITO         SALDO LANCTO"));
        say(1, rule);
        line = 4;
        say(1, QStringLiteral(">> Conta:") + registers::MASCARA(e_.codcta, mask_).trimmed() +
                   QLatin1Char('/') + reduced(e_.code) + QLatin1Char(' ') + e_.name);
        // Row 5 stays blank and the entry rows start at row 6.
        line = 6;
    }

    int line = 62;
    bool firstOfPage = false;

private:
    kit::Printer& job_;
    QString firm_;
    const engine::AccountEntries& e_;
    const engine::Mask& mask_;
    base::Date from_, to_;
    kit::PrinterFont courier_;
    int page_ = 0;
};

// The first 20 characters of a standard text's description ("" when unknown).
QString historText(const engine::StandardTexts* texts, const QString& code)
{
    if (!texts || code.trimmed().isEmpty())
        return {};
    // Codes are looked up in their CP1252 form, and a hit is cut to 20 characters.
    const QString* text = texts->find(base::toCp1252(code));
    return text ? text->left(20) : QString();
}

} // namespace

void printAccountLedger(const engine::Session& session, const engine::AccountEntries& e, const engine::Mask& mask,
                        const base::Date& from, const base::Date& to)
{
    // Printed from the account's view, whose tables stay open: the frame's closing of
    // every table does not fit, so the run keeps its own order on the job's values.
    std::optional<core::ReportJob> report = core::FUNCIMP(session, kTitle);
    if (!report)
        return;
    // GERAPREV is paired with ENDPREV on every later exit: the missing-device return and the
    // normal end.
    core::GERAPREV();
    kit::Printer job(kTitle);
    job.setDeviceName(report->printerName);
    if (!job.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady, QStringLiteral("Atenção"));
        return;
    }
    job.setPreview(true);
    core::setOutput(*report, job);
    core::RESOLUCAO_IMPRESSORA(*report);
    // The Pages font size is chosen from the resolution: 35 above 300 dpi, otherwise 18.
    const int n = report->dpi > 300 ? 35 : 18;
    core::TablePtr his = core::USE(core::HISTOR(), false);
    // Read once for the whole listing.
    std::optional<engine::StandardTexts> texts;
    if (his)
        texts.emplace(*his);

    Pages p(job, n, session.name, e, mask, from, to);
    const QString own = e.code.trimmed();
    base::Money debits, credits;
    for (const engine::AccountEntryRow& r : e.rows) {
        bool ok = false;
        const base::Date d = base::Date::ctod(r.date, &ok);
        // Rows with an unparsable or null date are skipped, as are rows outside from..to. Both
        // ends are included.
        if (!ok || d.isNull() || d < from || to < d)
            continue;
        // A side counts only when the account's own trimmed code is non-empty and equals that
        // side's code. Only counted sides feed the "Saldo Anterior" correction and the totals.
        const bool onDebit = !own.isEmpty() && r.debit.trimmed() == own;
        const bool onCredit = !own.isEmpty() && r.credit.trimmed() == own;
        p.header();
        if (p.firstOfPage) {
            // The row's balance already includes the row, so its own movements are backed out. For
            // example, a balance of 150 after a 50 debit to this account gives 100. When the
            // account is on both sides, both corrections apply.
            base::Money before = r.balance;
            if (onDebit)
                before -= r.debitAmount;
            if (onCredit)
                before += r.creditAmount;
            p.say(90, QStringLiteral("Saldo Anterior:"));
            p.say(113, balance(before));
            ++p.line;
            p.firstOfPage = false;
        }
        // Padding to 100 characters means the slices 0–30, 30–68 and 68–100 always exist. The
        // second and third slices print on extra lines only when they are not blank.
        const QString comple = r.comple.leftJustified(100, QLatin1Char(' '));
        p.say(1, r.date.left(5));
        p.say(7, reduced(r.debit));
        p.say(18, reduced(r.credit));
        p.say(26, r.histor.toUpper());
        p.say(30, historText(texts ? &*texts : nullptr, r.histor).toUpper());
        p.say(51, comple.mid(0, 30).toUpper());
        if (r.debitAmount.cents() != 0)
            p.say(84, amount(r.debitAmount));
        if (r.creditAmount.cents() != 0)
            p.say(100, amount(r.creditAmount));
        p.say(113, balance(r.balance));
        p.say(128, r.lancam);
        if (!comple.mid(30, 38).trimmed().isEmpty()) {
            ++p.line;
            p.say(51, comple.mid(30, 38).toUpper());
            if (!comple.mid(68, 32).trimmed().isEmpty()) {
                ++p.line;
                p.say(51, comple.mid(68, 32).toUpper());
            }
        }
        ++p.line;
        if (onDebit)
            debits += r.debitAmount;
        if (onCredit)
            credits += r.creditAmount;
    }
    // The heading check runs again so the total line does not fall past the page limit.
    p.header();
    p.say(1, QStringLiteral("--------------------------------------------------------------- Total para Conta"));
    p.say(84, amount(debits));
    p.say(100, amount(credits));
    ++p.line;
    p.say(1, QStringLiteral(" * Atenção os Valores Lançados em partida dobrado seu valores não fazem parte das somas "
                            "obtidas"));
    // Releases the history table opened for the standard texts before the preview is closed.
    his.reset();
    core::ENDPREV();
    job.end();
}

void installAccountLedgerPrint() { registers::setAccountLedgerPrint(printAccountLedger); }

} // namespace pemk::reports
