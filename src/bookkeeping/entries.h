#pragma once
// The entry screen of one month ("Digitação"): the period checks, the month's
// entry file made when missing, and the browse of its entry lines with the
// column-header menu (order, filter, search, clear) and the value prompt.
#include "base/money.h"
#include "engine/period.h"
#include "kit/browse.h"

#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pemk::xbase { class Table; }
namespace pemk::kit { class Browse; }
namespace pemk::core { struct App; }

namespace pemk::bookkeeping {

// The one amount shown for the current line of the entry file: the credit amount
// of a credit-only line, the debit amount of a debit-only line or of a line with
// both, otherwise 0.
base::Money CADLOT1VALOR_DIGITACAO(const xbase::Table& lote);

// Colours of the entry value: text and background of a line that is not selected,
// then of the selected line while the browse has the focus.
struct ValueColours {
    QColor fore, back, selectedFore, selectedBack;
    bool operator==(const ValueColours&) const = default;
};
ValueColours CADLOT1VALOR_DIGITACAO_MUDACOR(const xbase::Table& lote);

// The name of the account with this reduced code (read as a number, zero-filled to
// six digits) on a handle of the working chart; "" when none or blank. The chart's
// order and record are kept.
QString NOMECONTACONTABI1(xbase::Table& plapesq, const QString& code);
// The text of the standard text with this code (zero-filled to three digits); ""
// when none. The table's order and record are kept.
QString NOMEHISTOCONTABIL(xbase::Table& hispesq, const QString& code);

// What a column of the entry browse shows and what its header menu acts on.
enum class EntryColumnKind { FieldText, DerivedText, DerivedNumber };
struct EntryColumn {
    QString header;
    int width;
    QString menuCaption;
    int fieldPos;  // position of the column's field in the entry file
    EntryColumnKind kind;
};
// The ten columns of the entry browse, in order.
const std::vector<EntryColumn>& entryColumns();

// The entry file as the browse lists it: in its tag order or in a temporary order
// made from a column, restricted by an optional column filter. Rows follow the
// file's current record.
//
// The lines are read in one pass over the file, each account name and standard text
// looked up once per reading; the cells are made when asked for. A change this screen
// makes to one line is put in place (lineChanged) without reading the month again.
// Another station's work is told by the file itself, not by its times (a shared folder
// may keep them coarse or cached): lines appended since the list was read (the header's
// record count) are read and put in place as added lines; a line changed, deleted or
// recalled in place elsewhere moves the file's change stamp (xbase::Table::changeStamp),
// and then the whole list is read again. The whole list is read again, too, when its
// order or filter changes. Each day's totals for the difference finder are kept with the
// lines, so that the finder does not walk the month again.
class EntryRows : public kit::RowSource {
public:
    EntryRows(xbase::Table& lote, xbase::Table& plapesq, xbase::Table& hispesq);

    // What a row shows of its line: the fields' text as stored (trailing blanks dropped),
    // the names looked up.
    struct LineText {
        QString lancam, contad, contac, histor, comple;
        std::string date;  // DATALA "yyyymmdd", blanks when empty
        base::Money valord, valorc;
        QString nomeD, nomeC, nomeH;
    };

    // Reads the rows again (the file's current record is kept).
    void reload();
    // Brings the rows up to the entry file: the lines appended since they were read are
    // added; the whole list is read again when a line was changed in place since, other
    // than by the changes lineChanged was told of.
    void refresh();
    // Taken before this screen changes, appends or deletes a line: the file's change stamp
    // then, whether the rows had seen every change it counts, and the changes this screen's
    // open of the file had made.
    struct Mark {
        bool current = false;
        uint32_t stamp = 0;
        uint32_t moved = 0;
    };
    Mark mark() const;
    // Where a changed line goes: into its place in the order and filter in force, or kept
    // on its row (the line being keyed in the grid) until the cursor leaves that row.
    enum class Place { InOrder, KeepRow };
    // After the change: the line at `recno` read again and put in its place in the order
    // and filter in force (dropped when deleted, added when new), with the lines appended
    // meanwhile; the whole list is read again instead when the rows were not current before
    // the change, or when another station changed a line in place since. The file's current
    // record is kept while a row shows it; the current line that left the list gives its
    // place to the next row shown (the last one at the end).
    void lineChanged(uint32_t recno, Mark before, Place place = Place::InOrder);
    // The line kept on its row by a KeepRow change (0: none).
    uint32_t keptLine() const { return kept_; }
    // The kept line put in its place in the order and filter in force.
    void releaseKeptLine();

    // What the difference finder shows of one day of the month, from the lines as read
    // and changed here: the sums of every amount, and the lines that carry an amount on a
    // side without an account, in record order.
    struct DayTotal {
        std::string date;  // "yyyymmdd", blanks when empty
        base::Money debits, credits;
        struct Unnamed {
            QString lancam;
            bool debit = false, credit = false;
        };
        std::vector<Unnamed> unnamed;
    };
    // Every day of the month with a line, in date order (an empty date first).
    std::vector<DayTotal> dayTotals() const;

    // Bumped by every reload.
    int generation() const { return generation_; }
    // Bumped by every change of the rows (a reload or a line put in place).
    int revision() const { return revision_; }
    // Lines read from the entry file so far (each reload reads every line).
    long linesRead() const { return linesRead_; }

    int rowCount() const override { return static_cast<int>(visible_.size()); }
    int currentRow() const override;
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    // The line of a row; an empty line when there is no such row.
    LineText lineAt(int row) const;

    // Back to a tag of the file (the temporary order is dropped), at its first record. The
    // rows are read again when the order changes, else refreshed.
    void setTag(const char* tag);
    // A temporary order on a column (0-based); first record.
    void setTempOrder(int column);
    // Name of the order in force: the tag's, or "loteTEMP"/"loteEXTR" + field position.
    QString orderName() const;

    // Keeps only the lines matching a value typed for a column (text or amount).
    void setFilter(int column, const QString& text, base::Money amount = {});
    // Drops the filter (the rows are read again); without one, the rows are refreshed.
    void clearFilter();
    bool hasFilter() const { return filter_.has_value(); }
    // The first row (in the current order and filter) matching the value; none: -1.
    int find(int column, const QString& text, base::Money amount = {}) const;

    const xbase::Table& table() const { return lote_; }
    // The record numbers of the lines the list holds numbered `first` to `last` (six
    // digits) as it read them, shown or kept out by the filter, in record order: what the
    // interval delete acts on (the lines appended since the list was read are not among
    // them).
    std::vector<uint32_t> linesNumbered(const QString& first, const QString& last) const;
    // Whether the file's current line is still, field for field, the line the list read
    // at that record: false when another entry took its place since (the lines of a run
    // put back, and others appended in their places) or the list never read one there.
    bool asRead() const;

    // Record number of a row; 0 when there is no such row.
    uint32_t recnoAt(int row) const { return row >= 0 && row < rowCount() ? lines_[visible_[row]].recno : 0; }
    // The row showing the line at `recno`; -1 when no row shows it.
    int rowOf(uint32_t recno) const;

    // The side colours of a row's entry value.
    ValueColours colours(int row) const;

    // The key a column compares and sorts with, for a row.
    QString key(int row, int column) const;

private:
    // One line of the entry file as read: its amounts and its names in the pool; the
    // bytes of its text fields are the store's slot of the same index.
    struct Line {
        uint32_t recno = 0;
        bool live = true;  // false once deleted: it is in no row
        int nomeD = -1, nomeC = -1, nomeH = -1;  // -1: no name
        int64_t valord = 0, valorc = 0;
    };
    // The text fields kept of each line, in the store's order.
    enum Stored { sLancam, sDate, sContad, sContac, sHistor, sComple, sCount };
    struct Filter {
        int column;
        QString text;
        base::Money amount;
    };
    class Names;
    // The current record as the line of index `index`, its bytes written to its slot.
    Line readLine(Names& names, size_t index);
    // The tag's key of a line (the file is moved).
    std::string orderKey(uint32_t recno);
    std::string_view bytes(const Line& l, Stored f) const;
    QString stored(const Line& l, Stored f) const;  // as stored, padded
    QString text(const Line& l, Stored f) const;    // trailing blanks dropped
    const QString& name(int id) const;
    QString lineKey(const Line& l, int column) const;
    QString lineCell(const Line& l, int column) const;
    bool matches(const Line& l, int column, const QString& text, base::Money amount) const;
    // Whether line a comes before line b in the temporary order or the natural order.
    bool before(const Line& a, const Line& b) const;
    void position();
    // The line of index `index` out of the rows, then back where the order and filter in
    // force put it when it matches (the file is moved).
    void place(int index);
    // Row of a line's index; -1 when no row shows it.
    int rowOfIndex(int index) const;
    // When no row shows the current record: the row at `row` (the last one past the end),
    // or past the end when there are no rows.
    void keepCurrentShown(int row);
    // A line's amounts added to (+1) or taken from (-1) its day.
    void countDay(const Line& l, int sign);
    // The line at `recno` (at most the file's count) read again, its day counted again, and
    // put in its place in the order and filter in force (dropped when deleted, added when
    // new) unless it is the line kept on its row. The row it had before (-1: none).
    int update(Names& names, uint32_t recno);
    // The lines appended since the rows read the file (records after `known_`), put in
    // place. The file's current record is not kept.
    void readAppended(Names& names);
    // Whether the file holds fewer records than the rows read (it was written back).
    bool shrunk();

    xbase::Table& lote_;
    xbase::Table& plapesq_;
    xbase::Table& hispesq_;
    std::vector<Line> lines_;
    std::vector<int> visible_;  // indexes into lines_, in the order shown
    std::vector<int> lineOf_;   // per record number: index into lines_, or -1
    std::string store_;         // the lines' text fields, `stride_` bytes a line
    size_t stride_ = 0;
    size_t offset_[sCount] = {};
    size_t width_[sCount] = {};
    std::vector<QString> names_;  // the names the lines show
    std::optional<int> tempColumn_;
    std::optional<Filter> filter_;
    int tag_ = 0;  // the tag the rows were read in (0: natural order or temporary)
    uint32_t stamp_ = 0;  // the change stamp the rows have seen every change of
    uint32_t known_ = 0;  // records read: every one up to this record number
    int generation_ = 0;
    int revision_ = 0;
    long linesRead_ = 0;
    mutable int lastRow_ = 0;  // where currentRow() found the current record last
    uint32_t kept_ = 0;        // the line kept on its row (record number), 0: none
    // The finder's figures of each day (by "yyyymmdd"): cents, lines, and the record
    // numbers of the lines with an amount on a side without an account.
    struct Day {
        int64_t debits = 0, credits = 0;
        int lines = 0;
        std::set<uint32_t> unnamed;
    };
    std::map<std::string, Day> days_;
};

// The value prompt: the title strip (default "Pesquisa de Dados e Informaçoes"),
// one field "Informe" upper-casing letters; true after "&Confirmar" with the value
// updated, false after "&Retornar".
bool PESQTELA(QString& value, const QString& title = {});
bool PESQTELA(base::Money& value, const QString& title = {});

// The column-header menu's actions on a column (0-based) of the browse.
void MENUFILTRAPESQUISA_4(EntryRows& rows, int column, kit::Browse& browse);  // order
void MENUFILTRAPESQUISA_1(EntryRows& rows, int column, kit::Browse& browse);  // filter
void MENUFILTRAPESQUISA_2(EntryRows& rows, int column, kit::Browse& browse);  // search
void MENUFILTRAPESQUISA_3(EntryRows& rows, int column, kit::Browse& browse);  // clear
// The menu itself: a pop-up at the click with "Ordem", "Filtrar", "Pesquisar" and
// "Limpar   "; the chosen item runs inside a wait box, then the browse redraws.
void MENUFILTRAPESQUISA(int clickRow, int clickCol, EntryRows& rows, int column, kit::Browse& browse);

// The entry screen. False when every month of the working year is posted; true
// otherwise. Every table is closed when it returns.
bool CADLOT1();

// The period dialog of the entry screens, again after each failed check of the
// period chain (with its message); nothing when cancelled.
std::optional<engine::Period> askEntryPeriod();
// The entry file of t.period made (and its index) when missing, then the tables of the
// entry screens opened shared, the account mask copied and the entry file on tag
// lote1 at its first record. A table that cannot be opened: "Arquivo está em uso em
// modo exclusivo", every table closed and Refused. A month found posted once its entry
// file is open (posted at another station since the period chain looked): "Sera
// necessário restaurar o mês", every table closed and Posted. While the entry file is
// open here no posting of the month can start.
struct EntryTables;
enum class EntryOpen { Opened, Posted, Refused };
EntryOpen openEntryTables(EntryTables& t);
// The month the entry screens key, with its tables open: the period dialog and its chain
// (askEntryPeriod), then openEntryTables; a month found posted opens the period dialog
// again. Nothing after Cancel or a refused open (said so).
std::optional<EntryTables> openEntryMonth(const core::App& app);
// The entry screens' tables for `period`, not yet open, with the user's name and the
// company's tax regime the entry routines take from the program's values `app`.
EntryTables entryTablesFor(const engine::Period& period, const core::App& app);

// Title of the screen for the month keyed.
QString entryScreenTitle(const engine::Period& period);

// Test driver operation "CADLOT1" [company number]: exit 1 when the screen was refused.
void registerEntryScreenOperations();

} // namespace pemk::bookkeeping
