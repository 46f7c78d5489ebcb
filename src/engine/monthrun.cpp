#include "engine/monthrun.h"

#include "base/date.h"
#include "engine/records.h"
#include "xbase/path.h"
#include "xbase/table.h"

namespace pemk::engine {

std::vector<DayDifference> dayDifferences(xbase::Table& t)
{
    EntryRecord lote(t);
    std::vector<DayDifference> days;
    t.setOrder(std::string_view("lote2"));
    t.goTop();
    while (!t.eof()) {
        const std::string day = lote.dtos(Entry::DATALA);
        base::Money debits, credits;
        for (; !t.eof() && lote.dtos(Entry::DATALA) == day; t.skip()) {
            const base::Money d = lote.money(Entry::VALORD);
            const base::Money c = lote.money(Entry::VALORC);
            if (!lote.isBlank(Entry::CONTAD) && !d.isZero())
                debits += d;
            if (!lote.isBlank(Entry::CONTAC) && !c.isZero())
                credits += c;
        }
        days.push_back({base::Date::fromDtos(day).dtoc(), debits - credits});
    }
    return days;
}

bool anyDayDiffers(xbase::Table& lote)
{
    for (const DayDifference& d : dayDifferences(lote))
        if (!d.difference.isZero())
            return true;
    return false;
}

bool rebuildIndex(const Session& session, const TableDef& def)
{
    const std::string path = session.tablePath(def);
    xbase::Table::eraseIndex(path);
    auto r = xbase::Table::open(path, xbase::OpenMode::Exclusive);
    if (!r.table)
        return false;
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tag : def.tags)
        tags.emplace_back(tag.name, tag.expr);
    r.table->createTags(tags);
    r.table->close();
    return true;
}

bool tableExists(const Session& session, const TableDef& def) { return xbase::Table::exists(session.tablePath(def)); }

bool indexExists(const Session& session, const TableDef& def) { return xbase::fileExists(session.indexPath(def)); }

void rebuildIndexStep(const RunSteps& steps, const Session& session, const TableDef& def)
{
    if (steps.rebuildIndex)
        steps.rebuildIndex(def);
    else
        rebuildIndex(session, def);
}

bool dayCheckStep(const RunSteps& steps, xbase::Table& lote)
{
    return steps.dayCheck ? steps.dayCheck(lote) : anyDayDiffers(lote);
}

void createTableStep(const RunSteps& steps, const Session& session, const TableDef& def)
{
    if (steps.createTable) {
        steps.createTable(def);
        return;
    }
    if (tableExists(session, def))
        return;
    xbase::Table::create(session.tablePath(def), def.fields);
    if (!def.initialRecord.empty()) {
        auto t = xbase::Table::open(session.tablePath(def), xbase::OpenMode::Exclusive).table;
        t->append();
        for (const auto& [field, value] : def.initialRecord)
            t->setStr(field, value);
        t->close();
    }
}

} // namespace pemk::engine
