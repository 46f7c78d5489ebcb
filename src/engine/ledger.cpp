/*
 * Walks the journal in diario2 order from the selection's first account up to its last. Each run
 * of lines with the same stored code and reduced code forms one account. The account's name and
 * opening balance come from the chart record with the same code, when there is one. The sink is
 * called in order: account() once, then line() for each line with its running balance, then
 * accountEnd() with the account's totals. The second overload collects these calls into the
 * returned Ledger.
 */
#include "engine/ledger.h"

#include "base/codepage.h"
#include "base/text.h"
#include "engine/records.h"
#include "engine/standardtexts.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// A stored code compared with the final account as the report always has: only the final
// account's length counts, so a longer code under it is not above it.
bool above(const QString& code, const QString& last) { return code.left(last.size()) > last; }

} // namespace

Ledger walkLedger(xbase::Table& dia, xbase::Table& pla, xbase::Table& his, const QString& mm,
                  const LedgerSelection& sel, LedgerSink& sink)
{
    Ledger out;
    const JournalRecord jr(dia);
    const ChartRecord pr(pla);
    const int month = mm.toInt();
    const StandardTexts texts(his);
    pla.setOrder("plano3");
    dia.setOrder("diario2");
    const auto pass = dia.readPass();
    const auto chartPass = pla.readPass();  // one look-up per account
    // Trailing blanks are removed so that codes compare equal to the selection's codes.
    const auto code = [&] { return base::rtrim(jr.text(Journal::CODCTA)); };
    const auto dayMatches = [&] {
        // A day of 0 selects every day. Otherwise it is compared with the day digits of the
        // "yyyymmdd" date.
        return sel.day == 0 || QString::fromStdString(jr.dtos(Journal::DATADI).substr(6, 2)).toInt() == sel.day;
    };
    // The key is padded to 15 characters and converted to cp1252 so that it matches the stored
    // key.
    const QString key = base::padRight(sel.first, 15);
    if (!dia.seek(base::toCp1252(key)) || code() != sel.first)
        dia.goBottom(), dia.skip();  // no line of that account: nothing is listed
    while (!dia.eof() && !above(code(), sel.last)) {
        if (!dayMatches()) {
            dia.skip();
            continue;
        }
        LedgerAccount a;
        a.code = code();
        const std::string rawCode = jr.raw(Journal::CODCTA);
        const std::string rawContas = jr.raw(Journal::CONTAS);
        a.reduced = jr.text(Journal::CONTAS);
        // When the chart has no record with this code, the name stays empty and the opening
        // balance stays zero.
        if (pla.seek(rawCode) && base::rtrim(pr.text(Chart::P_CODCTA)) == a.code) {
            a.name = pr.text(Chart::P_NOME);
            a.opening = pr.balance(month, Balance::SI);
        }
        // Example: an opening balance of 100 followed by a line with debit 50 and credit 20 gives
        // a running balance of 130.
        Money balance = a.opening;
        sink.account(a);
        // The account ends when either the raw code or the reduced code changes, or when the code
        // passes the last account.
        while (!dia.eof() && jr.raw(Journal::CODCTA) == rawCode && jr.raw(Journal::CONTAS) == rawContas
               && !above(code(), sel.last)) {
            if (!dayMatches()) {
                dia.skip();
                continue;
            }
            LedgerLine l;
            const QString comp = jr.text(Journal::COMPLE);
            l.histor = jr.text(Journal::HISTOR);
            // A nonzero history code puts its standard text first and splits the complement
            // 30/38/25. Without one, the complement alone fills the four fields, split
            // 20/10/18/45.
            if (!l.histor.trimmed().isEmpty() && l.histor.trimmed().toInt() != 0) {
                const QString* text = texts.find(jr.raw(Journal::HISTOR));
                l.first = text ? text->left(20) : QString();
                l.second = comp.mid(0, 30);
                l.cont1 = comp.mid(30, 38);
                l.cont2 = comp.mid(68, 25);
            } else {
                l.first = comp.mid(0, 20);
                l.second = comp.mid(20, 10);
                l.cont1 = comp.mid(30, 18);
                l.cont2 = comp.mid(48, 45);
            }
            l.debit = jr.money(Journal::VALORD);
            l.credit = jr.money(Journal::VALORC);
            balance = balance + l.debit - l.credit;
            l.balance = balance;
            a.debits += l.debit;
            a.credits += l.credit;
            out.debits += l.debit;
            out.credits += l.credit;
            ++out.count;
            l.date = jr.dtos(Journal::DATADI);
            l.contra = jr.text(Journal::CONTRA);
            l.lancam = jr.text(Journal::LANCAM);
            sink.line(a, l);
            dia.skip();
        }
        // This is true whenever the journal has lines left after this account, including lines
        // past the last selected account.
        a.moreFollow = !dia.eof();
        sink.accountEnd(a);
    }
    return out;
}

Ledger walkLedger(xbase::Table& dia, xbase::Table& pla, xbase::Table& his, const QString& mm,
                  const LedgerSelection& sel)
{
    // account() stores a copy before any totals exist, so accountEnd copies the final totals and
    // moreFollow onto that stored copy.
    struct Gather final : LedgerSink {
        std::vector<LedgerAccount> accounts;
        void account(const LedgerAccount& a) override { accounts.push_back(a); }
        void line(const LedgerAccount&, const LedgerLine& l) override { accounts.back().lines.push_back(l); }
        void accountEnd(const LedgerAccount& a) override
        {
            LedgerAccount& g = accounts.back();
            g.debits = a.debits;
            g.credits = a.credits;
            g.moreFollow = a.moreFollow;
        }
    } gather;
    Ledger out = walkLedger(dia, pla, his, mm, sel, gather);
    out.accounts = std::move(gather.accounts);
    return out;
}

} // namespace pemk::engine
