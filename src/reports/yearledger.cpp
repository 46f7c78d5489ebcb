/*
 * Prints the year's analytic ledger month by month in one graphic job. RRAZAOANUAL's prepare step
 * asks for the year, an optional account and the start page, and its graphic road runs yearRoad.
 * For each of the twelve months, yearRoad calls monthAccounts, which closes every table, opens
 * that month's control, chart, history and journal, and walks the journal into accounts. Months
 * marked Laid go to YearLedger::month, which shares one page counter, row cursor and line count
 * across the whole year. The job is closed only if some line or account total was printed.
 */
#include "reports/yearledger.h"

#include "base/money.h"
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
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/accountcode.h"
#include "registers/chartrules.h"
#include "reports/ledger.h"
#include "reports/reportrun.h"
#include "xbase/table.h"

namespace pemk::reports {

namespace {

using base::Money;

// Every amount column (debit at 86, credit at 102, balance at 118) is formatted with this one
// picture, so the columns line up.
QString amount(Money m) { return base::transform(m, u"@E 99,999,999.99"); }

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

// Lays the months out on the pages of one job.
class YearLedger {
public:
    // page_ starts at the page number the user typed. The single Courier New font is built once
    // here and used for every say().
    YearLedger(kit::Printer& job, int n, QString firm, int firstPage) : job_(job), firm_(std::move(firm)), page_(firstPage)
    {
        courier_ = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    }

    // True once any journal line or account total has been laid out; yearRoad uses it to choose
    // between ending the job and showing the "nothing to print" message.
    bool printed() const { return printed_; }

    // Each month starts on a fresh page. The grand totals add each account's own debits and
    // credits as the walk gave them. count_ is never reset, so the "Quantidade Total" of a month
    // counts every line laid out since the start of the job.
    void month(const QString& period, const std::vector<engine::LedgerAccount>& accounts, xbase::Table& pla,
               const engine::Mask& mask)
    {
        period_ = period;
        header();
        Money totalD, totalC;
        for (const engine::LedgerAccount& a : accounts) {
            account(a, pla, mask);
            totalD += a.debits;
            totalC += a.credits;
        }
        say(L_, 1, QStringLiteral("*** Total Geral ") + QString(111, QLatin1Char('=')));
        ++L_;
        say(L_, 1, QStringLiteral("*** Quantidade Total:") + base::transform(double(count_), u"@E 999,999"));
        say(L_, 86, amount(totalD));
        say(L_, 102, amount(totalC));
    }

private:
    void say(int row, int col, const QString& text) { job_.charSay(row, col, text, courier_); }

    // startLedgerPage gets true only for the job's first page and returns the row where lines
    // continue. The page number is zero-padded to three digits (page 7 prints "007"); above 999 it
    // prints "***".
    void header()
    {
        L_ = startLedgerPage(job_, courier_, !started_, firm_, period_,
                             page_ > 999 ? QStringLiteral("***") : base::strZero(page_, 3));
        started_ = true;
        ++page_;
    }

    // The account's heading line; `first`: the trimmed code followed by "/".
    void accountHeader(const engine::LedgerAccount& a, bool first, Money balance, xbase::Table& pla,
                       const engine::Mask& mask)
    {
        // The masked code comes first, then the reduced code through the "@R 99999-9" picture,
        // then the name. The L_ += 2 below leaves one blank row before the lines.
        QString masked = registers::MASCARA(a.code, mask, pla);
        masked = first ? masked.trimmed() + QLatin1Char('/') : masked;
        say(L_, 1, QStringLiteral(">> Conta ") + masked + base::transform(a.reduced, u"@R 99999-9") + QLatin1Char(' ')
                       + a.name);
        say(L_, 98, QStringLiteral("Saldo Anterior:") + base::transform(balance, u"@E 9999,999,999.99"));
        L_ += 2;
    }

    // Writes a label followed by debit, credit and balance in the same columns as the detail
    // lines.
    void sums(const QString& label, Money d, Money c, Money balance)
    {
        say(L_, 1, label);
        say(L_, 86, amount(d));
        say(L_, 102, amount(c));
        say(L_, 118, amount(balance));
    }

    // The row check comes before each line, so a line with both continuation rows can start at row
    // 60 and reach row 63. At a break, the running sums so far and the balance carry into the new
    // page's heading as "Saldo Anterior"; sumD and sumC are not reset.
    void account(const engine::LedgerAccount& a, xbase::Table& pla, const engine::Mask& mask)
    {
        accountHeader(a, true, a.opening, pla, mask);
        Money sumD, sumC, balance = a.opening;
        for (const engine::LedgerLine& l : a.lines) {
            if (L_ > 60) {
                sums(QString(63, QLatin1Char('-')) + QStringLiteral(" Somatorio de D/C"), sumD, sumC, balance);
                header();
                accountHeader(a, true, balance, pla, mask);
            }
            sumD += l.debit;
            sumC += l.credit;
            balance = l.balance;
            ++count_;
            printed_ = true;
            // l.date is read by position: characters 7–8, then "/", then characters 5–6. For
            // example, "20240315" prints as "15/03".
            say(L_, 3, QString::fromStdString(l.date.substr(6, 2) + "/" + l.date.substr(4, 2)));
            say(L_, 9, base::transform(l.contra, u"@R 99999-9"));
            say(L_, 17, base::transform(l.lancam, u"999999"));
            say(L_, 24, base::transform(l.histor, u"999"));
            say(L_, 28, base::padRight(l.first.toUpper(), 20));
            say(L_, 49, l.second.toUpper());
            // A zero debit or credit leaves its column blank, but the balance is always printed.
            if (!l.debit.isZero())
                say(L_, 86, amount(l.debit));
            if (!l.credit.isZero())
                say(L_, 102, amount(l.credit));
            say(L_, 118, amount(l.balance));
            ++L_;
            // The second continuation row is printed only when the first one is not blank.
            if (!l.cont1.trimmed().isEmpty()) {
                say(L_, 49, l.cont1.toUpper());
                ++L_;
                if (!l.cont2.trimmed().isEmpty()) {
                    say(L_, 49, l.cont2.toUpper());
                    ++L_;
                }
            }
        }
        // A page that overflows after the last line gets a heading with first=false, so the code
        // is neither trimmed nor followed by "/". The account total uses the walk's a.debits and
        // a.credits. The balance is the last line's balance, or the opening balance when the
        // account has no lines.
        if (L_ > 60) {
            header();
            accountHeader(a, false, balance, pla, mask);
        }
        sums(QString(63, QLatin1Char('-')) + QStringLiteral(" Total para Conta"), a.debits, a.credits, balance);
        printed_ = true;
        ++L_;
        // An extra blank row separates this account from the next one when more accounts follow.
        if (a.moreFollow)
            ++L_;
    }

    kit::Printer& job_;
    kit::PrinterFont courier_;
    QString firm_;
    QString period_;
    int page_;
    // L_ is the next row to write on the current page; page_ is the number the next header prints.
    int L_ = 0;
    long count_ = 0;
    bool started_ = false;
    bool printed_ = false;
};

struct Selection {
    // Two spaces, so the two-character year field opens blank.
    QString year = QStringLiteral("  ");
    QString account;
    int page = 0;
};

// Returns true only on OK. The year field is checked with VALIDCTAANO. The account is trimmed even
// on cancel; an empty account means every account.
bool askSelection(Selection& sel)
{
    kit::Dialog dlg(QStringLiteral("Seleção de Contas"), 319, 134);
    dlg.group(4, 6, 307, 90);
    dlg.say(18, 14, QStringLiteral("Ano:"));
    kit::Get& year = dlg.get(16, 100, kit::bind(sel.year, 2), QStringLiteral("99"), 30, 14);
    year.valid = [&] { return VALIDCTAANO(year.value().toString()); };
    dlg.say(40, 14, QStringLiteral("Conta:"));
    dlg.get(38, 100, kit::bind(sel.account, 15), QString(15, QLatin1Char('9')), 150, 14);
    dlg.say(62, 14, QStringLiteral("Pagina:"));
    dlg.get(60, 100, kit::bind(sel.page, 5), QStringLiteral("99999"), 50, 14);
    dlg.okButton(102, 80);
    dlg.cancelButton(102, 170);
    const bool ok = dlg.exec() == kit::IdOk;
    sel.account = base::rtrim(sel.account).trimmed();
    return ok;
}

struct Tables {
    // Opened in the order con, pla, his, dia, each only when the one before succeeded; a null dia
    // therefore means one of the four could not be opened.
    core::TablePtr con, pla, his, dia;
    engine::Mask mask;  // the account mask of `con`
};

// Skipped: the month is passed over. Laid: its accounts are ready. Refused: the whole year stops.
enum class MonthResult { Skipped, Laid, Refused };

// One month of the year: checks, opens and the walk of its journal.
MonthResult monthAccounts(const engine::Session& session, const QString& mm, const QString& yy, const Selection& sel,
                          Tables& t, std::vector<engine::LedgerAccount>& accounts)
{
    // Closing everything and resetting t releases the previous month's tables before this month's
    // are opened.
    core::CLOSEALL();
    t = Tables{};
    // The last month looked at.
    bookkeeping::setPeriod(mm, yy);
    const std::string m = mm.toStdString(), y = yy.toStdString();
    const std::optional<engine::Period> period = engine::Period::fromText(mm, yy);
    // An unparsable month or year, or a missing entry file or journal, only skips the month. A
    // failed index rebuild after this point refuses the run.
    if (!period || !xbase::Table::exists(core::tablePath(core::LOTE(m, y))) || !xbase::Table::exists(core::tablePath(core::DIAR(m, y))))
        return MonthResult::Skipped;
    const core::TableDef diarDef = core::DIAR(m, y);
    if (!rebuildJournalIndex(*period))
        return MonthResult::Refused;
    // The archive of a closed year is packed and tagged with none of our tables open.
    const bool archived = engine::tableExists(session, core::PLANOyy(y));
    if (archived)
        core::CLOSEALL();
    const engine::ReportChart books = engine::chartFor(session, *period);
    if (archived) {
        core::CLOSEALL();
        const bool indexed = core::CRIACDXLOT(*period);
        core::CLOSEALL();
        if (!indexed)
            return MonthResult::Refused;
    }
    if (!tablesPresent({books.control, books.chart, core::HISTOR()}))
        return MonthResult::Refused;
    t.con = core::USE(books.control, false);
    t.pla = t.con ? core::USE(books.chart, books.closedYear) : nullptr;
    t.his = t.pla ? core::USE(core::HISTOR(), false) : nullptr;
    t.dia = t.his ? core::USE(diarDef, false) : nullptr;
    if (!t.dia) {
        refuseInUse();
        return MonthResult::Refused;
    }
    t.mask = core::readAccountMask(*t.con);
    t.dia->goTop();
    // A journal with no records is skipped, not refused.
    if (t.dia->eof())
        return MonthResult::Skipped;
    // One account: its own lines only; otherwise every line from the first.
    t.dia->setOrder("diario2");
    t.pla->setOrder("plano3");
    t.his->setOrder("histori1");
    engine::LedgerSelection ls;
    if (sel.account.isEmpty()) {
        t.dia->goTop();
        ls.first = base::rtrim(core::fieldText(*t.dia, engine::fieldName(engine::Journal::CODCTA)));
        t.dia->goBottom();
        ls.last = base::rtrim(core::fieldText(*t.dia, engine::fieldName(engine::Journal::CODCTA)));
    } else {
        ls.first = ls.last = sel.account;
    }
    accounts = engine::walkLedger(*t.dia, *t.pla, *t.his, mm, ls).accounts;
    // Only the exact account code is kept from what the walk returned for the range.
    if (!sel.account.isEmpty())
        std::erase_if(accounts, [&](const engine::LedgerAccount& a) { return a.code != sel.account; });
    return MonthResult::Laid;
}

} // namespace

bool VALIDCTAANO(const QString& year)
{
    core::CLOSEALL();
    const QString yy = year.trimmed();
    // Only a two-digit year looks for the archive control table; anything else, or an archive that
    // does not exist, falls back to CONTROLE. For example, "23" uses CONTROyy("23") when that file
    // exists.
    const bool digits = yy.size() == 2 && yy[0].isDigit() && yy[1].isDigit();
    const core::TableDef conArchive = core::CONTROyy(digits ? yy.toStdString() : std::string("00"));
    const core::TableDef conDef = digits && exists(conArchive) ? conArchive : core::CONTROLE();
    if (!tablesPresent({conDef}))
        return false;
    core::TablePtr con = core::USE(conDef, false);
    if (!con) {
        refuseInUse();
        return false;
    }
    return true;
}

namespace {

// The twelve months of the year chosen, each laid out after the one before; a month
// refused stops the run with nothing shown.
void yearRoad(core::ReportJob& report, const Selection& sel)
{
    kit::Printer job(report.title);
    // If the graphic job cannot start, the tables are closed and nothing is laid out.
    if (!startGraphicJob(report, job)) {
        core::CLOSEALL();
        return;
    }
    // The font size passed to YearLedger is 35 above 300 dpi and 18 otherwise.
    const int n = report.dpi > 300 ? 35 : 18;
    YearLedger ledger(job, n, report.session.name, sel.page);
    const QString yy = sel.year.trimmed();
    for (int m = 1; m <= 12; ++m) {
        const QString mm = base::strZero(m, 2);
        Tables t;
        std::vector<engine::LedgerAccount> accounts;
        const MonthResult r = monthAccounts(report.session, mm, yy, sel, t, accounts);
        if (r == MonthResult::Refused) {
            core::ENDPREV();
            return;  // nothing of the months laid out is shown
        }
        if (r == MonthResult::Laid)
            ledger.month(mm + QLatin1Char('/') + yy, accounts, *t.pla, t.mask);
    }
    core::ENDPREV();
    // When no month laid out anything, the job is never ended; a message is shown instead.
    if (ledger.printed()) {
        job.end();
    } else {
        kit::MsgInfo(QStringLiteral("Não Existem informações para imprimir..."), QStringLiteral("Atenção"));
    }
    core::CLOSEALL();
}

} // namespace

void RRAZAOANUAL()
{
    const engine::Session session = core::App::get().session();
    Selection sel;
    ReportRoutine routine;
    routine.title = QStringLiteral("Razão Analitico Anual");
    routine.prepare = [&sel](ReportPlan&) {
        if (askSelection(sel))
            return true;
        // A cancelled selection sounds the cancel tone, and returning false stops the report.
        kit::toneCancel();
        return false;
    };
    // One road: the yearly ledger prints graphically whatever the printer.
    routine.graphicRoad = [&sel](core::ReportJob& report) { yearRoad(report, sel); };
    runReport(session, routine);
}

} // namespace pemk::reports
