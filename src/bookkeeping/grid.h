#pragma once
// The grid keying screen of one month ("D.Rápida"): the month's entry file keyed
// directly in the cells of a grid. Each cell is checked and written when its edit
// is confirmed; the numeric keypad's plus key (or the complement's question)
// appends a line, its minus key deletes one; the entry dialogs, deletes, finder
// and listing of the entry screen are reached from its buttons.
#include "base/money.h"
#include "bookkeeping/entries_dialog.h"
#include "kit/browse.h"

#include <QString>
#include <unordered_map>
#include <vector>

namespace pemk::kit { class Dialog; }

namespace pemk::bookkeeping {

class EntryRows;

// The entry file as the grid lists it, over the entry screen's rows (their order,
// filter and current record): eleven columns per line, made from a row's line when
// asked for.
class GridRows : public kit::RowSource {
public:
    explicit GridRows(EntryRows& rows) : rows_(rows) {}
    int rowCount() const override;
    // -1 while the grid has no line under its cursor (see dropCursor).
    int currentRow() const override;
    // A row gone to (picked by the user, or the screen's own new line) is under the cursor;
    // going to the row shown under it already moves the cursor to no other line.
    void goTo(int row) override;
    QString cell(int row, int column) const override;

    // No line under the cursor, until a row is gone to: after the line under it turned out
    // deleted at another station, nothing typed may go into a line the user did not pick.
    void dropCursor()
    {
        none_ = true;
        line_ = 0;
    }
    // The line the cursor was put on last (a row gone to, a cell written there), by record
    // number; 0: none. The list read again may have taken it away since (deleted at another
    // station) and shown the cursor on another line.
    uint32_t cursorLine() const { return line_; }
    void setCursorLine(uint32_t recno) { line_ = recno; }

    // What the editing conditions read of a line.
    struct Line {
        QStringList cells;
        bool debitAccount = false, creditAccount = false;
        base::Money valord, valorc;
    };
    const Line& line(int row) const;

private:
    EntryRows& rows_;
    // The lines made since the rows last changed, by row.
    mutable std::unordered_map<int, Line> made_;
    mutable int revision_ = -1;
    bool none_ = false;
    uint32_t line_ = 0;
};

// The grid screen's state shared by its cell saves: the tables, the rows, the grid,
// the window and the working values of the validators.
struct GridScreen {
    EntryContext ctx;
    GridRows& grid;
    EntryValues v;
    QString TORDEM = QStringLiteral("Lançamento");
    // Lines this screen appended (record numbers), in order: the guard's lines, and the
    // clean-up on closing.
    std::vector<uint32_t> appended = {};
};

// The completeness guard of the last line this screen appended (a line another station
// appended is its own to finish): it needs a debit or a credit account, a standard-text
// code and an amount above 0; the first missing one is told (title "Informação") and the
// cursor is left on that line. No line of this screen's left: it passes.
bool CADLOT2_LIBERADO(GridScreen& g);
// Appends a line with the next entry number only (guard first).
void CADLOT2_INCLUIR(GridScreen& g);
// Deletes the current line (as the "E&xcluir" button); nothing without a line under the
// cursor.
void CADLOT2_REMOVER(GridScreen& g);

// The cell saves of the current line; each locks the line before it writes.
void CADLOT2_SALVADIA(GridScreen& g, const QString& value);
void CADLOT2_SALVACONTAD(GridScreen& g, const QString& value, bool button);
void CADLOT2_SALVACONTAC(GridScreen& g, const QString& value, bool button);
void CADLOT2_SALVAVALORD(GridScreen& g, const QString& value);
void CADLOT2_SALVAVALORC(GridScreen& g, const QString& value);
void CADLOT2_SALVAHISTOR(GridScreen& g, const QString& value, bool button);
void CADLOT2_SALVACOMPLE(GridScreen& g, const QString& value);

// Order ("Lançamento" or "Data"), search by the order's caption, day filter.
void CADLOT2ORD(GridScreen& g, const QString& caption);
void CADLOT2PES(GridScreen& g);
void CADLOT2SEL(GridScreen& g);

// The buttons' routines over the grid.
bool CADLOT2EXC(EntryContext& ctx);
bool CADLOT2VIS(EntryContext& ctx);
void CADLOT2REL(EntryContext& ctx);
bool EXCINTERVAL2(EntryContext& ctx);

// The screen. Every table is closed when it returns.
void CADLOT2();

// The window's size in pixels and the grid's width for a screen width.
struct GridLayout {
    int windowWidth, windowHeight, gridWidth, gridHeight;
};
GridLayout gridLayout(int screenWidth);

} // namespace pemk::bookkeeping
