/*
 * Defines the index groups, checks whether their indexes are usable, and rebuilds them.
 * rebuildIndexes turns the group into paths through the Session and tests exclusive access before
 * any window opens. It then runs rebuildGroup inside the progress phase and reports the outcome
 * through the notices. rebuildIndexAt runs the same rebuildGroup quietly for a single path.
 * rebuildGroup holds every table exclusively, records them in a Recovery, drops the old indexes,
 * and packs and tags each table in turn. It finally commits the record, and every failure after
 * recording goes through one path that releases the tables and restores them.
 */
#include "engine/indexrebuild.h"

#include "base/text.h"
#include "engine/monthrun.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "engine/tablerepair.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <cerrno>
#include <map>
#include <memory>

namespace pemk::engine {

namespace {

// The texts are decoded as UTF-8, so accented words such as "Históricos" keep their characters.
QStringList texts(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QString::fromUtf8(s);
    return r;
}

// The last value is numberWidth, which sets how many digits the step numbers take in the window's
// title.
IndexTable chartTable(const TableDef& def)
{
    return {def, QStringLiteral("Classificando Plano"), QStringLiteral("Plano - 0/3"),
            texts({"Plano - 1/3", "Plano - 2/3", "Plano - 3/3"}), {}, 4};
}

// Only the entry file has an afterText ("Lote - 5/5"), which is shown once its last tag is made.
IndexTable entryTable(const TableDef& def)
{
    return {def, QStringLiteral("Classificando Lote"), QStringLiteral("Lote - 0/5"),
            texts({"Lote - 1/5", "Lote - 2/5", "Lote - 3/5", "Lote - 4/5"}), QStringLiteral("Lote - 5/5"), 3};
}

IndexTable journalTable(const TableDef& def)
{
    return {def, QStringLiteral("Classificando Diario"), QStringLiteral("Diario - 0/3"),
            texts({"Diario - 1/3", "Diario - 2/3", "Diario - 3/3"}), {}, 3};
}

// This list gives both the rebuild order of the shared group and the texts tableIndexes finds for
// a shared table that is rebuilt on its own.
std::vector<IndexTable> sharedTableTexts()
{
    return {
        {SEMPRE09(), QStringLiteral("Classificando Empresa"), QStringLiteral("Empresas - 0/2"),
         texts({"Empresas - 1/1", "Empresas - 2/2"}), {}, 3},
        {HISTOR(), QStringLiteral("Classificando Historico"), QStringLiteral("Históricos - 0/2"),
         texts({"Históricos - 1/2", "Históricos - 2/2"}), {}, 3},
        {MUNICIP(), QStringLiteral("Classificando Municipios"), QStringLiteral("Municipios 0/3"),
         texts({"Municipios 1/3", "Municipios 2/3", "Municipios 3/3"}), {}, 3},
        {CONTADOR(), QStringLiteral("Classificando Contadores"), QStringLiteral("Contador 0/2"),
         texts({"Contador 1/2", "Contador 2/2"}), {}, 2},
        {PLANOREF(), QStringLiteral("Classificando Plano Referencial"), QStringLiteral("Plano Refencial 0/2"),
         texts({"Plano Referencial 1/2", "Plano Referencial 2/2"}), {}, 2},
        {PLANOECF(), QStringLiteral("Classificando Plano Referencial ECF"), QStringLiteral("Plano Refencial ECF 0/2"),
         texts({"Plano Referencial ECF 1/2", "Plano Referencial ECF 2/2"}), {}, 2},
    };
}

// This ending is used when a failed rebuild could not put its files back, so the recovery record
// remains for the next operation.
const QString kPutBackNext = QStringLiteral("eles voltarão ao estado anterior na próxima operação.");

// Using rfind at position 0 matches the prefix only at the start of the string.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A table of a group, where it lies.
struct Placed {
    std::string path;
    // This points into the IndexGroup's tables, so the group must outlive the run.
    const IndexTable* table;
};

// Every table that exists opens exclusively (and is let go again): the test before the
// rebuild's window opens; the rebuild holds them itself.
bool exclusiveAvailable(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // Tables that do not exist yet are skipped and do not block the rebuild.
        if (!xbase::Table::exists(path))
            continue;
        // The opened table is a temporary, so it is released at the end of this statement.
        if (!xbase::Table::open(path, xbase::OpenMode::Exclusive).table)
            return false;
    }
    return true;
}

struct GroupRun {
    std::string folder;                // where the recovery record lives
    // These paths must open exclusively. They can include tables that are not rebuilt, such as the
    // company group's CONTROLE and DADOSENC.
    std::vector<std::string> test;     // the exclusive test
    std::vector<Placed> tables;        // rebuilt, in order
    int meterTotal = 4;
    // When true, the meter moves once per table; otherwise it moves at each table's title and at
    // each tag.
    bool meterPerTable = false;
};

// Records, erases, packs and tags. Every table of the exclusive test is held open
// exclusively from the test to the end, so that no other process writes one between its
// copy and its pack, nor takes one the rebuild has still to make; the tables are closed
// before anything is put back.
IndexRebuildResult rebuildGroup(const GroupRun& g, Progress& progress)
{
    progress.setText(QStringLiteral("Arquivos em modo exclusivo..."));
    // Declared before the tables, so that they are closed before a put-back.
    Recovery recovery(g.folder);
    // Tables are keyed by path, so a table that appears both in the test and in the rebuild list
    // is opened only once.
    std::map<std::string, std::unique_ptr<xbase::Table>> held;
    std::vector<std::string> paths = g.test;
    for (const Placed& p : g.tables)
        paths.push_back(p.path);
    for (const std::string& path : paths) {
        if (held.count(path) || !xbase::Table::exists(path))
            continue;
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        // No record has been written yet at this point, so returning InUse leaves every file
        // untouched.
        if (!t)
            return {IndexRebuild::InUse, 0};
        held[path] = std::move(t);
    }
    // Only tables that are actually held get recorded. A failure here returns NotRecorded before
    // anything is erased.
    for (const Placed& p : g.tables)
        if (held.count(p.path) && !recovery.willChange(p.path))
            return {IndexRebuild::NotRecorded, recovery.error()};
    // Clearing held closes the tables before restore() rewrites them. An error of 0 is reported as
    // EIO so the message still has a reason, and putBackLater is set when the restore itself
    // fails.
    auto fail = [&](int error) {
        held.clear();
        const bool putBack = recovery.restore();
        return IndexRebuildResult{IndexRebuild::NotWritten, error ? error : EIO, !putBack};
    };
    try {
        progress.setText(QStringLiteral("Aguarde apagando indices Antigos.."));
        // All old index files are dropped before any pack starts.
        for (const Placed& p : g.tables)
            if (held.count(p.path))
                held[p.path]->dropIndex();
        progress.setTotal(g.meterTotal);
        int pos = 0;
        int step = 0;
        const int total = static_cast<int>(g.tables.size());
        for (const Placed& p : g.tables) {
            const IndexTable& rt = *p.table;
            ++step;
            progress.setText(rt.firstText);
            if (g.meterPerTable)
                progress.setPosition(++pos);
            // A table that is not there has no index to make (its creator makes it first).
            if (!held.count(p.path))
                continue;
            xbase::Table& t = *held[p.path];
            progress.setTitle(base::strZero(step, rt.numberWidth) + QLatin1Char('/')
                              + base::strZero(total, rt.numberWidth) + QLatin1Char(' ')
                              + base::strZero(static_cast<std::int64_t>(t.recCount()), 10) + QLatin1Char(' ')
                              + QString::fromStdString(rt.def.file) + QStringLiteral(" Organizando"));
            if (!g.meterPerTable)
                progress.setPosition(++pos);
            progress.setText(rt.packText);
            packAndIndex(t, rt.def, [&](std::size_t i) {
                if (!g.meterPerTable)
                    progress.setPosition(++pos);
                // QStringList::value returns an empty text for a tag index past the list's end.
                progress.setText(rt.tagTexts.value(static_cast<int>(i)));
            });
            Recovery::at("packed");
            if (!rt.afterText.isEmpty())
                progress.setText(rt.afterText);
        }
        // The tables are closed inside the try, so an IoError raised while closing also goes
        // through fail.
        for (auto& [path, t] : held)
            t->close();
    } catch (const xbase::IoError& e) {
        return fail(e.error());
    }
    held.clear();
    // An index left marked is the trace of a last write that failed.
    if (!recovery.indexesClear())
        return fail(xbase::os::lastError());
    // The record is committed last. If the commit fails, the already rebuilt files are put back.
    if (!recovery.commit())
        return fail(recovery.error());
    return {IndexRebuild::Done, 0};
}

std::string folderOf(const Session& session, const TableDef& def)
{
    // encodeName gives the folder in the file system's local encoding.
    return QFile::encodeName(session.folderOf(def)).toStdString();
}

std::string parentFolder(const std::string& path)
{
    // Example: "data/01/PLANO.DBF" gives "data/01", and a bare name with no slash gives ".".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

IndexGroup sharedIndexes()
{
    IndexGroup g;
    for (const TableDef* d : sharedTables())
        g.exclusiveTest.push_back(*d);
    g.tables = sharedTableTexts();
    g.meterTotal = 4;
    g.meterPerTable = true;
    return g;
}

IndexGroup companyIndexes()
{
    IndexGroup g;
    for (const TableDef* d : companyTables())
        g.exclusiveTest.push_back(*d);
    g.tables = {chartTable(PLANO())};
    g.meterTotal = 5;
    return g;
}

IndexGroup entryIndexes(const Period& period) { return tableIndexes(LOTE(period.mmStd(), period.yyStd())); }

IndexGroup journalIndexes(const Period& period) { return tableIndexes(DIAR(period.mmStd(), period.yyStd())); }

// The group is chosen by file name. LOTE and DIAR files get the quick check, and the chart gets
// meter total 5. Any other file starts with empty texts and width 3, and takes a shared table's
// texts when its file name matches one.
IndexGroup tableIndexes(const TableDef& def)
{
    IndexGroup g;
    g.exclusiveTest = {def};
    g.meterTotal = 4;
    if (startsWith(def.file, "LOTE")) {
        g.tables = {entryTable(def)};
        g.fullCheck = false;
    } else if (startsWith(def.file, "DIAR")) {
        g.tables = {journalTable(def)};
        g.fullCheck = false;
    } else if (def.file == PLANO().file) {
        g.tables = {chartTable(def)};
        g.meterTotal = 5;
    } else {
        IndexTable t{def, {}, {}, {}, {}, 3};
        for (const IndexTable& shared : sharedTableTexts())
            if (shared.def.file == def.file)
                t = shared;
        g.tables = {t};
    }
    return g;
}

bool indexesMissing(const Session& session, const IndexGroup& group)
{
    for (const IndexTable& t : group.tables) {
        // A missing index file decides the answer at once, without opening anything.
        if (!xbase::fileExists(session.indexPath(t.def)))
            return true;
        const std::string path = session.tablePath(t.def);
        if (!xbase::Table::exists(path))
            continue;
        auto r = xbase::Table::open(path, xbase::OpenMode::Shared);
        // A table held elsewhere counts as missing only while its index is being rebuilt.
        // Otherwise it is skipped.
        if (r.inUse()) {
            // Another station making this index anew holds the table: its index file is not
            // the table's yet.
            if (xbase::Table::indexBeingRebuilt(path))
                return true;
            continue;
        }
        if (!indexUsable(*r.table, t.def, group.fullCheck))
            return true;
    }
    return false;
}

IndexRebuild rebuildIndexes(const Session& session, const IndexGroup& group, Progress& progress, Notices& notices)
{
    GroupRun g;
    for (const TableDef& def : group.exclusiveTest)
        g.test.push_back(session.tablePath(def));
    for (const IndexTable& t : group.tables)
        g.tables.push_back({session.tablePath(t.def), &t});
    // A group with no tables returns Done without testing or recording anything.
    if (g.tables.empty())
        return IndexRebuild::Done;
    // The recovery record lives in the folder of the group's first table.
    g.folder = folderOf(session, group.tables.front().def);
    g.meterTotal = group.meterTotal;
    g.meterPerTable = group.meterPerTable;
    // Tested before the window opens: a table in use leaves everything as it was.
    if (!exclusiveAvailable(g.test))
        return IndexRebuild::InUse;
    IndexRebuildResult result;
    progress.phase(QStringLiteral("Reorganizar Indices"), QStringLiteral("Preparando..."),
                   [&] { result = rebuildGroup(g, progress); });
    tellIndexRebuild(notices, result);
    return result.outcome;
}

IndexRebuildResult rebuildIndexAt(const std::string& folder, const std::string& path, const TableDef& def)
{
    const IndexGroup group = tableIndexes(def);
    GroupRun g;
    // With no folder given, the record goes beside the table.
    g.folder = folder.empty() ? parentFolder(path) : folder;
    g.test = {path};
    // This points into the local group, which lives until rebuildGroup returns.
    g.tables = {{path, &group.tables.front()}};
    NoProgress quiet;
    return rebuildGroup(g, quiet);
}

void tellIndexRebuild(Notices& notices, const IndexRebuildResult& result)
{
    switch (result.outcome) {
    case IndexRebuild::NotRecorded:
        notices.stop(unrecordedText(result.error, kNothingChanged), QStringLiteral("Atenção"));
        break;
    case IndexRebuild::NotWritten:
        notices.stop(notWrittenText(result.error, result.putBackLater ? kPutBackNext : kNothingChanged),
                     QStringLiteral("Atenção"));
        break;
    case IndexRebuild::Done:
    case IndexRebuild::InUse:
        break;
    }
}

QString indexRebuildText(const IndexRebuildResult& result)
{
    // The messages are collected rather than shown, and the first one's text is returned. Done and
    // InUse give an empty text.
    RecordingNotices told;
    tellIndexRebuild(told, result);
    return told.notices.empty() ? QString() : told.notices.front().text;
}

} // namespace pemk::engine
