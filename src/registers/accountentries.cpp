/*
 * Lists every entry of the working year that names the chart's current account and prints its
 * ledger through a hook installed at start-up. CONSUPLA1LAN has engine::accountEntries build the
 * rows, with each phase shown in a wait dialog. It then resets the program's working period and
 * puts the chart back on its record. When the outcome is Listed, it formats the rows into a
 * browse. The print button hands the same entries to RAZAO_LANCAMENTO, which asks for a range of
 * dates and calls the hook only when one is installed.
 */
#include "registers/accountentries.h"

#include "base/picture.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "kit/backend.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/periodfinder.h"
#include "xbase/table.h"

#include <optional>

namespace pemk::registers {

namespace {

// Function-local static: empty until setAccountLedgerPrint installs the printer, then kept for the
// rest of the program.
AccountLedgerPrint& hook()
{
    static AccountLedgerPrint fn;
    return fn;
}

QString amount(const base::Money& m) { return base::transform(m, u"@E 999,999,999.99"); }

// The run's phase in the non-modal wait dialog, its text line in the dialog's text.
class WaitProgress : public engine::Progress {
public:
    // The wait dialog is built before body runs and destroyed when it returns, so it shows for
    // exactly one phase.
    void phase(const QString& title, const QString& text, const std::function<void()>& body) override
    {
        kit::WaitDialogLook look;
        look.title = title;
        look.text = text;
        look.bitmap = QStringLiteral("RES_AGUARDE");
        look.framed = true;
        look.group = QStringLiteral("Aguarde Processando...");
        look.textFont = QStringLiteral("Lucida Console");
        kit::WaitDialog wait(look);
        body();
    }
    // Totals and positions are dropped; only the text line is forwarded to the wait dialog.
    void setTotal(int) override {}
    void setPosition(int) override {}
    void setText(const QString& text) override { kit::backend().setWaitText(text); }
};

} // namespace

void setAccountLedgerPrint(AccountLedgerPrint fn) { hook() = std::move(fn); }
const AccountLedgerPrint& accountLedgerPrint() { return hook(); }

void CONSUPLA1LAN(const engine::Session& session, xbase::Table& pla, const engine::Mask& mask)
{
    const uint32_t recno = pla.recNo();
    const WorkingPeriod found = IDENTIFICA_MES_ANO(session, u"G");
    WaitProgress progress;
    core::ScreenNotices notices;
    engine::AccountEntries entries;
    // Only the found year goes to the engine; the found month is used only when no month was
    // looked at.
    const auto outcome = engine::accountEntries(session, found.TANO, recno, progress, notices, entries);
    // The working year and the last month looked at stay the program's working period.
    core::setWorkingPeriod(entries.lastMonth.isEmpty() ? found.TMES : entries.lastMonth, found.TANO);
    // The chart is put back on the account's record whatever the outcome.
    pla.goTo(recno);
    // Any other outcome ends here, with the working period already set.
    if (outcome != engine::AccountEntriesOutcome::Listed)
        return;

    std::vector<QStringList> rows;
    rows.reserve(entries.rows.size());
    for (const engine::AccountEntryRow& r : entries.rows) {
        // Placeholder rows show "0" in both amount columns and the balance instead of formatted
        // values.
        if (r.placeholder)
            rows.push_back({r.lancam, r.date, r.debit, r.credit, QStringLiteral("0"), QStringLiteral("0"),
                            QStringLiteral("0"), r.histor, r.comple});
        else
            rows.push_back({r.lancam, r.date, r.debit, r.credit, amount(r.debitAmount), amount(r.creditAmount),
                            amount(r.balance), r.histor, r.comple});
    }
    kit::ListSource source(std::move(rows));
    kit::Dialog dlg(QStringLiteral("Lançamentos da Contabilidade"), 930, 560);
    dlg.titleStrip(5, 10, 900, 30, entries.code + QLatin1Char(' ') + entries.name);
    kit::Browse& grid = dlg.browse(45, 10, 900, 420, source);
    grid.addColumn(QStringLiteral("Lançamento"), 50)
        .addColumn(QStringLiteral("Data"), 70)
        .addColumn(QStringLiteral("Conta Débito"), 50)
        .addColumn(QStringLiteral("Conta Crédito"), 50)
        .addColumn(QStringLiteral("Valor  Débito"), 80, Qt::AlignRight)
        .addColumn(QStringLiteral("Valor Crédito"), 80, Qt::AlignRight)
        .addColumn(QStringLiteral("Saldo"), 80, Qt::AlignRight)
        .addColumn(QStringLiteral("Histórico"), 35)
        .addColumn(QStringLiteral("Complemento da Digitação"), 300);
    grid.setTooltip(QStringLiteral("Atenção os Valores Lançados em partida dobrado seu valores não fazem parte das "
                                   "somas obtidas , Para Sair Click no Botão Retornar"));
    dlg.say(480, 10, QStringLiteral("Débito.:") + amount(entries.debits), 200, 16).setName(QStringLiteral("Débito"));
    dlg.say(500, 10, QStringLiteral("Crédito:") + amount(entries.credits), 200, 16).setName(QStringLiteral("Crédito"));
    // Printing works on the entries already listed, not on a new read.
    kit::Button& print = dlg.button(480, 620, QStringLiteral("&Imprimir Razão"), 140, 35, [&] { RAZAO_LANCAMENTO(session, entries, mask); });
    print.bitmap = QStringLiteral("RES_IMPRIMIR");
    kit::Button& back = dlg.button(480, 770, QStringLiteral("&Retornar"), 120, 35, [&] { dlg.end(kit::IdCancel); });
    back.bitmap = QStringLiteral("RES_RET");
    dlg.onInit = [&] { dlg.setFocus(grid); };
    dlg.exec();
}

bool RAZAO_LANCAMENTO(const engine::Session& session, const engine::AccountEntries& entries, const engine::Mask& mask)
{
    base::Date from, to;
    // The dates default to the first and last rows' dates. An unreadable date, or no rows at all,
    // leaves a null date, which the fields below refuse.
    if (!entries.rows.empty()) {
        bool ok = false;
        from = base::Date::ctod(entries.rows.front().date, &ok);
        if (!ok)
            from = {};
        to = base::Date::ctod(entries.rows.back().date, &ok);
        if (!ok)
            to = {};
    }
    kit::Dialog dlg(QStringLiteral("Razão Lançamentos"), 420, 170);
    dlg.titleStrip(5, 10, 400, 28, entries.code + QLatin1Char(' ') + entries.name);
    dlg.say(50, 10, QStringLiteral("Data Inicial"), 90, 16);
    kit::Get& first = dlg.datePicker(50, 110, from, 90, 20);
    first.setName(QStringLiteral("Data Inicial"));
    first.valid = [&from] { return !from.isNull(); };
    dlg.say(80, 10, QStringLiteral("Data Final"), 90, 16);
    kit::Get& last = dlg.datePicker(80, 110, to, 90, 20);
    last.setName(QStringLiteral("Data Final"));
    last.valid = [&to] { return !to.isNull(); };
    // Closes only when both dates are set; otherwise the press does nothing.
    kit::Button& ok = dlg.button(120, 100, QStringLiteral("&Imprimir"), 100, 32, [&] {
        if (!from.isNull() && !to.isNull())
            dlg.end(kit::IdOk);
    });
    ok.bitmap = QStringLiteral("RES_IMPRIMIR");
    kit::Button& back = dlg.button(120, 220, QStringLiteral("&Retornar"), 100, 32, [&] { dlg.end(kit::IdCancel); });
    back.bitmap = QStringLiteral("RES_RET");
    back.cancel = true;
    if (dlg.exec() != kit::IdOk)
        return false;
    // With no hook installed nothing is printed, yet true is still returned.
    if (const AccountLedgerPrint& fn = hook())
        fn(session, entries, mask, from, to);
    return true;
}

} // namespace pemk::registers
