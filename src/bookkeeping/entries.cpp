#include "bookkeeping/entries.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/entries_listing.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "registers/chartrules.h"
#include "registers/periodfinder.h"
#include "xbase/table.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace pemk::bookkeeping {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kAttention = QStringLiteral("Atenção");
const QColor kLightBlue(202, 228, 255);

// A field of one of the books' tables, named through its field list.
template <class F> QString text(const xbase::Table& t, F field) { return base::fromCp1252(t.str(engine::fieldName(field))); }
template <class F> QString rawText(const xbase::Table& t, F field) { return base::fromCp1252(t.raw(engine::fieldName(field))); }

// Keeps a table's order and record across a lookup on it.
class KeepPosition {
public:
    explicit KeepPosition(xbase::Table& t) : t_(t), order_(t.order()), recno_(t.recNo()) {}
    ~KeepPosition()
    {
        t_.setOrder(order_);
        if (recno_ >= 1 && recno_ <= t_.recCount())
            t_.goTo(recno_);
        else
            t_.goBottom(), t_.skip();
    }

private:
    xbase::Table& t_;
    int order_;
    uint32_t recno_;
};

// A code read as a number ("12", " 12", "12ab" -> 12), zero-filled.
QString numberFilled(const QString& code, int width)
{
    const QString t = code.trimmed();
    qint64 n = 0;
    for (QChar c : t) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
        if (n > 999999999)
            break;
    }
    return base::strZero(n, width);
}

} // namespace


QString NOMECONTACONTABI1(xbase::Table& plapesq, const QString& code)
{
    if (code.trimmed().isEmpty())
        return {};
    KeepPosition keep(plapesq);
    plapesq.setOrder("plano2");
    if (!plapesq.seek(numberFilled(code, 6).toStdString()))
        return {};
    return text(plapesq, engine::Chart::P_NOME);
}

QString NOMEHISTOCONTABIL(xbase::Table& hispesq, const QString& code)
{
    const QString t = code.trimmed();
    if (t.isEmpty())
        return {};
    KeepPosition keep(hispesq);
    hispesq.setOrder("histori1");
    // Zero-filled as typed: "1" and " 1" both become "001".
    const QString key = t.rightJustified(3, u'0');
    if (!hispesq.seek(base::toCp1252(key)))
        return {};
    return text(hispesq, engine::Histor::H_DESCRI);
}

const std::vector<EntryColumn>& entryColumns()
{
    using K = EntryColumnKind;
    static const std::vector<EntryColumn> cols{
        {QStringLiteral("Lanç."), 42, QStringLiteral("Lançamento"), 1, K::FieldText},
        {QStringLiteral("Dia"), 23, QStringLiteral("Dia"), 2, K::DerivedText},
        {QStringLiteral("Conta"), 42, QStringLiteral("Nº da Conta Débito"), 3, K::FieldText},
        {QStringLiteral("Débito"), 180, QStringLiteral("Descrição da Conta Débito"), 3, K::DerivedText},
        {QStringLiteral("Conta"), 42, QStringLiteral("Nº da Conta Crédito"), 4, K::FieldText},
        {QStringLiteral("Crédito"), 180, QStringLiteral("Descrição da Conta Crédito"), 4, K::DerivedText},
        {QStringLiteral("Valor"), 75, QStringLiteral("Valor do Lançamento"), 5, K::DerivedNumber},
        {QStringLiteral("Cód."), 28, QStringLiteral("Nº do Histórico"), 7, K::FieldText},
        {QStringLiteral("Histórico"), 120, QStringLiteral("Descrição do Histórico"), 7, K::DerivedText},
        {QStringLiteral("Complemento"), 510, QStringLiteral("Complemento"), 8, K::FieldText},
    };
    return cols;
}

// ---- the browse's rows ----

namespace {

// The entry value and its side colours from the two amounts (cents).
base::Money entryValue(int64_t d, int64_t c)
{
    if (c > 0 && d == 0)
        return base::Money::fromCents(c);
    if (d > 0)
        return base::Money::fromCents(d);  // debit only, or both
    return {};
}

ValueColours valueColours(int64_t d, int64_t c)
{
    const QColor white(255, 255, 255);
    QColor side(0, 0, 0);
    if (d > 0 && c == 0)
        side = QColor(0, 0, 255);
    else if (c > 0 && d == 0)
        side = QColor(255, 0, 0);
    else if (d > 0 && c > 0 && d != c)
        side = QColor(250, 104, 0);
    return {side, kLightBlue, white, side};
}

// Text without its trailing blanks (and NULs), as the table's str() gives a field.
std::string_view stripped(std::string_view b)
{
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0'))
        b.remove_suffix(1);
    return b;
}

QString dayOf(std::string_view dtos)
{
    const base::Date date = base::Date::fromDtos(dtos);
    return date.isNull() ? QStringLiteral("  ") : base::strZero(date.day(), 2);
}

const QString kNoName;

} // namespace

base::Money CADLOT1VALOR_DIGITACAO(const xbase::Table& lote)
{
    return entryValue(lote.scaled(engine::fieldName(engine::Entry::VALORD)),
                      lote.scaled(engine::fieldName(engine::Entry::VALORC)));
}

ValueColours CADLOT1VALOR_DIGITACAO_MUDACOR(const xbase::Table& lote)
{
    return valueColours(lote.scaled(engine::fieldName(engine::Entry::VALORD)),
                        lote.scaled(engine::fieldName(engine::Entry::VALORC)));
}

// The names of one reading: each account and standard text looked up once (by its code as
// stored), on handles read in one pass each (their order and record kept), into the rows'
// pool of names.
class EntryRows::Names {
public:
    Names(xbase::Table& plapesq, xbase::Table& hispesq, std::vector<QString>& pool)
        : pla_(plapesq), his_(hispesq), pool_(pool)
    {
    }
    int account(std::string_view code) { return id(accounts_, code, pla_, plaPass_, plaKeep_, NOMECONTACONTABI1); }
    int text(std::string_view code) { return id(texts_, code, his_, hisPass_, hisKeep_, NOMEHISTOCONTABIL); }

private:
    using Lookup = QString (*)(xbase::Table&, const QString&);
    int id(std::unordered_map<std::string, int>& known, std::string_view code, xbase::Table& t,
           std::optional<xbase::Table::ReadPass>& pass, std::optional<KeepPosition>& keep, Lookup lookup)
    {
        if (stripped(code).find_first_not_of(' ') == std::string_view::npos)
            return -1;  // a blank code names nothing
        const std::string key(code);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        if (!pass) {
            pass.emplace(t.readPass());
            keep.emplace(t);
        }
        const QString name = lookup(t, base::fromCp1252(stripped(code)));
        const int id = name.isEmpty() ? -1 : static_cast<int>(pool_.size());
        if (id >= 0)
            pool_.push_back(name);
        known.emplace(key, id);
        return id;
    }

    xbase::Table& pla_;
    xbase::Table& his_;
    std::vector<QString>& pool_;
    // Declared before the positions kept: a position goes back while its pass still holds.
    std::optional<xbase::Table::ReadPass> plaPass_, hisPass_;
    std::optional<KeepPosition> plaKeep_, hisKeep_;
    std::unordered_map<std::string, int> accounts_, texts_;
};

EntryRows::EntryRows(xbase::Table& lote, xbase::Table& plapesq, xbase::Table& hispesq)
    : lote_(lote), plapesq_(plapesq), hispesq_(hispesq)
{
    using engine::Entry;
    const Entry fields[sCount] = {Entry::LANCAM, Entry::DATALA, Entry::CONTAD,
                                  Entry::CONTAC, Entry::HISTOR, Entry::COMPLE};
    for (int f = 0; f < sCount; ++f) {
        offset_[f] = stride_;
        width_[f] = static_cast<size_t>(lote_.field(engine::fieldName(fields[f])).length);
        stride_ += width_[f];
    }
    reload();
}

EntryRows::Line EntryRows::readLine(Names& names, size_t index)
{
    using engine::Entry;
    ++linesRead_;
    Line l;
    l.recno = lote_.recNo();
    if (store_.size() < (index + 1) * stride_)
        store_.resize((index + 1) * stride_, ' ');
    const auto put = [&](Stored f, const std::string& value) {
        char* const to = store_.data() + index * stride_ + offset_[f];
        std::fill_n(to, width_[f], ' ');
        value.copy(to, std::min(value.size(), width_[f]));
    };
    put(sLancam, lote_.raw(engine::fieldName(Entry::LANCAM)));
    put(sDate, lote_.date(engine::fieldName(Entry::DATALA)));
    put(sContad, lote_.raw(engine::fieldName(Entry::CONTAD)));
    put(sContac, lote_.raw(engine::fieldName(Entry::CONTAC)));
    put(sHistor, lote_.raw(engine::fieldName(Entry::HISTOR)));
    put(sComple, lote_.raw(engine::fieldName(Entry::COMPLE)));
    l.valord = lote_.scaled(engine::fieldName(Entry::VALORD));
    l.valorc = lote_.scaled(engine::fieldName(Entry::VALORC));
    const std::string_view slot = std::string_view(store_).substr(index * stride_, stride_);
    const auto field = [&](Stored f) { return slot.substr(offset_[f], width_[f]); };
    l.nomeD = names.account(field(sContad));
    l.nomeC = names.account(field(sContac));
    l.nomeH = names.text(field(sHistor));
    return l;
}

std::string EntryRows::orderKey(uint32_t recno)
{
    lote_.goTo(recno);
    return lote_.currentKey();
}

std::string_view EntryRows::bytes(const Line& l, Stored f) const
{
    const size_t index = size_t(lineOf_[l.recno]);
    return std::string_view(store_).substr(index * stride_ + offset_[f], width_[f]);
}

QString EntryRows::stored(const Line& l, Stored f) const { return base::fromCp1252(bytes(l, f)); }
QString EntryRows::text(const Line& l, Stored f) const { return base::fromCp1252(stripped(bytes(l, f))); }
const QString& EntryRows::name(int id) const { return id >= 0 ? names_[size_t(id)] : kNoName; }

void EntryRows::reload()
{
    const uint32_t keep = lote_.recNo();
    const int wasRow = rowCount() > 0 ? currentRow() : 0;
    const int keptRow = kept_ && kept_ < lineOf_.size() && lineOf_[kept_] >= 0 ? rowOfIndex(lineOf_[kept_]) : -1;
    ++generation_;
    ++revision_;
    lines_.clear();
    visible_.clear();
    store_.clear();
    names_.clear();
    days_.clear();
    Names names(plapesq_, hispesq_, names_);
    {
        const auto pass = lote_.readPass();
        // The stamp before the lines: a line changed from here on moves it past this.
        stamp_ = lote_.changeStamp();
        const uint32_t count = lote_.recCount();
        known_ = count;
        lineOf_.assign(size_t(count) + 1, -1);
        lines_.reserve(count);
        visible_.reserve(count);
        store_.assign(size_t(count) * stride_, ' ');
        // A temporary order is built over the file's record order (equal keys keep it).
        const int tag = lote_.order();
        tag_ = tempColumn_ ? 0 : tag;
        if (tempColumn_)
            lote_.setOrder(0);
        for (lote_.goTop(); !lote_.eof(); lote_.skip()) {
            const int index = static_cast<int>(lines_.size());
            const uint32_t recno = lote_.recNo();
            if (recno >= lineOf_.size())
                lineOf_.resize(size_t(recno) + 1, -1);
            lineOf_[recno] = index;
            lines_.push_back(readLine(names, size_t(index)));
            countDay(lines_.back(), +1);
            if (!filter_ || matches(lines_.back(), filter_->column, filter_->text, filter_->amount))
                visible_.push_back(index);
        }
        if (tempColumn_) {
            const int col = *tempColumn_;
            if (entryColumns()[col].kind == EntryColumnKind::DerivedNumber) {
                std::stable_sort(visible_.begin(), visible_.end(), [&](int a, int b) {
                    return entryValue(lines_[a].valord, lines_[a].valorc) <
                           entryValue(lines_[b].valord, lines_[b].valorc);
                });
            } else {
                // Each line's key made once.
                std::vector<QString> keys(lines_.size());
                for (int i : visible_)
                    keys[i] = lineKey(lines_[i], col);
                std::stable_sort(visible_.begin(), visible_.end(),
                                 [&](int a, int b) { return base::exactCompare(keys[a], keys[b]) < 0; });
            }
            lote_.setOrder(tag);
        }
    }
    // The line being keyed stays on its row while it is still in the file.
    if (kept_) {
        const int index = kept_ < lineOf_.size() ? lineOf_[kept_] : -1;
        if (index < 0 || keptRow < 0) {
            kept_ = 0;
        } else {
            std::erase(visible_, index);
            visible_.insert(visible_.begin() + std::min<ptrdiff_t>(keptRow, ptrdiff_t(visible_.size())), index);
        }
    }
    if (keep >= 1 && keep <= lote_.recCount())
        lote_.goTo(keep);
    keepCurrentShown(wasRow);
}

// Fewer records in the file than the rows read: the file was written back under this
// screen (a run held it under its file lock and was put back), and the record numbers
// past its count may be taken by other lines since.
bool EntryRows::shrunk() { return lote_.recCount() < known_; }

void EntryRows::refresh()
{
    if (lote_.changeStamp() != stamp_ || shrunk()) {
        reload();
        return;
    }
    if (lote_.recCount() <= known_)
        return;
    // Past the end stands on no line: the record number it had is an appended line's now.
    const uint32_t keep = lote_.recNo();
    const bool onLine = !lote_.eof() && keep >= 1;
    const int wasRow = rowCount() > 0 ? currentRow() : 0;
    {
        Names names(plapesq_, hispesq_, names_);
        readAppended(names);
    }
    ++revision_;
    if (onLine && keep <= lote_.recCount())
        lote_.goTo(keep);
    else
        lote_.goBottom(), lote_.skip();
    keepCurrentShown(wasRow);
}

EntryRows::Mark EntryRows::mark() const
{
    const uint32_t stamp = lote_.changeStamp();
    return {stamp == stamp_, stamp, lote_.stampsMoved()};
}

bool EntryRows::before(const Line& a, const Line& b) const
{
    if (tempColumn_) {
        const int col = *tempColumn_;
        if (entryColumns()[col].kind == EntryColumnKind::DerivedNumber) {
            const base::Money va = entryValue(a.valord, a.valorc), vb = entryValue(b.valord, b.valorc);
            if (va != vb)
                return va < vb;
        } else if (const int c = base::exactCompare(lineKey(a, col), lineKey(b, col)); c != 0) {
            return c < 0;
        }
    }
    return a.recno < b.recno;
}

void EntryRows::place(int index)
{
    // The line kept on its row stands out of the order: the line is placed among the others
    // without it, and it goes back to its row.
    const int keptIndex = kept_ && kept_ < lineOf_.size() ? lineOf_[kept_] : -1;
    const int keptRow = keptIndex >= 0 && keptIndex != index ? rowOfIndex(keptIndex) : -1;
    if (keptRow >= 0)
        visible_.erase(visible_.begin() + keptRow);
    struct Back {
        std::vector<int>& visible;
        int row, index;
        ~Back()
        {
            if (row >= 0)
                visible.insert(visible.begin() + std::min<ptrdiff_t>(row, ptrdiff_t(visible.size())), index);
        }
    } back{visible_, keptRow, keptIndex};
    std::erase(visible_, index);
    const Line& line = lines_[index];
    if (!line.live || (filter_ && !matches(line, filter_->column, filter_->text, filter_->amount)))
        return;
    const uint32_t recno = line.recno;
    std::vector<int>::iterator at;
    if (tag_ != 0) {
        // Placed by the tag's key the rows were read in (then by record number), the keys of
        // the rows it passes read from the file.
        const int order = lote_.order();
        lote_.setOrder(tag_);
        const std::string key = orderKey(recno);
        at = std::lower_bound(visible_.begin(), visible_.end(), index, [&](int a, int) {
            const std::string k = orderKey(lines_[a].recno);
            return k != key ? k < key : lines_[a].recno < recno;
        });
        lote_.setOrder(order);
    } else {
        at = std::lower_bound(visible_.begin(), visible_.end(), index,
                              [&](int a, int b) { return this->before(lines_[a], lines_[b]); });
    }
    visible_.insert(at, index);
}

int EntryRows::rowOfIndex(int index) const
{
    if (lastRow_ >= 0 && lastRow_ < rowCount() && visible_[lastRow_] == index)
        return lastRow_;
    const auto it = std::find(visible_.begin(), visible_.end(), index);
    return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin());
}

int EntryRows::rowOf(uint32_t recno) const
{
    return recno >= 1 && recno < lineOf_.size() && lineOf_[recno] >= 0 ? rowOfIndex(lineOf_[recno]) : -1;
}

void EntryRows::keepCurrentShown(int row)
{
    const uint32_t rec = lote_.recNo();
    if (rec >= 1 && rec <= lote_.recCount() && rec < lineOf_.size() && lineOf_[rec] >= 0 &&
        rowOfIndex(lineOf_[rec]) >= 0)
        return;
    if (rowCount() == 0) {
        if (!lote_.eof())
            lote_.goBottom(), lote_.skip();
        return;
    }
    lastRow_ = std::clamp(row, 0, rowCount() - 1);
    lote_.goTo(lines_[visible_[lastRow_]].recno);
}

int EntryRows::update(Names& names, uint32_t recno)
{
    lote_.goTo(recno);
    if (lineOf_.size() <= recno)
        lineOf_.resize(size_t(recno) + 1, -1);
    int index = lineOf_[recno];
    const int row = index >= 0 ? rowOfIndex(index) : -1;
    if (index >= 0 && lines_[index].live)
        countDay(lines_[index], -1);
    if (lote_.isDeleted()) {
        if (index >= 0) {
            lines_[index].live = false;
            std::erase(visible_, index);
        }
        if (kept_ == recno)
            kept_ = 0;
        return row;
    }
    if (index < 0) {
        index = static_cast<int>(lines_.size());
        lineOf_[recno] = index;
        lines_.emplace_back();
    }
    lines_[index] = readLine(names, size_t(index));
    countDay(lines_[index], +1);
    if (kept_ != recno || row < 0) {
        if (kept_ == recno)
            kept_ = 0;
        place(index);
    }
    return row;
}

void EntryRows::readAppended(Names& names)
{
    const auto pass = lote_.readPass();
    const uint32_t count = lote_.recCount();
    for (uint32_t recno = known_ + 1; recno <= count; ++recno)
        update(names, recno);
    known_ = std::max(known_, count);
}

void EntryRows::lineChanged(uint32_t recno, Mark before, Place where)
{
    if (where == Place::KeepRow && kept_ != recno) {
        releaseKeptLine();
        if (recno < lineOf_.size() && lineOf_[recno] >= 0 && rowOfIndex(lineOf_[recno]) >= 0)
            kept_ = recno;
    } else if (where == Place::InOrder && kept_ == recno) {
        releaseKeptLine();
    }
    // Every move of the stamp since the mark is this screen's own: no line changed
    // elsewhere meanwhile.
    const uint32_t stamp = lote_.changeStamp();
    if (!before.current || stamp - before.stamp != lote_.stampsMoved() - before.moved || shrunk()) {
        reload();
        return;
    }
    const uint32_t keep = lote_.recNo();
    int row = -1;
    {
        Names names(plapesq_, hispesq_, names_);
        if (recno >= 1 && recno <= known_)
            row = update(names, recno);
        readAppended(names);  // a line appended here, with those of other stations
    }
    stamp_ = stamp;
    ++revision_;
    if (keep >= 1 && keep <= lote_.recCount())
        lote_.goTo(keep);
    else
        lote_.goBottom(), lote_.skip();
    keepCurrentShown(keep == recno && row >= 0 ? row : lastRow_);
}

void EntryRows::releaseKeptLine()
{
    if (!kept_)
        return;
    const uint32_t recno = kept_;
    kept_ = 0;
    const int index = recno < lineOf_.size() ? lineOf_[recno] : -1;
    if (index < 0)
        return;
    const int row = rowOfIndex(index);
    const uint32_t keep = lote_.recNo();
    place(index);
    ++revision_;
    if (keep >= 1 && keep <= lote_.recCount())
        lote_.goTo(keep);
    else
        lote_.goBottom(), lote_.skip();
    keepCurrentShown(row >= 0 ? row : lastRow_);
}

namespace {

bool blankField(std::string_view b) { return stripped(b).find_first_not_of(' ') == std::string_view::npos; }

} // namespace

void EntryRows::countDay(const Line& l, int sign)
{
    const std::string date(bytes(l, sDate));
    Day& d = days_[date];
    const bool debitNamed = !blankField(bytes(l, sContad)), creditNamed = !blankField(bytes(l, sContac));
    engine::DaySums line;
    engine::addToDay(line, base::Money::fromCents(l.valord), base::Money::fromCents(l.valorc), debitNamed,
                     creditNamed, engine::DayCount::EveryAmount);
    d.debits += sign * line.debits.cents();
    d.credits += sign * line.credits.cents();
    d.lines += sign;
    const bool unnamed = (l.valord != 0 && !debitNamed) || (l.valorc != 0 && !creditNamed);
    if (unnamed) {
        if (sign > 0)
            d.unnamed.insert(l.recno);
        else
            d.unnamed.erase(l.recno);
    }
    if (d.lines <= 0)
        days_.erase(date);
}

std::vector<EntryRows::DayTotal> EntryRows::dayTotals() const
{
    std::vector<DayTotal> out;
    out.reserve(days_.size());
    for (const auto& [date, d] : days_) {
        DayTotal t{date, base::Money::fromCents(d.debits), base::Money::fromCents(d.credits), {}};
        for (uint32_t recno : d.unnamed) {
            const Line& l = lines_[size_t(lineOf_[recno])];
            t.unnamed.push_back({text(l, sLancam), l.valord != 0 && blankField(bytes(l, sContad)),
                                 l.valorc != 0 && blankField(bytes(l, sContac))});
        }
        out.push_back(std::move(t));
    }
    return out;
}

int EntryRows::currentRow() const
{
    const uint32_t rec = lote_.recNo();
    const int n = rowCount();
    if (lastRow_ >= 0 && lastRow_ < n && lines_[visible_[lastRow_]].recno == rec)
        return lastRow_;
    for (int i = 0; i < n; ++i)
        if (lines_[visible_[i]].recno == rec) {
            lastRow_ = i;
            return i;
        }
    return 0;
}

void EntryRows::goTo(int row)
{
    // The cursor leaves the line kept on its row: that line takes its place, the cursor
    // goes to the line it was sent to.
    if (kept_ && recnoAt(row) != kept_) {
        const uint32_t target = recnoAt(row);
        releaseKeptLine();
        if (target) {
            lote_.goTo(target);
            return;
        }
    }
    if (row < 0 || row >= rowCount()) {
        // No row: past the end, as an empty browse stands.
        lote_.goBottom();
        lote_.skip();
        return;
    }
    lote_.goTo(lines_[visible_[row]].recno);
    lastRow_ = row;
}

EntryRows::LineText EntryRows::lineAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Line& l = lines_[visible_[row]];
    return {text(l, sLancam), text(l, sContad), text(l, sContac), text(l, sHistor), text(l, sComple),
            std::string(bytes(l, sDate)), base::Money::fromCents(l.valord), base::Money::fromCents(l.valorc),
            name(l.nomeD), name(l.nomeC), name(l.nomeH)};
}

QString EntryRows::lineCell(const Line& l, int column) const
{
    switch (column) {
    case 0: return text(l, sLancam);
    case 1: return dayOf(bytes(l, sDate));
    case 2: return text(l, sContad);
    case 3: return name(l.nomeD);
    case 4: return text(l, sContac);
    case 5: return name(l.nomeC);
    case 6: return base::transform(entryValue(l.valord, l.valorc), u"@E 99,999,999.99").trimmed();
    case 7: return text(l, sHistor);
    case 8: return name(l.nomeH);
    case 9: return text(l, sComple).trimmed();
    default: return {};
    }
}

QString EntryRows::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return lineCell(lines_[visible_[row]], column);
}

ValueColours EntryRows::colours(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Line& l = lines_[visible_[row]];
    return valueColours(l.valord, l.valorc);
}

QString EntryRows::lineKey(const Line& l, int column) const
{
    const auto derived = [](const QString& s) { return base::padRight(s.trimmed(), 40); };
    switch (column) {
    case 0: return stored(l, sLancam);
    case 1: return dayOf(bytes(l, sDate));
    case 2: return stored(l, sContad);
    case 3: return derived(name(l.nomeD));
    case 4: return stored(l, sContac);
    case 5: return derived(name(l.nomeC));
    case 7: return stored(l, sHistor);
    case 8: return derived(name(l.nomeH));
    case 9: return stored(l, sComple);
    default: return {};
    }
}

QString EntryRows::key(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return lineKey(lines_[visible_[row]], column);
}

std::vector<uint32_t> EntryRows::linesNumbered(const QString& first, const QString& last) const
{
    std::vector<uint32_t> out;
    for (const Line& l : lines_) {
        const QString number = text(l, sLancam);
        if (l.live && number >= first && number <= last)
            out.push_back(l.recno);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool EntryRows::asRead() const
{
    using engine::Entry;
    const uint32_t recno = lote_.recNo();
    if (recno >= lineOf_.size() || lineOf_[recno] < 0)
        return false;
    const Line& l = lines_[size_t(lineOf_[recno])];
    if (!l.live || l.valord != lote_.scaled(engine::fieldName(Entry::VALORD))
        || l.valorc != lote_.scaled(engine::fieldName(Entry::VALORC)))
        return false;
    // Each text as readLine keeps it: cut or padded to its slot.
    const auto same = [&](Stored f, const std::string& value) {
        std::string slot(width_[f], ' ');
        value.copy(slot.data(), std::min(value.size(), width_[f]));
        return bytes(l, f) == slot;
    };
    return same(sLancam, lote_.raw(engine::fieldName(Entry::LANCAM)))
        && same(sDate, lote_.date(engine::fieldName(Entry::DATALA)))
        && same(sContad, lote_.raw(engine::fieldName(Entry::CONTAD)))
        && same(sContac, lote_.raw(engine::fieldName(Entry::CONTAC)))
        && same(sHistor, lote_.raw(engine::fieldName(Entry::HISTOR)))
        && same(sComple, lote_.raw(engine::fieldName(Entry::COMPLE)));
}

void EntryRows::position() { goTo(0); }

void EntryRows::setTag(const char* tag)
{
    releaseKeptLine();
    const bool temp = tempColumn_.has_value();
    tempColumn_.reset();
    lote_.setOrder(tag);
    if (temp || lote_.order() != tag_)
        reload();
    else
        refresh();
    position();
}

void EntryRows::setTempOrder(int column)
{
    releaseKeptLine();
    tempColumn_ = column;
    reload();
    position();
}

QString EntryRows::orderName() const
{
    if (tempColumn_) {
        const EntryColumn& c = entryColumns()[*tempColumn_];
        const bool field = c.kind == EntryColumnKind::FieldText;
        return QStringLiteral("lote") + (field ? QStringLiteral("TEMP") : QStringLiteral("EXTR")) +
               base::strZero(c.fieldPos, 3);
    }
    const int o = lote_.order();
    if (o == 0)
        return {};
    const auto tags = lote_.tags();
    return o <= static_cast<int>(tags.size()) ? QString::fromStdString(tags[o - 1].name).toLower() : QString();
}

bool EntryRows::matches(const Line& l, int column, const QString& typed, base::Money amount) const
{
    switch (entryColumns()[column].kind) {
    case EntryColumnKind::FieldText:
        return lineKey(l, column).contains(typed.trimmed());
    case EntryColumnKind::DerivedText:
        return lineKey(l, column).startsWith(typed.trimmed().toUpper());
    case EntryColumnKind::DerivedNumber:
        return entryValue(l.valord, l.valorc) == amount;
    }
    return false;
}

void EntryRows::setFilter(int column, const QString& typed, base::Money amount)
{
    releaseKeptLine();
    filter_ = Filter{column, typed, amount};
    reload();
    position();
}

void EntryRows::clearFilter()
{
    releaseKeptLine();
    if (!filter_) {
        refresh();
        return;
    }
    filter_.reset();
    reload();
}

int EntryRows::find(int column, const QString& typed, base::Money amount) const
{
    for (size_t i = 0; i < visible_.size(); ++i)
        if (matches(lines_[visible_[i]], column, typed, amount))
            return static_cast<int>(i);
    return -1;
}

// ---- the value prompt ----

namespace {

bool valuePrompt(kit::Binding binding, const QString& picture, const QString& title)
{
    const QString shown = title.isEmpty() ? QStringLiteral("Pesquisa de Dados e Informaçoes") : title;
    kit::Dialog dlg(shown, 400, 170);
    dlg.background = QColor(240, 240, 240);  // the 3D-face colour
    kit::Button& head = dlg.button(5, 5, shown, 390, 30, [] {});
    head.setName(QStringLiteral("4002"));
    head.font = kit::Font{QStringLiteral("Tahoma"), 22, false};
    head.styled = false;
    head.flat = true;
    head.tabStop = false;
    dlg.group(45, 10, 380, 55, QStringLiteral("Informe"));
    kit::Get& field = dlg.get(65, 20, binding, picture, 360, 20);
    field.setName(QStringLiteral("Informe"));
    kit::Button& ok = dlg.button(115, 110, QStringLiteral("&Confirmar"), 80, 25, [&] { dlg.end(kit::IdOk); });
    ok.bitmap = QStringLiteral("RES_FILT");
    ok.setName(QStringLiteral("100"));
    kit::Button& back = dlg.button(115, 210, QStringLiteral("&Retornar"), 80, 25, [&] { dlg.end(kit::IdCancel); });
    back.bitmap = QStringLiteral("RES_RET");
    back.setName(QStringLiteral("200"));
    dlg.onInit = [&] { dlg.setFocus(field); };
    return dlg.exec() == kit::IdOk;
}

} // namespace

bool PESQTELA(QString& value, const QString& title)
{
    QString work = value;
    if (!valuePrompt(kit::bind(work), QStringLiteral("@!"), title))
        return false;
    value = work;
    return true;
}

bool PESQTELA(base::Money& value, const QString& title)
{
    base::Money work = value;
    if (!valuePrompt(kit::bind(work), QStringLiteral("@E 99,999,999.99"), title))
        return false;
    value = work;
    return true;
}

// ---- the column-header menu ----

namespace {

// The value a column's prompt starts with: blanks of the field's or the derived
// value's width.
int promptWidth(const xbase::Table& lote, int column)
{
    const EntryColumn& c = entryColumns()[column];
    if (c.kind == EntryColumnKind::DerivedText)
        return c.fieldPos == 2 ? 2 : 40;
    return lote.field(c.fieldPos).length;
}

// Asks the column's value; false after "&Retornar".
bool askValue(int column, const QString& title, QString& typed, base::Money& amount, const xbase::Table& lote)
{
    if (entryColumns()[column].kind == EntryColumnKind::DerivedNumber) {
        amount = {};
        return PESQTELA(amount, title);
    }
    typed = QString(promptWidth(lote, column), u' ');
    return PESQTELA(typed, title);
}

} // namespace

void MENUFILTRAPESQUISA_4(EntryRows& rows, int column, kit::Browse& browse)
{
    rows.setTempOrder(column);
    browse.refreshRows();
}

void MENUFILTRAPESQUISA_1(EntryRows& rows, int column, kit::Browse& browse)
{
    QString typed;
    base::Money amount;
    if (!askValue(column, QStringLiteral("Filtrar - ") + entryColumns()[column].menuCaption, typed, amount,
                  rows.table()))
        return;
    rows.setFilter(column, typed, amount);
    browse.refreshRows();
}

void MENUFILTRAPESQUISA_2(EntryRows& rows, int column, kit::Browse& browse)
{
    QString typed;
    base::Money amount;
    if (!askValue(column, QStringLiteral("Pesquisar - ") + entryColumns()[column].menuCaption, typed, amount,
                  rows.table()))
        return;
    const int row = rows.find(column, typed, amount);
    if (row < 0) {
        kit::MsgInfo(QStringLiteral("Registro não encontrado!"), kInfo);
        rows.goTo(0);
    } else {
        rows.goTo(row);
    }
    browse.refreshRows();
}

void MENUFILTRAPESQUISA_3(EntryRows& rows, int, kit::Browse& browse)
{
    rows.clearFilter();
    rows.goTo(0);
    browse.refreshRows();
}

void MENUFILTRAPESQUISA(int clickRow, int clickCol, EntryRows& rows, int column, kit::Browse& browse)
{
    using Action = void (*)(EntryRows&, int, kit::Browse&);
    Action chosen = nullptr;
    kit::Dialog menu(QString(), 110, 100);
    menu.frameless = true;
    menu.setPosition(clickRow, clickCol);
    const std::pair<QString, Action> items[] = {
        {QStringLiteral("Ordem"), MENUFILTRAPESQUISA_4},
        {QStringLiteral("Filtrar"), MENUFILTRAPESQUISA_1},
        {QStringLiteral("Pesquisar"), MENUFILTRAPESQUISA_2},
        {QStringLiteral("Limpar   "), MENUFILTRAPESQUISA_3},
    };
    int row = 2;
    for (const auto& [caption, action] : items) {
        kit::Button& b = menu.button(row, 2, caption, 106, 22, [&menu, &chosen, a = action] {
            chosen = a;
            menu.end(kit::IdOk);
        });
        b.styled = false;
        b.flat = true;
        row += 24;
    }
    if (menu.exec() != kit::IdOk || !chosen)
        return;
    kit::MsgRun(QStringLiteral("Aguarde, Processando..."), QStringLiteral("Aguarde"),
                [&] { chosen(rows, column, browse); });
    browse.refreshRows();
}

// ---- the screen ----

QString entryScreenTitle(const engine::Period& period)
{
    return QStringLiteral("Digitação da Contabilidade do Mês/Ano: ") + period.mm() + QStringLiteral("/") + period.yy();
}

namespace {

bool fileInCompany(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

// A month with its journal is posted: every table is closed and the user told to undo the
// posting first. False when the month is not posted.
bool refusedAsPosted(const engine::Period& period)
{
    if (!fileInCompany(core::DIAR(period.mmStd(), period.yyStd())))
        return false;
    core::CLOSEALL();
    kit::MsgAlert(QStringLiteral("Sera necessário restaurar o mês"), kAttention);
    return true;
}

// The period chain after the period dialog; a failure says why and gives false.
bool periodMayBeKeyed(const engine::Period& period)
{
    if (!fileInCompany(core::LOTE(period.previous().mmStd(), period.previous().yyStd()))) {
        kit::MsgAlert(QStringLiteral("O mês anterior não foi digitado."), kAttention);
        return false;
    }
    if (fileInCompany(core::PLANOyy(period.yyStd()))) {
        kit::MsgAlert(QStringLiteral("Atenção o ano , ja foi finalizado, se voce deseja alterar e necessário "
                                     "restaurar o encerramento do ano."),
                      kAttention);
        return false;
    }
    return !refusedAsPosted(period);
}

void showScreen(EntryTables& t)
{
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    kit::Dialog dlg(entryScreenTitle(t.period), 543, 360, kit::Units::DialogUnits);
    kit::TitleStrip& band = dlg.titleStrip(0, 0, 543, 40, entryScreenTitle(t.period));
    band.setName(QStringLiteral("601"));
    band.font = kit::Font{QStringLiteral("Tahoma"), 30, true};
    band.back = QColor(0, 0, 160);
    band.brush = QStringLiteral("FUNDO_AZUL");

    kit::Browse& browse = dlg.browse(42, 2, 539, 290, rows);
    browse.setName(QStringLiteral("602"));
    // Black on light blue, the line under the cursor black on white.
    browse.fore = QColor(0, 0, 0);
    browse.back = kLightBlue;
    browse.selectedFore = QColor(0, 0, 0);
    browse.selectedBack = QColor(255, 255, 255);
    for (const EntryColumn& c : entryColumns())
        browse.addColumn(c.header, c.width, c.kind == EntryColumnKind::DerivedNumber ? Qt::AlignRight : Qt::AlignLeft);

    // The entry value in its side colours; a right click on a header opens its menu.
    browse.column(6).colours = [&rows](int row) {
        const ValueColours c = rows.colours(row);
        return kit::CellColours{c.fore, c.back, c.selectedFore, c.selectedBack};
    };
    browse.onHeaderMenu = [&](int column, int screenRow, int screenCol) {
        MENUFILTRAPESQUISA(screenRow, screenCol, rows, column, browse);
    };

    EntryContext ctx{t, rows, browse};
    // The list shown again, with what another station changed meanwhile.
    const auto afterAction = [&] {
        rows.refresh();
        browse.refreshRows();
        dlg.deferFocus(browse);
    };
    const auto inWait = [&](const std::function<void()>& action) {
        kit::MsgRun(QStringLiteral("Aguarde um momento..."), QStringLiteral("Processando..."), action);
        afterAction();
    };
    browse.onActivate = [&] { inWait([&] { CADLOT1ALT(ctx); }); };

    struct Spec {
        int id;
        const char* caption;
        const char* bitmap;
        const char* tooltip;
        std::function<void()> action;
    };
    const auto off = std::function<void()>();
    const Spec buttons[] = {
        {4000, "&Digitação", "RES_INCLUIR", "Digitar Lançamento", [&] { inWait([&] { CADLOT1INC(ctx); }); }},
        {4001, "&Edição", "RES_ALTERAR", "Editar Lançamento", [&] { inWait([&] { CADLOT1ALT(ctx); }); }},
        {4002, "E&xcluir", "RES_EXCLUIR", "Excluir Lançamento", [&] { inWait([&] { CADLOT1EXC(ctx); }); }},
        {4011, "Ex&cluir Período", "RES_EXCLUIR", "Excluir Lançamento por período",
         [&] { inWait([&] { CADLOT1EX1(ctx); }); }},
        {4003, "&Relatórios", "RES_IMPRIMIR", "Menu de Relatórios",
         entryListing() ? std::function<void()>([&] { inWait([&] { CADLOT1REL(ctx); }); }) : off},
        {4008, "&Localizar Diferenças", "RES_UTIL", "Localizar diferenças nos lançamentos",
         [&] { inWait([&] { CADLOT1VIS(ctx); }); }},
    };
    int col = 2;
    for (const Spec& s : buttons) {
        kit::Button& b = dlg.button(336, col, QString::fromUtf8(s.caption), 62, 20, s.action);
        b.bitmap = QString::fromUtf8(s.bitmap);
        b.setTooltip(QString::fromUtf8(s.tooltip));
        b.setName(QString::number(s.id));
        if (!s.action)
            b.when = [] { return false; };  // the listing's printing is not installed
        col += 64;
    }
    // The legend between "&Localizar Diferenças" and "&Retornar".
    dlg.group(332, col, 50, 26, QStringLiteral("Legenda")).setName(QStringLiteral("4007"));
    kit::Say& debitBox = dlg.say(344, col + 6, QString(), 16, 10);
    debitBox.back = QColor(0, 0, 255);
    debitBox.setTooltip(QStringLiteral("Somente Débito"));
    debitBox.setName(QStringLiteral("4005"));
    kit::Say& creditBox = dlg.say(344, col + 28, QString(), 16, 10);
    creditBox.back = QColor(255, 0, 0);
    creditBox.setTooltip(QStringLiteral("Somente Crédito"));
    creditBox.setName(QStringLiteral("4006"));
    col += 54;
    kit::Button& ret = dlg.button(336, col, QStringLiteral("&Retornar"), 62, 20, [&] { dlg.end(kit::IdCancel); });
    ret.bitmap = QStringLiteral("RES_RET");
    ret.setTooltip(QStringLiteral("Retornar"));
    ret.setName(QStringLiteral("4004"));
    dlg.onInit = [&] { dlg.setFocus(browse); };
    dlg.exec();
}

} // namespace

std::optional<engine::Period> askEntryPeriod()
{
    for (;;) {
        const auto period = SPMESANO(u"G");
        if (!period)
            return std::nullopt;
        if (periodMayBeKeyed(*period))
            return period;
    }
}

EntryOpen openEntryTables(EntryTables& t)
{
    const core::TableDef loteDef = core::LOTE(t.period.mmStd(), t.period.yyStd());
    if (!fileInCompany(loteDef))
        core::CRIADBFL(t.period);
    // A rebuild that failed has said so: the screen does not open.
    if (!core::CRIACDXLOT(t.period)) {
        core::CLOSEALL();
        return EntryOpen::Refused;
    }

    core::CLOSEALL();
    core::setSharedOpens();
    const auto open = [](const core::TableDef& def, core::TablePtr& into) {
        into = core::USE(def, false);
        return into != nullptr;
    };
    const bool opened = open(core::CONTROLE(), t.con) && open(core::PLANO(), t.pla) && open(core::HISTOR(), t.his) &&
                        open(loteDef, t.lote) && open(core::PLANOREF(), t.plaref) &&
                        open(core::PLANOECF(), t.plaecf) && open(core::PLANO(), t.plapesq) &&
                        open(core::HISTOR(), t.hispesq);
    if (!opened) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
        core::CLOSEALL();
        return EntryOpen::Refused;
    }
    // The month may have been posted since the period chain looked. The posting holds the
    // entry file exclusively from before its first change until its journal has its name, so
    // with the file open here it is either done (its journal is there) or cannot start.
    if (refusedAsPosted(t.period))
        return EntryOpen::Posted;
    t.mask = core::readAccountMask(*t.con);
    t.lote->setOrder("lote1");
    t.lote->goTop();
    return EntryOpen::Opened;
}

std::optional<EntryTables> openEntryMonth(const core::App& app)
{
    for (;;) {
        const auto period = askEntryPeriod();
        if (!period)
            return std::nullopt;
        EntryTables t = entryTablesFor(*period, app);
        switch (openEntryTables(t)) {
        case EntryOpen::Opened:
            return t;
        case EntryOpen::Posted:
            continue;  // said so: the period dialog again, as after the period chain
        case EntryOpen::Refused:
            return std::nullopt;
        }
    }
}

EntryTables entryTablesFor(const engine::Period& period, const core::App& app)
{
    EntryTables t{period};
    t.user = app.USUARIO;
    t.regime = app.VPLANECF;
    return t;
}

bool CADLOT1()
{
    const core::App& app = core::App::get();
    const registers::WorkingPeriod found = registers::IDENTIFICA_MES_ANO(app.session(), u"G");
    if (found.TMES == QStringLiteral("13")) {
        kit::MsgInfo(QStringLiteral("Já foi digitado o ano de ") + fourDigitYear(found.TANO) +
                         QStringLiteral(" não é possivel abrir mais nenhum mês para digitação !"),
                     kInfo);
        return false;
    }
    std::optional<EntryTables> t = openEntryMonth(app);
    if (!t)
        return true;
    try {
        showScreen(*t);
    } catch (...) {
        core::CLOSEALL();
        throw;
    }
    core::CLOSEALL();
    return true;
}

void registerEntryScreenOperations()
{
    kit::registerOperation(QStringLiteral("CADLOT1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        return CADLOT1() ? 0 : 1;
    });
}

} // namespace pemk::bookkeeping
