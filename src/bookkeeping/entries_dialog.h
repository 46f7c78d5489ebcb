#pragma once
// Keying one entry line: the new-entry dialog (one entry after another), the edit
// dialog of the entry under the cursor, the account validators of the debit and
// credit sides and the account pickers over the working chart.
#include "base/date.h"
#include "base/money.h"
#include "bookkeeping/entries.h"
#include "core/tables.h"
#include "engine/accountmask.h"
#include "engine/period.h"

#include <QString>
#include <functional>
#include <vector>

namespace pemk::kit {
class Browse;
class Dialog;
} // namespace pemk::kit

namespace pemk::bookkeeping {

// The month keyed, who keys it and the tables of the entry screen, all open shared.
struct EntryTables {
    explicit EntryTables(const engine::Period& p) : period(p) {}
    engine::Period period;
    QString user;  // the user's name, in the delete question
    core::TablePtr con, pla, his, lote, plaref, plaecf, plapesq, hispesq;
    engine::Mask mask;  // the account mask of the control record `con`
    QString regime;     // the company's tax regime (the ECF rows the account dialogs offer)
};

// Record numbers of the month's entry file across a remake of its index, which packs the
// file: a line's number after it (0 for a line deleted before, gone with the pack). Before
// any remake, every number stays.
class Renumbering {
public:
    Renumbering() = default;
    // From the deleted marks of the records 1..n before the pack (index 0 unused).
    explicit Renumbering(const std::vector<bool>& deleted);
    uint32_t operator()(uint32_t recno) const;

private:
    std::vector<uint32_t> to_;  // by old number; empty: none moved
    uint32_t gone_ = 0;         // records the pack took out
};

// What the dialogs get from the entry screen or the grid keying screen.
struct EntryContext {
    EntryTables& t;
    EntryRows& rows;
    kit::Browse& browse;
    // The grid keying screen's window: its dialogs differ (see CADLOT2INC) and the
    // difference finder writes its progress into the window's title.
    kit::Dialog* grid = nullptr;
    // Told of the lines' new record numbers after a remake of the month's index (see
    // throughFaults), for what the screen keeps by record number.
    std::function<void(const Renumbering&)> renumbered = {};
};

// The working values of an entry dialog.
struct EntryValues {
    QString number = QStringLiteral("      ");
    QString day = QStringLiteral("01");
    base::Date date;
    QString weekday;
    QString contad = QStringLiteral("      "), nomed;
    QString contac = QStringLiteral("      "), nomec;
    base::Money amount, valord, valorc;
    QString histor = QStringLiteral("   "), nomeh;
    QString comple1 = QString(50, u' '), comple2 = QString(50, u' ');
    base::Money dayDebit, dayCredit, dayDifference;
};

// Account validators of the debit and credit fields over the chart `pla` (with the
// company's account mask, and its tax regime for the account dialogs): blank
// debit accepted; a code is zero-filled to six digits and looked up by reduced code;
// not found: "Codigo Reduzido não encontrado !!!" and the side's picker; a synthetic
// account is refused with its " - Conta sintetica" message and the code blanked.
// A blank credit code is accepted only beside a debit code.
bool CHECKPLTD(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);
bool CHECKPLTC(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);

// The account pickers "Consulta de Plano de Contas": true when an account was
// chosen (the side's code and name are then set).
bool PESQPLATD(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);
bool PESQPLATC(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);
bool PESQPLA2D(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);
bool PESQPLA1C(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v);

// The entry date and weekday from the day of the month keyed; false when the
// month has no such day.
bool COLMESANO(const engine::Period& period, EntryValues& v);
// The day totals of the saved lines of the entry date (the file stays on tag lote2).
bool SOMADATA(xbase::Table& lote, EntryValues& v);
// The debit and credit amounts derived from the amount and the codes given.
bool VALIVAL(EntryValues& v);
// The weekday name of a date ("Domingo" .. "Sabado").
QString weekdayName(const base::Date& d);

// Whether the line at `recno` was deleted at another station, as the file holds it now:
// then said so ("O lançamento 000011 foi excluído em outra estação") and the list is read
// again.
bool lineDeletedElsewhere(EntryContext& ctx, uint32_t recno);
// After this screen wrote, or was refused to write, the line at `recno`: the list read
// again when the line turned out deleted elsewhere (nothing was written), else the line put
// in place (EntryRows::lineChanged, `place` as it takes it).
void afterLineWrite(EntryContext& ctx, uint32_t recno, const EntryRows::Mark& before, bool written,
                    EntryRows::Place place = EntryRows::Place::InOrder);

// Runs `save`, a write of the month's entry file the entry screens make (or a read of its
// index beside one), through the faults of the files; false when it did not run to its end:
// - a write the system refuses (xbase::IoError: a full disk) leaves nothing of the save in
//   the file (engine/entrybook.h): told as not stored, with the system's reason
//   ("Não foi possível gravar os arquivos (<reason>); nada foi alterado."); an index that
//   write left half-written is made anew as below;
// - an index found half-written (xbase::IndexInterrupted: another station stopped in the
//   middle of a change; or found damaged) is made anew, the screen staying open: its own open of the entry
//   file closed, the index made in its progress dialog (core::remakeIndexBeside), the file
//   opened again in place, on its order and line, and the list read again. Then `save`
//   runs once more: nothing of it had been written. An index that could not be made is
//   told by its rebuild (nothing stored), and is tried again before the next one runs.
// The remake packs the file: what the screen keeps by record number follows its line
// through the context's `renumbered` (FollowLine).
// A read of the index (FaultsOf::Read: the next number, the day's figures) writes nothing
// and tells nothing of its own when the system refuses it (an index that a save of this
// station, told stored, could not clear of its mark is made anew all the same).
enum class FaultsOf { Save, Read };
bool throughFaults(EntryContext& ctx, const std::function<void()>& save, FaultsOf what = FaultsOf::Save);

// While it lives, `recno` follows its line across the remakes of the month's index
// (0 once the line is gone: deleted before the pack).
class FollowLine {
public:
    FollowLine(EntryContext& ctx, uint32_t& recno);
    ~FollowLine();
    FollowLine(const FollowLine&) = delete;
    FollowLine& operator=(const FollowLine&) = delete;

private:
    EntryContext& ctx_;
    std::function<void(const Renumbering&)> before_;
};

// The new-entry dialog loop of the entry screen.
void CADLOT1INC(EntryContext& ctx);
// Releases F2, F3 and F4, which the entry dialogs bind for the whole program.
void releaseEntryKeys();
// The edit dialog of the entry screen's current line; false when the edit was refused.
bool CADLOT1ALT(EntryContext& ctx);

// The grid keying screen's dialogs: no day totals, a complement of 50 + 47
// characters, the pickers PESQPLA2D / PESQPLA1C on the magnifier buttons; the
// new-entry dialog's "&Cancela" checks the field being left, goes to the grid's
// first line and asks "Fim da Digitação de Lançamentos ?" (No: the dialog again;
// Yes: the difference finder).
void CADLOT2INC(EntryContext& ctx);
bool CADLOT2ALT(EntryContext& ctx);

// The complement a grid edit stores: the text trimmed; a closing line's marker
// "#E#" at positions 98 to 100 of the stored complement stays there.
QString gridComplement(const QString& typed, const QString& stored);

} // namespace pemk::bookkeeping
