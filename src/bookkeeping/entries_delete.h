#pragma once
// The entry screen's operations on many entries: deleting the entry under the
// cursor, deleting by filters, and the difference finder that lists every day of
// the month with its debits minus credits.
#include "base/money.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::bookkeeping {

struct EntryContext;
class EntryRows;

// Asks "Deseja excluir este registro ? <user> ", locks and deletes the current
// entry, then shows the difference finder. Nothing changes after No or a refused lock;
// an entry another station deleted, or changed since the list showed it, is named and
// nothing is deleted (a changed one stays, the list showing it as stored). True when the
// entry was deleted here.
bool CADLOT1EXC(EntryContext& ctx);

// The filters of the delete by filters ("Excluir por período").
struct DeleteFilters {
    bool debit = false;         // "Conta Débito"
    QString contad = QStringLiteral("      "), nomed;
    bool otherCredits = false;  // "Outros Créditos"
    bool credit = false;        // "Conta Crédito"
    QString contac = QStringLiteral("      "), nomec;
    bool otherDebits = false;   // "Outros Débitos"
    bool numbers = false;       // "Lançamento"
    int firstNumber = 0, lastNumber = 0;
    bool closing = false;       // "Lançamento do Encerramento"
    bool days = false;          // "Dia"
    int firstDay = 0, lastDay = 0;
};

// Whether the filters select the current entry of `lote` (the closing box aside).
bool entrySelected(const DeleteFilters& f, const QString& contad, const QString& contac, const QString& lancam,
                   const QString& day);

// The dialog "Excluir por período"; "&Confirmar" deletes the entries the filters select
// as the browse shows them, in its order and within its filter, each under its record
// lock; one another station deleted, or changed since the browse showed it (into another
// day, say), is named and stays.
void CADLOT1EX1(EntryContext& ctx);
// The deletes of "&Confirmar" for given filters.
void deleteByFilters(EntryContext& ctx, DeleteFilters f);

// What the difference finder finds: each day's line (its date "dd/mm/yyyy" and its
// debits minus credits) and the messages about amounts without an account, in the order
// they are told.
struct FinderResult {
    struct Day {
        QString date;
        base::Money difference;
        bool operator==(const Day&) const = default;
    };
    std::vector<Day> days;
    QStringList messages;
    bool operator==(const FinderResult&) const = default;
};
// From the day totals the screen's rows keep, the rows refreshed first (another station's
// changes read); `onDay` is told each day's date as it is taken.
FinderResult finderFromRows(EntryRows& rows, const std::function<void(const QString& date)>& onDay = {});
// The same found by walking the whole month on tag lote2 (the file's order and record
// are not kept).
FinderResult finderByWalk(xbase::Table& lote);

// The difference finder: every day of the month with its difference, amounts
// without an account reported; leaves the file on tag lote1 at its first record,
// without filter. Always true.
bool CADLOT1VIS(EntryContext& ctx);

} // namespace pemk::bookkeeping
