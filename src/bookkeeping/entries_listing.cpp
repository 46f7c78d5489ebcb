#include "bookkeeping/entries_listing.h"

#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "xbase/table.h"

#include <optional>

namespace pemk::bookkeeping {

namespace {

EntryListing& hook()
{
    static EntryListing fn;
    return fn;
}

// "Selecionar Data": a day of the working month; none after Cancel.
std::optional<base::Date> chooseDay(const engine::Period& period)
{
    EntryValues v;
    kit::Dialog dlg(QStringLiteral("Selecionar Data"), 250, 90);
    dlg.say(15, 15, QStringLiteral("Dia"));
    kit::Get& day = dlg.get(15, 60, kit::bind(v.day, 2), QStringLiteral("99"), 25, 16);
    day.setName(QStringLiteral("Dia"));
    day.valid = [&] {
        const bool ok = COLMESANO(period, v);
        dlg.refresh();
        return ok;
    };
    dlg.say(15, 100, [&] { return v.weekday; }, 100, 14).setName(QStringLiteral("Semana"));
    dlg.okButton(50, 60);
    dlg.cancelButton(50, 130);
    if (dlg.exec() != kit::IdOk || !COLMESANO(period, v))
        return std::nullopt;
    return v.date;
}

} // namespace

void setEntryListing(EntryListing fn) { hook() = std::move(fn); }
const EntryListing& entryListing() { return hook(); }

void CADLOT1REL(EntryContext& ctx)
{
    xbase::Table& lote = *ctx.t.lote;
    const uint32_t where = lote.recNo();
    const auto back = [&] {
        if (where >= 1 && where <= lote.recCount())
            lote.goTo(where);
    };
    kit::Dialog dlg(QStringLiteral("Listagem dos Lancamentos Contabeis"), 250, 130);
    dlg.say(10, 15, QStringLiteral("Listagem por"));
    kit::Radio& by = dlg.radio(30, 15, {QStringLiteral("1. Lançamento"), QStringLiteral("2. Data"),
                                        QStringLiteral("3. Selecionar Data")},
                               0, 200, 60);
    by.setName(QStringLiteral("Listagem por"));
    dlg.okButton(100, 50);
    dlg.cancelButton(100, 130);
    if (dlg.exec() != kit::IdOk) {
        back();
        return;
    }
    std::optional<base::Date> day;
    if (by.current() == 2) {
        day = chooseDay(ctx.t.period);
        if (!day) {
            back();
            return;
        }
    }
    ctx.rows.setTag(by.current() == 0 ? "lote1" : "lote2");
    std::vector<uint32_t> records;
    records.reserve(size_t(ctx.rows.rowCount()));
    {
        const std::string wanted = day ? day->dtos() : std::string();
        const int datala = lote.fieldPos(engine::fieldName(engine::Entry::DATALA));
        const auto pass = lote.readPass();
        for (int i = 0; i < ctx.rows.rowCount(); ++i) {
            const uint32_t recno = ctx.rows.recnoAt(i);
            if (day) {
                lote.goTo(recno);
                if (lote.date(datala) != wanted)
                    continue;
            }
            records.push_back(recno);
        }
    }
    if (const EntryListing& print = hook())
        print(lote, records);
    // The rows are read again only when a filter is dropped: the order is the one chosen.
    if (ctx.rows.hasFilter())
        ctx.rows.clearFilter();
    ctx.rows.goTo(0);
    ctx.browse.refreshRows();
}

} // namespace pemk::bookkeeping
