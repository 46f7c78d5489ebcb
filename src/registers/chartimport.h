#pragma once
// Imports that fill a chart from a delimited text file: the ECD referential chart
// (PLANOREF, ";"), the ECF referential chart (PLANOECF, "|", rows added to those kept)
// and the open company's chart of accounts (PLANO, ";"). Each line ended by CR LF is one
// row; text is stored byte for byte (no trimming, no change of character set), cut to the
// column's width. The whole file is read and checked before anything changes, and the
// table is held whole while it changes: a cancelled choice, a file that cannot be read, a
// line without a valid code, a file without a line to import or a table in use elsewhere
// leaves the target as it was.
#include <QByteArray>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace pemk::registers {

bool IMPORTARPLANOREFERENCIAL();
bool IMPORTARPLANOREFERENCIALECF();
bool IMPORTARPLANODECONTAS();

inline const QString kImportDone = QStringLiteral("Atenção importação Finalizada!");
inline const QString kImportDoneTitle = QStringLiteral("Informação Concluido");
// Told when the chosen file cannot be read; nothing has changed.
inline const QString kImportUnreadable = QStringLiteral("Não foi possível ler o arquivo escolhido; nada foi importado.");
// Told when a line's code is not a code (digits only; in the referential charts, groups of
// digits joined by dots); %1 is the line's number in the file. Nothing has changed.
inline const QString kImportBadCode =
    QStringLiteral("Linha %1 do arquivo com código inválido, nada foi importado.");
// Told when the file holds no line to import. Nothing has changed.
inline const QString kImportNoLines =
    QStringLiteral("O arquivo escolhido não tem nenhuma linha para importar, nada foi importado.");
// Told when another station uses the chart (a row or the whole table locked). Nothing has
// changed.
inline const QString kImportInUse = QStringLiteral("Arquivo em uso na rede, nada foi importado.");
// The end of the message told when the copy that puts the table back after a stop cannot
// be written ("Não foi possível gravar o arquivo de recuperação (<the system's reason>); "
// before it). Nothing has changed.
inline const QString kImportNotRecorded = QStringLiteral("a importação não foi feita.");
// The end of the message told when the table could not be written ("Não foi possível gravar
// os arquivos (<the system's reason>); " before it): it was put back from its copy (or,
// where even that failed, the next run puts it back).
inline const QString kImportNothingDone = QStringLiteral("nada foi importado.");

// The pieces of one line split at every delimiter (empty pieces count; no quoting).
std::vector<std::string> splitImportLine(const std::string& line, char delimiter);
// The lines of a file's bytes, split at CR LF (a lone LF ends a line as well; a last line
// without its end counts). Blank lines are left out.
std::vector<std::string> importLines(const QByteArray& bytes);
// The same lines with their 1-based line numbers in the file.
std::vector<std::pair<int, std::string>> numberedImportLines(const QByteArray& bytes);
// A ddmmyyyy date as "yyyymmdd"; empty when blank or impossible.
std::string importDate(const std::string& ddmmyyyy);

} // namespace pemk::registers
