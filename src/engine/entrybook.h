#pragma once
// The entries of one month (LOTEmmyy) as the screens and the imports change them. Every
// write of an entry file outside the month runs goes through an EntryBook, under the locks
// a shared file asks for: an appended line is written under the lock its append takes; a
// line is changed or deleted only once its record lock is taken (one attempt, never a
// wait); a deletion of many lines skips a line whose lock is refused and says so.
// A new line is numbered when it is appended, not before (see addNumbered).
// A save either ends with the line whole in the file, or throws with nothing of it there:
// a write the system refuses (xbase::IoError, a full disk) is undone (an append cut back to
// the last whole record, a line written back as stored) and its locks released; an index
// another station left half-written (xbase::IndexInterrupted) is met before anything is
// written.
//
//   EntryBook book(*lote);
//   EntryLine line = ...;
//   std::optional<QString> number = book.addNumbered(line);
//   if (!number) ...                               // the append lock was refused
//   book.remove(recno, notices);                   // "Registro em Uso Na Rede" when locked
//
// The book reads and moves the table it is given; the caller keeps its order and filter
// where a routine's description says so.
#include "base/money.h"
#include "engine/records.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pemk::engine {

class Notices;

// The values of one entry line.
struct EntryLine {
    QString number;              // LANCAM, six digits
    std::string date;            // DATALA as "yyyymmdd"; blanks or empty: none
    QString debit, credit;       // CONTAD, CONTAC: reduced codes, blank for no account
    base::Money debitAmount;     // VALORD
    base::Money creditAmount;    // VALORC
    QString histor;              // HISTOR, standard-text code
    QString complement;          // COMPLE

    bool operator==(const EntryLine&) const = default;
};

// The fields a change writes; the others stay as stored.
struct EntryChange {
    std::optional<std::string> date;
    std::optional<QString> debit, credit;
    std::optional<base::Money> debitAmount, creditAmount;
    std::optional<QString> histor, complement;
};

// Every field of a line but its number.
EntryChange allFields(const EntryLine& line);

// A day's debits and credits.
struct DaySums {
    base::Money debits, credits;
    base::Money difference() const { return debits - credits; }
    bool operator==(const DaySums&) const = default;
};

// Which amounts a day's sums count: every amount (the entry dialog's figures, the
// difference finders), or an amount only when its side names an account (the month
// posting's day-balance check).
enum class DayCount { EveryAmount, NamedSides };

// Adds the current line of an entry file to its day's sums: the one rule of every
// day total of the entries.
void addToDay(DaySums& sums, const EntryRecord& line, DayCount count);
// The same rule for a line's two amounts and whether each side names an account.
void addToDay(DaySums& sums, base::Money debit, base::Money credit, bool debitNamed, bool creditNamed,
              DayCount count);

class EntryBook {
public:
    // The entry file, open (shared or exclusive) with its index (tags lote1..lote4).
    explicit EntryBook(xbase::Table& lote);

    xbase::Table& table() const { return *t_; }
    // Typed reads of the current line.
    const EntryRecord& record() const { return rec_; }
    // The current line's values.
    EntryLine line() const;
    // Whether the file stands on a live record.
    bool onLine() const;

    // The last entry number on tag lote1 plus one, six digits ("000001" for an empty
    // file). Leaves the file on tag lote1 at its last line. What a dialog shows before its
    // entry is saved: another station may take that number first (see addNumbered).
    QString nextNumber();
    // Whether a line with that number exists; the file stands on it when it does
    // (tag lote1).
    bool hasNumber(const QString& number);

    // Every append writes the line whole: its values in the one write that appends it
    // (xbase::Table::stageAppend), so that no other station ever reads a blank or
    // half-written line and a station stopped in the middle leaves none. Each is false (or
    // nothing), with nothing written, when the append lock stays taken elsewhere for the
    // whole append wait; the file then stands at its end, else on the new line.
    //
    // The screens and the imports number their lines with addNumbered() and addEmpty(): the
    // last number on tag lote1 is read and the line appended under one hold of the append
    // lock (xbase::Table::holdAppends), the same lock every other station's append takes,
    // so that no two lines appended by stations at the same time get one number. Held
    // exclusively or under the file lock, the hold takes nothing of its own and the number
    // is as safe.

    // Appends a line with every field of `line`, its number as given (a copy, a fixture).
    bool add(const EntryLine& line);
    // Appends a line with every field of `line` but its number, which is the last number
    // on tag lote1 plus one at the moment of the append ("000001" for an empty file): the
    // number stored.
    std::optional<QString> addNumbered(const EntryLine& line);
    // Appends a line that holds its number only (the grid's new line), numbered as
    // addNumbered() numbers.
    std::optional<QString> addEmpty();

    // Locks the line at `recno` (one attempt), asks `edit` what to change, given the line
    // as stored once locked, writes that, commits and releases it. A refused lock writes
    // nothing and says "Registro em Uso Na Rede"; a line found deleted once locked (at
    // another station) writes nothing and says so (deletedElsewhere).
    bool change(uint32_t recno, const std::function<EntryChange(const EntryLine& stored)>& edit, Notices& notices);
    // Writes every field of `line` but the number into the line at `recno`.
    bool replace(uint32_t recno, const EntryLine& line, Notices& notices);

    // What a write over a line read earlier (a dialog's) came to.
    enum class Written { Done, Refused, Deleted, Changed };
    // As change(), for a dialog that read the line at `recno` as `loaded` and writes it
    // back whole: the edit is written only when the line as stored once locked is still
    // `loaded`. A line another station changed since is left as stored and told
    // (changedElsewhere), and the file stands on it, for the dialog to show it again.
    Written changeLoaded(uint32_t recno, const EntryLine& loaded,
                         const std::function<EntryChange(const EntryLine& stored)>& edit, Notices& notices);
    // Deletes the line at `recno` under its lock; false when the lock is refused or the
    // line is found deleted once locked (both told). `asListed` (when given) answers, once
    // the line is locked, whether it is still the line the screen's list showed there; one
    // that is not (another station changed it since) is told (changedElsewhere) and stays.
    bool remove(uint32_t recno, Notices& notices, const std::function<bool()>& asListed = {});

    // Deletes the line at `recno` when nothing was keyed into it (it holds its number
    // only); a line another user holds locked stays, and nothing is said.
    bool removeUnkeyed(uint32_t recno);
    // Deletes, among the lines at `recnos` (the lines a screen's list held, never a line
    // the file gained since), those that `selected` takes as stored once locked, in that
    // order. A refused lock skips the line, told; a line of them another station deleted
    // meanwhile that `selected` takes is told (deletedElsewhere). `asListed` (when given)
    // answers, once the line is locked, whether the file's line is still the one the list
    // held there; one that is not (another entry took its record, or it changed since) is
    // told (changedElsewhere) and stays. The number of lines deleted.
    int removeWhere(const std::vector<uint32_t>& recnos, const std::function<bool(const EntryLine&)>& selected,
                    Notices& notices, const std::function<bool()>& asListed = {});
    // The closing entries among `recnos` (complement holding the closing mark).
    int removeClosing(const std::vector<uint32_t>& recnos, Notices& notices,
                      const std::function<bool()>& asListed = {});
    // The lines among `recnos` numbered `first` to `last` (entry numbers). Leaves the file
    // at its first line.
    int removeInterval(const std::vector<uint32_t>& recnos, int first, int last, Notices& notices,
                       const std::function<bool()>& asListed = {});
    // The lines an import made (a "*" in column 100 of the complement) dated from
    // `first` to `last` ("yyyymmdd", both included), in number order.
    int removeImported(const std::string& first, const std::string& last, Notices& notices);

    // The sums of the lines dated `date` ("yyyymmdd"), walked on tag lote2; the file goes
    // back to the line it stood on and stays on tag lote2.
    DaySums daySums(const std::string& date, DayCount count);

private:
    std::optional<QString> appendNumbered(const EntryLine* line);
    bool appendStaged();
    bool lock(uint32_t recno, Notices& notices);
    // Whether the locked line is live; a deleted one is told (deletedElsewhere).
    bool liveOnceLocked(Notices& notices);
    // The line at `recno` locked, read as stored then, and not deleted: a deleted one is
    // told (deletedElsewhere) and its lock released.
    bool lockLive(uint32_t recno, Notices& notices);
    // Whether the locked line is still the one a screen's list showed (`asListed`, when
    // given); one that is not is told (changedElsewhere).
    bool listedOnceLocked(const std::function<bool()>& asListed, Notices& notices);
    void write(const EntryChange& change);
    // Commits the change of the locked line and releases its lock, also when the change
    // cannot be written (the error goes on).
    void commitLocked();

    xbase::Table* t_;
    EntryRecord rec_;
};

// Whether a stored complement marks a line an import made ("*" in column 100).
bool isImportedComplement(std::string_view comple);
// The complement of an imported line: the text, cut or padded to 99 bytes, then "*".
std::string importedComplement(std::string_view text);
// Whether a complement marks a closing entry.
bool isClosingComplement(const QString& complement);
// What a screen says of a line it was to write when another station had deleted it:
// "O lançamento 000011 foi excluído em outra estação".
QString deletedElsewhere(const QString& number);
// What a screen says of a line it was to write back when another station had changed it:
// "O lançamento 000002 foi alterado em outra estação".
QString changedElsewhere(const QString& number);

} // namespace pemk::engine
