#pragma once
// Imports that fill a chart from a delimited text file: the ECD referential chart
// (PLANOREF, ";"), the ECF referential chart (PLANOECF, "|", rows added to those kept)
// and the open company's chart of accounts (PLANO, ";"). Each line ended by CR LF is one
// row; text is stored byte for byte (no trimming, no change of character set), cut to the
// column's width. The file is read before anything changes: a cancelled choice or a file
// that cannot be read leaves the target as it was.
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace pemk::registers {

bool IMPORTARPLANOREFERENCIAL();
bool IMPORTARPLANOREFERENCIALECF();
bool IMPORTARPLANODECONTAS();

inline const QString kImportDone = QStringLiteral("Atenção importação Finalizada!");
inline const QString kImportDoneTitle = QStringLiteral("Informação Concluido");
// Told when the chosen file cannot be read; nothing has changed.
inline const QString kImportUnreadable = QStringLiteral("Não foi possível ler o arquivo escolhido; nada foi importado.");
// Told when a row cannot be added (another station keeps the table locked); the rows
// imported until then stay.
inline const QString kImportStopped =
    QStringLiteral("Não foi possível incluir um registro (arquivo em uso na rede); importação interrompida.");

// The pieces of one line split at every delimiter (empty pieces count; no quoting).
std::vector<std::string> splitImportLine(const std::string& line, char delimiter);
// The lines of a file's bytes, split at CR LF (a lone LF ends a line as well; a last line
// without its end counts). Blank lines are left out.
std::vector<std::string> importLines(const QByteArray& bytes);
// A ddmmyyyy date as "yyyymmdd"; empty when blank or impossible.
std::string importDate(const std::string& ddmmyyyy);

// Menu entry routines of the three imports.
void registerChartImportRoutines();
// Test driver operations IMPORTARPLANOREFERENCIAL, IMPORTARPLANOREFERENCIALECF and
// IMPORTARPLANODECONTAS [company number].
void registerChartImportOperations();

} // namespace pemk::registers
