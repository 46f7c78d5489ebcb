#pragma once
// Entries of one month imported from a fixed-width text file, and their deletion.
//
//   IMPOR0011  "Importar Registros": appends the month's records of a file of 127-character
//              records to the month's entry file of the open company;
//   IMPOE0011  "Excluir Importação": deletes, for a span of days, the lines such an
//              import made.
//
// An imported line carries the standard text "025" and a "*" in column 100 of its
// complement; the deletion takes only lines marked so. Both first ask for the period
// (keying mode) and check that the previous month is keyed, the month's entry file
// exists, the month is not posted and the year is not closed.
//
// The whole file is read and every record of the month checked before anything is
// appended. A file that reads whole as UTF-8 (with or without a byte-order mark) is read
// so, any other in the tables' code page (Windows-1252); record lengths and positions
// count characters, one byte each in the latter. Records follow one another with nothing
// between them; a short last record is read as far as it goes and the rest taken as
// blanks (a line end or end-of-file mark closing the file is no part of it). A record
// whose month does not read, or a record of the month whose date or amount does not read,
// whose amount is negative or that holds a character the tables' code page lacks, is
// refused with the record's number and nothing is appended. Lines are appended under the
// entry file's append lock.
#include "base/money.h"
#include "engine/entrybook.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace pemk::exchange {

inline constexpr int kImportRecordLength = 127;

// One record of the import file, as it becomes a line of the entry file.
struct ImportRecord {
    int number = 0;        // 1-based position in the file
    QString month;         // positions 5-6
    std::string date;      // "yyyymmdd" from positions 1-8
    std::string contad;    // positions 14-19
    std::string contac;    // positions 31-36
    base::Money amount;    // positions 48-61
    std::string comple;    // positions 65-114, 49 blanks, "*": 100 bytes
};

// The records of an import file of `month` ("01".."12") of `year` (four digits), in file
// order; records of another month, or of the month of another year, are passed over.
// A refusal names the first broken record (1-based) in badRecord and says why.
struct ImportFile {
    std::vector<ImportRecord> records;
    int badRecord = 0;
    QString why;
    bool ok() const { return badRecord == 0; }
};
ImportFile readImportFile(const QByteArray& bytes, const QString& month, int year);

// The complement of an imported line, and whether a stored complement marks one.
using engine::importedComplement;
using engine::isImportedComplement;

void IMPOR0011();
void IMPOE0011();

// Driver operations IMPOR0011 [NN] and IMPOE0011 [NN] (NN: the open company, "01" when
// left out), with the data root as TMAE.
void registerEntryImportOperations();

} // namespace pemk::exchange
