#pragma once
// Routines of the entry modules that no screen reaches: the order selector, search
// and day filter on the entry browse, the interval delete with the difference finder,
// the next entry number, the amount of an entry, the older day-difference walk and the
// import of entries from another accounting product's text export.
#include "base/money.h"
#include "engine/period.h"
#include "engine/session.h"

#include <QString>
#include <vector>

namespace pemk::xbase { class Table; }
namespace pemk::kit { class Control; }

namespace pemk::bookkeeping {

struct EntryContext;

// Nothing.
void CADLOT1MEN();

// Order selector: "Lançamento" (tag lote1) or "Data" (tag lote2), without filter,
// first record.
void CADLOT1ORD(EntryContext& ctx, const QString& caption);
// Search by the order's caption: an entry number ("Procura", "Digite o Lançamento")
// or a day of the working month ("Digite o Dia"); not found: "Lançamento não
// Localizado !!!" / "Data não Localizada !!!" and the cursor stays.
void CADLOT1PES(EntryContext& ctx, const QString& orderCaption);
// Day filter "Selecionar o Dia": Ok shows only that day's lines on tag lote1; Cancel
// goes back to the line where the cursor was.
void CADLOT1SEL(EntryContext& ctx);

// Deletes an interval of entry numbers ("Intervalo Excluir Lançamentos"), then shows the
// difference finder. False when the interval is refused.
bool EXCINTERVALO(EntryContext& ctx);
// The deletes of EXCINTERVALO for given bounds: the entries of the interval the list holds
// when the deletion is confirmed, each under its record lock. An entry keyed or numbered
// into the interval at another station since the list was read stays; one of them deleted
// there meanwhile is named.
void deleteInterval(EntryContext& ctx, int first, int last);

// The next entry number (last on tag lote1 plus one, six digits) into `number`; when an
// entry with that number exists, "Atenção o lançamento já existe !!!" and false.
// The field showing the number is redrawn.
bool GERALOTECOD(xbase::Table& lote, QString& number, kit::Control* field = nullptr);

// The entry's debit amount, or its credit amount when it has no debit account
// (0 when there is no entry with that number). The file is left on it.
base::Money EXIBEVLR(xbase::Table& lote, const QString& number);

// One day of the older difference walk.
struct DayLine {
    QString date;  // "dd/mm/yyyy"
    base::Money debit, credit, difference;
    bool operator==(const DayLine&) const = default;
};
// Every day of the entry file with its totals; each amount counts once, whether or
// not its side names an account; a line with an amount and no account on that side
// is reported with "Atenção lançamento com valores no Debito, com codigo reduzido em
// branco". Leaves the file on tag lote1 at its first record.
std::vector<DayLine> RECALOTE(xbase::Table& lote);

// Import of entries from a text export of another accounting product into the entry file
// of `period`: asks "Deseja Importar ?", lets the user pick the file, reads it whole and
// checks every line before the first append. A file that reads whole as UTF-8 (with or
// without a byte-order mark) is read so, any other as Windows-1252; CR LF, LF and a lone
// CR each end a line, and the end-of-file mark (Ctrl-Z) with the line ends around it ends
// the file. An amount is digits, with "." only between groups of exactly three
// digits and optionally "," with one or two decimals ("12.345.678,90", "1234,5"). A line
// whose amount is written otherwise (refused with the amount as the file has it), whose
// date does not read, whose amount is negative, whose date lies outside the month, whose
// account field is neither blank nor digits fitting six places, that has fewer than five
// or more than seven fields, or that holds a character the tables' code page lacks is
// refused with its line number and nothing is appended.
// A posted month (its journal there, before or once its entry file is held) is refused
// with "Será necessário restaurar o mês". The import is one guarded run: an interrupted run
// of the company is put back first, the entry file is held exclusively (in use elsewhere:
// refused, nothing imported) and copied into the recovery record before its first line,
// each line is numbered after the last one, and a file that cannot be written puts the
// month back as it was with "Não foi possível gravar os arquivos (<the system's reason>);
// nada foi alterado."; a killed import is put back by the next run or opening.
// False when nothing was imported.
bool IMPORTARALTERDATA(const engine::Period& period);
// The same from a given file into the entry file of `period` of the session's company,
// without the question and the file choice.
bool importAlterdataFile(const engine::Session& session, const QString& path, const engine::Period& period);

} // namespace pemk::bookkeeping

namespace pemk::bookkeeping {

// Test driver operations on company NN's entry file of month MM/YY:
//   RECALOTE NN MM YY, GERALOTECOD NN MM YY, IMPORTARALTERDATA NN MM YY
void registerEntryExtrasOperations();

} // namespace pemk::bookkeeping
