#include "engine/ledger.h"

#include "base/codepage.h"
#include "base/text.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// A stored code compared with the final account as the report always has: only the final
// account's length counts, so a longer code under it is not above it.
bool above(const QString& code, const QString& last) { return code.left(last.size()) > last; }

} // namespace

Ledger walkLedger(xbase::Table& dia, xbase::Table& pla, xbase::Table& his, const QString& mm,
                  const LedgerSelection& sel)
{
    Ledger out;
    const JournalRecord jr(dia);
    const ChartRecord pr(pla);
    const HistorRecord hr(his);
    const int month = mm.toInt();
    his.setOrder("histori1");
    pla.setOrder("plano3");
    dia.setOrder("diario2");
    const auto code = [&] { return base::rtrim(jr.text(Journal::CODCTA)); };
    const auto dayMatches = [&] {
        return sel.day == 0 || QString::fromStdString(jr.dtos(Journal::DATADI).substr(6, 2)).toInt() == sel.day;
    };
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
        if (pla.seek(rawCode) && base::rtrim(pr.text(Chart::P_CODCTA)) == a.code) {
            a.name = pr.text(Chart::P_NOME);
            a.opening = pr.balance(month, Balance::SI);
        }
        Money balance = a.opening;
        while (!dia.eof() && jr.raw(Journal::CODCTA) == rawCode && jr.raw(Journal::CONTAS) == rawContas
               && !above(code(), sel.last)) {
            if (!dayMatches()) {
                dia.skip();
                continue;
            }
            LedgerLine l;
            const QString comp = jr.text(Journal::COMPLE);
            l.histor = jr.text(Journal::HISTOR);
            if (!l.histor.trimmed().isEmpty() && l.histor.trimmed().toInt() != 0) {
                const QString text = his.seek(jr.raw(Journal::HISTOR)) ? hr.text(Histor::H_DESCRI) : QString();
                l.first = text.left(20);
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
            a.lines.push_back(std::move(l));
            dia.skip();
        }
        a.moreFollow = !dia.eof();
        out.accounts.push_back(std::move(a));
    }
    return out;
}

} // namespace pemk::engine
