/*
 * Deletes entry lines of the month's entry screen and shows the month's per-day differences. The
 * current line is deleted after a Yes/No question, and the filter dialog deletes every line the
 * browse lists that its filters select. Deletion always goes through EntryBook, with a callback
 * giving the line as the list read it so that a line stored differently is left alone. The
 * difference finder then takes the day totals the rows keep (or walks the table on lote2) and
 * lists each day with debits minus credits. It also reports amounts that have no account code.
 */
#include "bookkeeping/entries_delete.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/period.h"
#include "core/enginescreen.h"
#include "core/shared.h"
#include "engine/entrybook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pemk::bookkeeping {

namespace {

const QString kInfo = QStringLiteral("Informação");

// The record numbers of the browse's rows whose line, as the browse shows it, `selected`
// takes, in its order and within its filter.
std::vector<uint32_t> listedRecords(EntryRows& rows, const std::function<bool(const EntryRows::LineText&)>& selected)
{
    // Walks the rows from 0 to rowCount()-1, so the record numbers keep the browse's order; an
    // empty browse gives an empty vector.
    std::vector<uint32_t> out;
    for (int i = 0; i < rows.rowCount(); ++i)
        if (selected(rows.lineAt(i)))
            out.push_back(rows.recnoAt(i));
    return out;
}

// The bounds may come in either order: between("05", "10", "03") tests "03".."10" and is true. The
// comparison is on text, so it follows numeric order only for strings of equal width, as the
// strZero-padded bounds are.
bool between(const QString& value, const QString& a, const QString& b)
{
    const QString& lo = a <= b ? a : b;
    const QString& hi = a <= b ? b : a;
    return value >= lo && value <= hi;
}

} // namespace

bool CADLOT1EXC(EntryContext& ctx)
{
    xbase::Table& lote = *ctx.t.lote;
    // At end of file, or on a record number past the last one, there is no line to delete and
    // nothing is asked.
    if (lote.eof() || lote.recNo() > lote.recCount())
        return false;
    const uint32_t recno = lote.recNo();
    // Re-reads the record as stored; one already deleted at another station is reported and the
    // rows reloaded, so the question is never asked for it.
    if (lineDeletedElsewhere(ctx, recno))
        return false;
    if (!kit::MsgYesNo(QStringLiteral("Deseja excluir este registro ? ") + ctx.t.user + QStringLiteral(" "),
                       QStringLiteral("Confirmação")))
        return false;
    core::ScreenNotices notices;
    // The rows' state before the write, which afterLineWrite needs to place the changed line.
    const EntryRows::Mark before = ctx.rows.mark();
    // Deleted only while it is stored as the list shows it.
    const bool done = engine::EntryBook(lote).remove(recno, notices, [&ctx] { return ctx.rows.asRead(); });
    // Called even when nothing was deleted: a line deleted elsewhere meanwhile reloads the rows,
    // any other outcome updates the one line.
    afterLineWrite(ctx, recno, before, done);
    if (!done)
        return false;
    // Only after a delete here is the finder shown, from the first record.
    lote.goTop();
    CADLOT1VIS(ctx);
    return true;
}

bool entrySelected(const DeleteFilters& f, const QString& contad, const QString& contac, const QString& lancam,
                   const QString& day)
{
    bool selected = false;
    // Codes of spaces count as blank, so "      " means no account on that side.
    const bool noDebit = contad.trimmed().isEmpty();
    const bool noCredit = contac.trimmed().isEmpty();
    // With only the debit box ticked: e.g. f.contad "000123" takes a line debiting 000123 whose
    // credit side is blank, or any line debiting 000123 once "Outros Créditos" is ticked.
    if (f.debit && !f.credit)
        selected = contad == f.contad && (f.otherCredits || noCredit);
    else if (f.credit && !f.debit)
        selected = contac == f.contac && (f.otherDebits || noDebit);
    else if (f.debit && f.credit)
        // Both accounts given: the lines between those two accounts.
        selected = contad == f.contad && contac == f.contac;
    // A ticked number or day range selects a line on its own, whatever the account boxes decided;
    // firstNumber 12 and lastNumber 5 become "000012" and "000005" and take lancam "000007".
    if (f.numbers &&
        between(lancam, base::strZero(f.firstNumber, 6), base::strZero(f.lastNumber, 6)))
        selected = true;
    // `day` is the two-digit day, so firstDay 3 and lastDay 10 compare "03".."10".
    if (f.days && between(day, base::strZero(f.firstDay, 2), base::strZero(f.lastDay, 2)))
        selected = true;
    return selected;
}

void deleteByFilters(EntryContext& ctx, DeleteFilters f)
{
    xbase::Table& lote = *ctx.t.lote;
    // The filters come by value, so trimming here leaves the caller's codes as typed.
    f.contad = f.contad.trimmed();
    f.contac = f.contac.trimmed();
    if (f.closing)
        kit::MsgAlert(QStringLiteral("Ao marcar para excluir os lançamentos do encerramento todos os outros filtros "
                                     "são desprezados!"),
                      QStringLiteral("Atenção"));
    engine::EntryBook book(lote);
    core::ScreenNotices notices;
    // The entries selected as the browse shows them; each is deleted only while it is
    // stored so, and one changed since (out of the selection too) is named.
    const std::vector<uint32_t> selected = listedRecords(ctx.rows, [&f](const EntryRows::LineText& l) {
        // The closing box overrides every other filter: only the complement is tested then.
        return f.closing ? engine::isClosingComplement(l.comple)
                         : entrySelected(f, l.contad, l.contac, l.lancam, base::Date::fromDtos(l.date).dtoc().left(2));
    });
    // The selection is already made from the browse's text, so every listed line is taken; the
    // asRead callback lets the book skip one stored differently and name it.
    book.removeWhere(
        selected, [](const engine::EntryLine&) { return true; }, notices, [&ctx] { return ctx.rows.asRead(); });
    // The rows are read again after the deletes and the cursor put on the first row.
    ctx.rows.reload();
    ctx.rows.goTo(0);
}

void CADLOT1EX1(EntryContext& ctx)
{
    xbase::Table& pla = *ctx.t.pla;
    const engine::Mask& mask = ctx.t.mask;
    const QString& regime = ctx.t.regime;
    // The dialog's boxes and ranges write into `f`; the account codes are kept in `acc`, as the
    // validators and pickers need them, and copied into `f` only after "&Confirmar".
    DeleteFilters f;
    EntryValues acc;  // the account fields, as the validators and pickers know them
    kit::Dialog dlg(QStringLiteral("Excluir por período"), 420, 300);
    dlg.group(5, 5, 410, 250, QStringLiteral("Selecione os filtros desejados para exclusão"));
    // Sets a control's id and returns the control, so `.when` can be set in the same statement.
    const auto name = [](kit::Control& c, const char* id) -> kit::Control& {
        c.setName(QString::fromLatin1(id));
        return c;
    };
    // "Conta Débito" is disabled while "Outros Débitos" is ticked; "Outros Créditos" is enabled
    // only for a debit account alone, so the two "other" boxes never apply together.
    name(dlg.check(25, 15, QStringLiteral("Conta Débito"), f.debit, 110, 16), "4009").when = [&] {
        return !f.otherDebits;
    };
    kit::Get& cd = dlg.get(25, 130, kit::bind(acc.contad, 6), QStringLiteral("999999"), 60, 16);
    name(cd, "4003").when = [&] { return f.debit; };
    // The check may replace the typed code with a picked account or blank it; the refresh shows
    // the name that goes with it.
    cd.valid = [&] {
        const bool ok = CHECKPLTD(pla, mask, regime, acc);
        dlg.refresh();
        return ok;
    };
    kit::Button& bd = dlg.button(25, 195, QString(), 18, 16, [&] {
        // Only a chosen account reloads the field from acc.contad.
        if (PESQPLATD(pla, mask, regime, acc)) {
            cd.load();
            dlg.refresh();
        }
    });
    bd.bitmap = QStringLiteral("RES_LUPA2");
    bd.tabStop = false;
    bd.when = [&] { return f.debit; };
    name(dlg.say(25, 220, [&] { return acc.nomed; }, 190, 14), "4005");
    name(dlg.check(45, 30, QStringLiteral("Outros Créditos"), f.otherCredits, 130, 16), "4022").when = [&] {
        return f.debit && !f.credit;
    };

    name(dlg.check(70, 15, QStringLiteral("Conta Crédito"), f.credit, 110, 16), "4010").when = [&] {
        return !f.otherCredits;
    };
    kit::Get& cc = dlg.get(70, 130, kit::bind(acc.contac, 6), QStringLiteral("999999"), 60, 16);
    name(cc, "4004").when = [&] { return f.credit; };
    cc.valid = [&] {
        const bool ok = CHECKPLTC(pla, mask, regime, acc);
        dlg.refresh();
        return ok;
    };
    kit::Button& bc = dlg.button(70, 195, QString(), 18, 16, [&] {
        if (PESQPLATC(pla, mask, regime, acc)) {
            cc.load();
            dlg.refresh();
        }
    });
    bc.bitmap = QStringLiteral("RES_LUPA2");
    bc.tabStop = false;
    bc.when = [&] { return f.credit; };
    name(dlg.say(70, 220, [&] { return acc.nomec; }, 190, 14), "4006");
    name(dlg.check(90, 30, QStringLiteral("Outros Débitos"), f.otherDebits, 130, 16), "4023").when = [&] {
        return f.credit && !f.debit;
    };

    name(dlg.check(115, 15, QStringLiteral("Lançamento"), f.numbers, 110, 16), "4011");
    dlg.say(115, 130, QStringLiteral("Inicial"));
    name(dlg.get(115, 175, kit::bind(f.firstNumber, 6), QStringLiteral("999999"), 60, 16), "4012").when = [&] {
        return f.numbers;
    };
    dlg.say(115, 245, QStringLiteral("Final"));
    name(dlg.get(115, 285, kit::bind(f.lastNumber, 6), QStringLiteral("999999"), 60, 16), "4013").when = [&] {
        return f.numbers;
    };
    name(dlg.check(140, 15, QStringLiteral("Lançamento do Encerramento"), f.closing, 220, 16), "4024");
    name(dlg.check(165, 15, QStringLiteral("Dia"), f.days, 110, 16), "4016");
    dlg.say(165, 130, QStringLiteral("Inicial"));
    name(dlg.get(165, 175, kit::bind(f.firstDay, 2), QStringLiteral("99"), 30, 16), "4017").when = [&] {
        return f.days;
    };
    dlg.say(165, 245, QStringLiteral("Final"));
    name(dlg.get(165, 285, kit::bind(f.lastDay, 2), QStringLiteral("99"), 30, 16), "4018").when = [&] {
        return f.days;
    };
    kit::Button& ok = dlg.button(265, 120, QStringLiteral("&Confirmar"), 80, 25, [&] { dlg.end(kit::IdOk); });
    ok.bitmap = QStringLiteral("RES_OK");
    ok.setTooltip(QStringLiteral("Confirmar"));
    ok.setName(QStringLiteral("4020"));
    kit::Button& back = dlg.button(265, 220, QStringLiteral("&Retornar"), 80, 25, [&] { dlg.end(kit::IdCancel); });
    back.bitmap = QStringLiteral("RES_RET");
    back.setTooltip(QStringLiteral("Retornar"));
    back.setName(QStringLiteral("4021"));
    // Retornar, or closing the dialog, returns without deleting anything.
    if (dlg.exec() != kit::IdOk)
        return;
    f.contad = acc.contad;
    f.contac = acc.contac;
    deleteByFilters(ctx, f);
}

namespace {

QString unnamedDebit(const QString& lancam)
{
    return QStringLiteral("Atenção lançamento:") + base::transform(lancam, u"999999") +
           QStringLiteral(",com valores no débito, com código reduzido em branco");
}

QString unnamedCredit(const QString& lancam)
{
    return QStringLiteral("Atenção lançamento:") + base::transform(lancam, u"999999") +
           QStringLiteral(",com valores no Crédito, com código reduzido em branco");
}

} // namespace

FinderResult finderFromRows(EntryRows& rows, const std::function<void(const QString& date)>& onDay)
{
    // Refreshed first so that another station's changes are counted in the totals.
    rows.refresh();
    FinderResult r;
    for (const EntryRows::DayTotal& day : rows.dayTotals()) {
        const QString date = base::Date::fromDtos(day.date).dtoc();
        if (onDay)
            onDay(date);
        // For each unnamed line, the debit message comes before the credit one, and a line with
        // both amounts gives both.
        for (const auto& u : day.unnamed) {
            if (u.debit)
                r.messages << unnamedDebit(u.lancam);
            if (u.credit)
                r.messages << unnamedCredit(u.lancam);
        }
        // The day's sums as the entry dialog adds them up, then the difference.
        engine::DaySums sums{day.debits, day.credits};
        r.days.push_back({date, sums.difference()});
    }
    return r;
}

FinderResult finderByWalk(xbase::Table& lote)
{
    const engine::EntryRecord line(lote);
    const auto pass = lote.readPass();
    // The inner loop takes each run of consecutive records with equal DATALA as one day, so it
    // depends on lote2 keeping a day's records together.
    lote.setOrder("lote2");
    FinderResult r;
    lote.goTop();
    while (!lote.eof()) {
        const std::string date = line.dtos(engine::Entry::DATALA);
        engine::DaySums sums;
        for (; !lote.eof() && line.dtos(engine::Entry::DATALA) == date; lote.skip()) {
            engine::addToDay(sums, line, engine::DayCount::EveryAmount);
            // Each nonzero amount whose account field is blank gives one message, in file order
            // within the day.
            if (!line.money(engine::Entry::VALORD).isZero() && line.isBlank(engine::Entry::CONTAD))
                r.messages << unnamedDebit(line.text(engine::Entry::LANCAM));
            if (!line.money(engine::Entry::VALORC).isZero() && line.isBlank(engine::Entry::CONTAC))
                r.messages << unnamedCredit(line.text(engine::Entry::LANCAM));
        }
        r.days.push_back({base::Date::fromDtos(date).dtoc(), sums.difference()});
    }
    return r;
}

bool CADLOT1VIS(EntryContext& ctx)
{
    const engine::Period& period = ctx.t.period;
    // The day totals the list keeps (read with it, kept up with every change this screen
    // makes): the month is not walked again.
    const FinderResult found = finderFromRows(ctx.rows, [&](const QString& date) {
        // The title tells the day being summed; it is changed only on the grid screen.
        if (ctx.grid)  // the grid screen's title tells the day being summed
            ctx.grid->setTitle(QStringLiteral("Aguarde Calculando Lotes...:") + date);
    });
    // Each message is a separate info box, and all of them come before the list.
    for (const QString& m : found.messages)
        kit::MsgInfo(m, kInfo);
    const std::vector<FinderResult::Day>& days = found.days;
    if (ctx.grid)
        ctx.grid->setTitle(QStringLiteral("Lançamento do Mês:") + period.mm() + QStringLiteral("/") + period.yy() +
                           QStringLiteral(" "));
    // The browse without its filter, on entry numbers: the rows are read once.
    if (ctx.rows.hasFilter())
        ctx.rows.clearFilter();
    ctx.rows.setTag("lote1");
    ctx.browse.refreshRows();

    kit::Dialog dlg(QStringLiteral("LANÇAMENTOS DO MES: ") + period.mm() + QStringLiteral("/") + period.yy() +
                        QStringLiteral("  - Diferença no(s) dia(s): "),
                    770, 250);
    dlg.group(0, 0, 760, 200);
    for (size_t i = 0; i < days.size(); ++i) {
        // A day differs only when its difference is not zero cents; the same flag goes into the
        // line's font and turns its text maroon.
        const bool differs = days[i].difference.cents() != 0;
        const DayLinePlace at = dayLinePlace(i);
        kit::Say& line = dlg.say(at.row, at.col,
                                 days[i].date + QStringLiteral(" ") +
                                     base::transform(days[i].difference, u"@E 999999,999.99"));
        // Names run dia1, dia2, … with the day's position counted from 1.
        line.setName(QStringLiteral("dia%1").arg(i + 1));
        line.font = kit::Font{QStringLiteral("Courier New"), 0, differs};
        if (differs)
            line.fore = QColor(128, 0, 0);
    }
    kit::Button& sair = dlg.button(205, 355, QStringLiteral("Sai&r"), 50, 17, [&dlg] { dlg.end(kit::IdOk); });
    sair.bitmap = QStringLiteral("RES_SAIDA");
    dlg.exec();
    // The result is always true, whether or not any day differs.
    return true;
}

} // namespace pemk::bookkeeping
