/*
 * Holds what a month's runs share: the per-day debit and credit differences of an entry file,
 * index checks and rebuilds, the chart and control tables a period's report reads, and the
 * creation of missing tables. Each *Step function uses the caller's RunSteps member when it is set
 * and falls back to the default here otherwise. dayDifferences groups the records by date key in
 * one natural-order pass, so it needs no index walk.
 */
#include "engine/monthrun.h"

#include "base/date.h"
#include "engine/entrybook.h"
#include "engine/indexrebuild.h"
#include "engine/records.h"
#include "engine/recovery.h"
#include "xbase/keyexpr.h"
#include "xbase/field.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <algorithm>
#include <map>

namespace pemk::engine {

std::vector<DayDifference> dayDifferences(xbase::Table& t)
{
    // The days in the order of tag lote2 (by date key, equal keys in record order), read in
    // one natural-order pass: the records of each date key are kept as runs of equal dates
    // in record order, which is how the tag walks them.
    struct Run {
        std::string day;
        DaySums sums;
    };
    // Because the map is sorted by encoded date key, iterating it gives the days in key order;
    // within one key, the runs keep record order.
    std::map<std::string, std::vector<Run>> byKey;
    EntryRecord lote(t);
    // Natural record order, so every record is read exactly once, whatever tag was selected
    // before.
    t.setOrder(0);
    std::vector<Run>* runs = nullptr;
    std::string lastKey;
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string day = lote.dtos(Entry::DATALA);
        const std::string key = xbase::encodeDateKey(day);
        // The last key is cached so consecutive records with the same key skip the map lookup; the
        // pointer stays valid because std::map nodes never move.
        if (!runs || key != lastKey) {
            runs = &byKey[key];
            lastKey = key;
        }
        // A run starts only when the day differs from the key's last run. For example,
        // natural-order days D1, D2, D1 with different keys put both D1 records into one run.
        if (runs->empty() || runs->back().day != day)
            runs->push_back({day, {}});
        addToDay(runs->back().sums, lote, DayCount::NamedSides);
    }
    std::vector<DayDifference> days;
    for (const auto& [key, list] : byKey)
        for (const Run& run : list)
            days.push_back({base::Date::fromDtos(run.day).dtoc(), run.sums.difference()});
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
    // The folder is encoded for the file system. Only Done counts as success, so InUse and every
    // failure give false.
    return rebuildIndexAt(QFile::encodeName(session.folderOf(def)).toStdString(), session.tablePath(def), def).outcome
        == IndexRebuild::Done;
}

bool indexUsable(xbase::Table& t, const TableDef& def, bool full)
{
    if (def.tags.empty())
        return true;
    // The definition names tags but the table was opened without an index file.
    if (!t.hasIndex())
        return false;
    try {
        const std::vector<xbase::TagInfo> have = t.tags();
        for (const TagDef& want : def.tags) {
            // Tag names are compared case-insensitively. Each tag of the definition must be in the
            // file; extra tags in the file are ignored.
            const bool present = std::any_of(have.begin(), have.end(), [&](const xbase::TagInfo& h) {
                return QString::fromStdString(h.name).compare(QString::fromStdString(want.name),
                                                              Qt::CaseInsensitive) == 0;
            });
            if (!present)
                return false;
        }
        return full ? t.indexSound() : t.indexSoundQuick();
    } catch (const xbase::CdxFormatError&) {
        return false;
    }
}

IndexRebuildResult readIndexAt(const std::string& path, const TableDef& def)
{
    if (xbase::fileExists(xbase::Table::indexPath(path))) {
        auto shared = xbase::Table::open(path, xbase::OpenMode::Shared);
        // The index is left alone only when the shared open succeeds and the index is usable; any
        // other case falls through to the rebuild.
        if (shared.table && indexUsable(*shared.table, def))
            return {};
    }
    return rebuildIndexAt({}, path, def);
}

ReportChart chartFor(const Session& session, const Period& period)
{
    const std::string yy = period.yy().toStdString();
    // The archive names come from the period's two-digit year: period 03/24 gives yy "24".
    ReportChart r{PLANOyy(yy), CONTROyy(yy)};
    r.closedYear = tableExists(session, r.chart);
    r.closedControl = tableExists(session, r.control);
    if (r.closedYear) {
        // Packed and given its tags anew; left as it is (put back whole) when another station
        // has it or a file cannot be written.
        rebuildIndex(session, r.chart);
    } else {
        // The year is not closed, so the company's own chart replaces the archive.
        r.chart = PLANO();
    }
    if (!r.closedControl)
        r.control = CONTROLE();
    return r;
}

bool tableExists(const Session& session, const TableDef& def) { return xbase::Table::exists(session.tablePath(def)); }

bool indexExists(const Session& session, const TableDef& def) { return xbase::fileExists(session.indexPath(def)); }

bool rebuildIndexStep(const RunSteps& steps, const Session& session, const TableDef& def, Notices& notices)
{
    if (steps.rebuildIndex)
        return steps.rebuildIndex(def, notices);
    NoProgress quiet;
    const IndexRebuild done = rebuildIndexes(session, tableIndexes(def), quiet, notices);
    // InUse passes here, so the run goes on.
    return done == IndexRebuild::Done || done == IndexRebuild::InUse;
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
    // An existing table is left as it is, even when its fields differ from the definition.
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
