#pragma once
// The one index rebuild of the program's tables. Four groups have their own texts in the
// progress window: the six shared tables of the data root, the company's chart, the month's
// entry file and the month's journal; any other table of the schema is rebuilt on its own.
//
// A rebuild tests that every table of its group opens exclusively (nothing is touched when
// one does not), records each table with its index file in a recovery record
// (engine/recovery.h), erases the index files, packs each table (its deleted records gone
// for good) and makes its tags in their order, then flushes and removes the record. A
// record that cannot be written refuses before any change; a file that cannot be written
// or flushed puts every table of the group back as it was. Either failure is told with the
// runs' messages ("Não foi possível gravar o arquivo de recuperação (<the system's reason>);
// nada foi alterado.", "Não foi possível gravar os arquivos (<the system's reason>); nada foi
// alterado.").
#include "engine/notices.h"
#include "engine/period.h"
#include "engine/schema.h"
#include "engine/session.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace pemk::engine {

// A table of a group with the texts its rebuild shows.
struct IndexTable {
    TableDef def;
    QString firstText;       // before the table is opened
    QString packText;        // before the pack
    QStringList tagTexts;    // before each tag, in tag order
    QString afterText;       // after the last tag (the entry file's "Lote - 5/5")
    int numberWidth = 3;     // width of the step numbers in the window's title
};

struct IndexGroup {
    std::vector<TableDef> exclusiveTest;  // tables that must open exclusively first
    std::vector<IndexTable> tables;       // tables rebuilt, in order
    int meterTotal = 4;
    bool meterPerTable = false;           // the meter moves once per table (else per pack and tag)
    // The check reads every page of each index (the data root's and the company's);
    // the month's files get the quick check whose time does not grow with the month.
    bool fullCheck = true;
};

IndexGroup sharedIndexes();                       // SEMPRE09, HISTOR, MUNICIP, CONTADOR, PLANOREF, PLANOECF
IndexGroup companyIndexes();                      // PLANO (test: CONTROLE, DADOSENC, PLANO)
IndexGroup entryIndexes(const Period& period);    // LOTEmmyy
IndexGroup journalIndexes(const Period& period);  // DIARmmyy
// `def` on its own, with the texts of its group's table where it has one.
IndexGroup tableIndexes(const TableDef& def);

enum class IndexRebuild {
    Done,
    InUse,        // a table of the exclusive test is open elsewhere: nothing touched, nothing told
    NotRecorded,  // the recovery record could not be written: nothing changed
    NotWritten,   // a file could not be written or flushed: put back
};

// True when a table of the group that exists has an index file that is missing, damaged or
// lacks a tag, or that another process is making anew (a table another process holds
// exclusively for anything else is left to its holder).
bool indexesMissing(const Session& session, const IndexGroup& group);

// The rebuild of the group's tables, in one window of `progress` titled "Reorganizar
// Indices" (first text "Preparando..."), whose title names each table as it is organized.
// The failures are told through `notices`; InUse is told by the caller.
IndexRebuild rebuildIndexes(const Session& session, const IndexGroup& group, Progress& progress, Notices& notices);

// One table at `path` (any table of the schema, `def` its definition), its recovery record
// in `folder`, nothing shown or told: the outcome, and the system's error when NotRecorded
// or NotWritten.
struct IndexRebuildResult {
    IndexRebuild outcome = IndexRebuild::Done;
    int error = 0;
    // NotWritten, and the files could not be put back either (a disk still full): the
    // recovery record stays, and the next operation puts them back.
    bool putBackLater = false;
};
IndexRebuildResult rebuildIndexAt(const std::string& folder, const std::string& path, const TableDef& def);

// The messages of the two failures (nothing for Done and InUse), and their text. A failure
// whose files are put back only by the next operation says so: "Não foi possível gravar os
// arquivos (<the system's reason>); eles voltarão ao estado anterior na próxima operação.".
void tellIndexRebuild(Notices& notices, const IndexRebuildResult& result);
QString indexRebuildText(const IndexRebuildResult& result);

} // namespace pemk::engine
