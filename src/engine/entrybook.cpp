/*
 * Carries out the month's entry book: the one day-sum rule, the complement markers, the two
 * messages, and every EntryBook write over an xbase table. A change or deletion runs lock (one
 * attempt), then liveOnceLocked and, for list-driven deletions, listedOnceLocked; any refusal
 * releases the lock and returns before anything is written. An append stages the record, fills it
 * through write() and finishes in appendStaged; a numbered append reads the last number and
 * appends under one append hold. Reads go through rec_, which follows the record t_ stands on, so
 * each routine first moves t_ to the line it means.
 */
#include "engine/entrybook.h"

#include "engine/entrytotals.h"
#include "engine/notices.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

// Pads with zeros on the left to six places: 42 gives "000042"; rightJustified does not cut, so a
// number of more than six digits comes back whole.
QString sixDigits(long long n) { return QString::number(n).rightJustified(6, QLatin1Char('0')); }

} // namespace

void addToDay(DaySums& sums, const EntryRecord& line, DayCount count)
{
    addToDay(sums, line.money(Entry::VALORD), line.money(Entry::VALORC), !line.isBlank(Entry::CONTAD),
             !line.isBlank(Entry::CONTAC), count);
}

void addToDay(DaySums& sums, base::Money debit, base::Money credit, bool debitNamed, bool creditNamed,
              DayCount count)
{
    // With EveryAmount both amounts are added whatever the accounts; with NamedSides a side counts
    // only when its account is not blank: 10.00 on a blank CONTAD and 10.00 on a named CONTAC add
    // 0.00 debit and 10.00 credit.
    const bool every = count == DayCount::EveryAmount;
    if (every || debitNamed)
        sums.debits += debit;
    if (every || creditNamed)
        sums.credits += credit;
}

// Column 100 is index 99, so a complement shorter than 100 bytes is never taken as imported.
bool isImportedComplement(std::string_view comple) { return comple.size() >= 100 && comple[99] == '*'; }

std::string importedComplement(std::string_view text)
{
    // substr cuts a longer text to 99 bytes and resize pads a shorter one with spaces, so the
    // result is always 100 bytes with "*" at index 99, exactly what isImportedComplement looks
    // for.
    std::string c(text.substr(0, 99));
    c.resize(99, ' ');
    return c + '*';
}

// Finds the marker anywhere in the complement, not only at its end.
bool isClosingComplement(const QString& complement) { return complement.contains(kClosingMarker); }

QString deletedElsewhere(const QString& number)
{
    return QStringLiteral("O lançamento ") + number.trimmed() + QStringLiteral(" foi excluído em outra estação");
}

QString changedElsewhere(const QString& number)
{
    return QStringLiteral("O lançamento ") + number.trimmed() + QStringLiteral(" foi alterado em outra estação");
}

EntryBook::EntryBook(xbase::Table& lote) : t_(&lote), rec_(lote) {}

// Past the end, a record number above the count, or a deleted record all count as not standing on
// a line.
bool EntryBook::onLine() const { return !t_->eof() && t_->recNo() <= t_->recCount() && !t_->isDeleted(); }

EntryLine EntryBook::line() const
{
    EntryLine l;
    l.number = rec_.text(Entry::LANCAM);
    l.date = rec_.dtos(Entry::DATALA);
    l.debit = rec_.text(Entry::CONTAD);
    l.credit = rec_.text(Entry::CONTAC);
    l.debitAmount = rec_.money(Entry::VALORD);
    l.creditAmount = rec_.money(Entry::VALORC);
    l.histor = rec_.text(Entry::HISTOR);
    l.complement = rec_.text(Entry::COMPLE);
    return l;
}

QString EntryBook::nextNumber()
{
    t_->setOrder("lote1");
    t_->goBottom();
    // An empty file (eof after goBottom) gives 1; otherwise the trimmed stored number plus one:
    // "000041" gives "000042". A number that does not parse reads as 0 and gives "000001".
    return sixDigits(t_->eof() ? 1 : rec_.text(Entry::LANCAM).trimmed().toLongLong() + 1);
}

bool EntryBook::hasNumber(const QString& number)
{
    t_->setOrder("lote1");
    return t_->seek(textToDisk(number));
}

void EntryBook::write(const EntryChange& c)
{
    // Only the fields the change holds are written; nothing is committed here, which is left to
    // appendStaged or commitLocked.
    if (c.date)
        rec_.setDtos(Entry::DATALA, *c.date);
    if (c.debit)
        rec_.setText(Entry::CONTAD, *c.debit);
    if (c.credit)
        rec_.setText(Entry::CONTAC, *c.credit);
    if (c.debitAmount)
        rec_.setMoney(Entry::VALORD, *c.debitAmount);
    if (c.creditAmount)
        rec_.setMoney(Entry::VALORC, *c.creditAmount);
    if (c.histor)
        rec_.setText(Entry::HISTOR, *c.histor);
    if (c.complement)
        rec_.setText(Entry::COMPLE, *c.complement);
}

EntryChange allFields(const EntryLine& l)
{
    // The number is left out, so a write never overwrites the LANCAM that add and appendNumbered
    // set or that change keeps.
    return {l.date, l.debit, l.credit, l.debitAmount, l.creditAmount, l.histor, l.complement};
}

bool EntryBook::add(const EntryLine& line)
{
    // The record is staged before any field is set, so LANCAM and the other fields go to the file
    // in the single write appendStaged makes.
    t_->stageAppend();
    rec_.setText(Entry::LANCAM, line.number);
    write(allFields(line));
    return appendStaged();
}

std::optional<QString> EntryBook::addNumbered(const EntryLine& line) { return appendNumbered(&line); }

std::optional<QString> EntryBook::addEmpty() { return appendNumbered(nullptr); }

std::optional<QString> EntryBook::appendNumbered(const EntryLine* line)
{
    // The last number is read and the line written under one hold of the append lock: an
    // append of another station comes wholly before (its number read here) or wholly after
    // (it reads this one), never in between.
    const xbase::Table::AppendHold hold = t_->holdAppends();
    // A refused hold returns before any number is read or line staged, so nothing is written.
    if (!hold)
        return std::nullopt;
    const QString number = nextNumber();
    t_->stageAppend();
    rec_.setText(Entry::LANCAM, number);
    // A null line (addEmpty) writes the number only.
    if (line)
        write(allFields(*line));
    if (!appendStaged())
        return std::nullopt;
    return number;
}

bool EntryBook::appendStaged()
{
    if (!t_->appendStaged())
        return false;
    // Only a successful append releases the lock here; a failed one returns false at once.
    t_->unlock();
    return true;
}

void EntryBook::commitLocked()
{
    // The record lock is released on both paths: after a throwing commit in the handler, after a
    // good one below.
    try {
        t_->commit();
    } catch (...) {
        // Not written (the table keeps the line as stored): the lock goes all the same.
        try {
            t_->unlock();
        } catch (...) {
        }
        throw;
    }
    t_->unlock();
}

bool EntryBook::lock(uint32_t recno, Notices& notices)
{
    // The file moves to recno before the attempt, so after a refusal it still stands on that line.
    t_->goTo(recno);
    if (t_->lockRecord())
        return true;
    notices.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
    return false;
}

bool EntryBook::liveOnceLocked(Notices& notices)
{
    // Checked only once the lock is held, since another station may have deleted the line between
    // the listing and the lock.
    if (!t_->isDeleted())
        return true;
    notices.alert(deletedElsewhere(rec_.text(Entry::LANCAM)), QStringLiteral("Atenção"));
    return false;
}

bool EntryBook::lockLive(uint32_t recno, Notices& notices)
{
    if (!lock(recno, notices))
        return false;
    if (liveOnceLocked(notices))
        return true;
    t_->unlock();
    return false;
}

bool EntryBook::change(uint32_t recno, const std::function<EntryChange(const EntryLine& stored)>& edit,
                       Notices& notices)
{
    if (!lockLive(recno, notices))
        return false;
    // edit is given the line as read after the lock, so it sees every change other stations
    // committed up to then.
    write(edit(line()));
    commitLocked();
    return true;
}

bool EntryBook::replace(uint32_t recno, const EntryLine& line, Notices& notices)
{
    return change(recno, [&](const EntryLine&) { return allFields(line); }, notices);
}

EntryBook::Written EntryBook::changeLoaded(uint32_t recno, const EntryLine& loaded,
                                           const std::function<EntryChange(const EntryLine& stored)>& edit,
                                           Notices& notices)
{
    if (!lock(recno, notices))
        return Written::Refused;
    if (!liveOnceLocked(notices)) {
        t_->unlock();
        return Written::Deleted;
    }
    const EntryLine stored = line();
    // The whole line is compared, number included; on any difference the lock goes but the file
    // stays on the stored line.
    if (stored != loaded) {
        notices.alert(changedElsewhere(stored.number), QStringLiteral("Atenção"));
        t_->unlock();
        return Written::Changed;
    }
    write(edit(stored));
    commitLocked();
    return Written::Done;
}

bool EntryBook::listedOnceLocked(const std::function<bool()>& asListed, Notices& notices)
{
    // An absent asListed accepts every line.
    if (!asListed || asListed())
        return true;
    // Another entry in the place of the line listed, or that line changed since.
    notices.alert(changedElsewhere(rec_.text(Entry::LANCAM)), QStringLiteral("Atenção"));
    return false;
}

bool EntryBook::remove(uint32_t recno, Notices& notices, const std::function<bool()>& asListed)
{
    if (!lockLive(recno, notices))
        return false;
    if (!listedOnceLocked(asListed, notices)) {
        t_->unlock();
        return false;
    }
    t_->deleteRecord();
    t_->commit();
    t_->unlock();
    return true;
}

bool EntryBook::removeUnkeyed(uint32_t recno)
{
    // An out-of-range record number returns false without moving the file.
    if (recno < 1 || recno > t_->recCount())
        return false;
    t_->goTo(recno);
    // Every field but LANCAM must be blank or zero, and a deleted line never counts; the lock is
    // tried only after this check.
    const bool unkeyed = !t_->isDeleted() && rec_.isBlank(Entry::DATALA) && rec_.isBlank(Entry::CONTAD) &&
                         rec_.isBlank(Entry::CONTAC) && rec_.money(Entry::VALORD).isZero() &&
                         rec_.money(Entry::VALORC).isZero() && rec_.isBlank(Entry::HISTOR) &&
                         rec_.isBlank(Entry::COMPLE);
    if (!unkeyed || !t_->lockRecord())
        return false;
    t_->deleteRecord();
    t_->commit();
    t_->unlock();
    return true;
}

int EntryBook::removeWhere(const std::vector<uint32_t>& recnos, const std::function<bool(const EntryLine&)>& selected,
                           Notices& notices, const std::function<bool()>& asListed)
{
    int n = 0;
    for (uint32_t recno : recnos) {
        if (recno < 1 || recno > t_->recCount())
            continue;
        // A line that is not selected is not locked (another user may be keying it); a
        // deleted one keeps its values, and is named when it is selected.
        t_->goTo(recno);
        // This first test runs before any lock, so a line that is not selected is never locked;
        // the second test below repeats it on the line as read once locked.
        if (!selected(line()))
            continue;
        // A deleted line is not locked; if still selected, liveOnceLocked below names it and
        // nothing is deleted.
        const bool locked = !t_->isDeleted();
        if (locked && !lock(recno, notices))
            continue;
        if (selected(line()) && liveOnceLocked(notices) && listedOnceLocked(asListed, notices)) {
            // as stored once locked, and as listed
            t_->deleteRecord();
            t_->commit();
            ++n;
        }
        // Only a lock this loop took is released.
        if (locked)
            t_->unlock();
    }
    return n;
}

int EntryBook::removeClosing(const std::vector<uint32_t>& recnos, Notices& notices,
                             const std::function<bool()>& asListed)
{
    return removeWhere(
        recnos, [](const EntryLine& l) { return isClosingComplement(l.complement); }, notices, asListed);
}

int EntryBook::removeInterval(const std::vector<uint32_t>& recnos, int first, int last, Notices& notices,
                              const std::function<bool()>& asListed)
{
    // Entry numbers compare as six-digit strings: first 5 and last 12 select "000005" to "000012".
    const QString lo = sixDigits(first), hi = sixDigits(last);
    const int n = removeWhere(
        recnos, [&](const EntryLine& l) { return l.number >= lo && l.number <= hi; }, notices, asListed);
    t_->setOrder("lote1");
    t_->goTop();
    return n;
}

int EntryBook::removeImported(const std::string& first, const std::string& last, Notices& notices)
{
    int n = 0;
    t_->setOrder("lote1");
    // remove() goes back to the same record number, so skip() carries the walk on from the line
    // just handled.
    for (t_->goTop(); !t_->eof(); t_->skip()) {
        const std::string d = rec_.dtos(Entry::DATALA);
        // "yyyymmdd" strings compare in date order, and both bounds are included.
        if (d < first || d > last || !isImportedComplement(rec_.raw(Entry::COMPLE)))
            continue;
        if (remove(t_->recNo(), notices))
            ++n;
    }
    return n;
}

DaySums EntryBook::daySums(const std::string& date, DayCount count)
{
    // The record number is kept so the file can return after walking the day on another tag.
    const uint32_t keep = t_->recNo();
    t_->setOrder("lote2");
    DaySums sums;
    // The pass lasts until the function returns, covering the seek and the whole walk.
    const auto pass = t_->readPass();  // the day's lines read together
    // No line on that date leaves the sums at zero; the walk stops at the first line of another
    // date.
    if (t_->seek(date))
        for (; !t_->eof() && rec_.dtos(Entry::DATALA) == date; t_->skip())
            addToDay(sums, rec_, count);
    // Record 0 (the file at eof before) or a number no longer in the file is not restored.
    if (keep >= 1 && keep <= t_->recCount())
        t_->goTo(keep);
    return sums;
}

} // namespace pemk::engine
