/*
 * Builds the yearly bookkeeping text file from a company's xBase tables. Run::prepare checks that
 * the year's chart and twelve monthly entry tables exist, can be opened and are indexed. It then
 * opens the other tables shared and loads company, accountant, mask, chart, history texts and
 * entries into a Book, returning a Refusal on the first failed check. collectFacts then finds the
 * year's result account and its movements. exportInPhase names the file and passes writeSpedFile a
 * callback that runs a Generator over the finished Book, writing blocks 0, I, J and 9 in that
 * order. The layout chosen by layoutFor decides which fields and records each block gets.
 */
#include "engine/ecd.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/paths.h"
#include "engine/accountmask.h"
#include "engine/filehandover.h"
#include "engine/monthrun.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/spedline.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemk::engine::ecd {

using base::Date;
using base::Money;

namespace {

// Titles and messages shared by several refusals in Run::prepare.
const QString kInfo = QStringLiteral("Informação");
const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
const QString kPlanoInUse = QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo");

// ---- small text helpers (table text is Windows-1252 bytes) ----

std::string trimmed(std::string_view s)
{
    // Only the space character counts as padding; tabs and other whitespace are kept.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// Lookup keys are built with this, so leading blanks stay significant: " 12" and "12" are
// different keys.
std::string rtrimmed(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// Also true for an empty string, since find_first_not_of then finds nothing.
bool blank(std::string_view s)
{
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// Turns stored Windows-1252 bytes into text for messages and file names.
QString q(std::string_view bytes)
{
    return base::fromCp1252(bytes);
}

// xBase VAL() of a short text: leading blanks, then the leading digits.
int leadingNumber(std::string_view s)
{
    // Example: " 04X" skips one blank, reads "04" and gives 4; "", "  " or "AB" give 0.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// Meant for 0 to 99, such as month numbers: 7 gives "07".
std::string twoDigits(int n)
{
    return std::string{char('0' + n / 10), char('0' + n % 10)};
}

// ---- the books in memory ----

struct Account {
    // Kept padded as stored; each comparison below trims only where it says so.
    std::string nome, codigo, codcta, grau, grupo, codref, codecf;  // as stored
    // Twelve months of four values each, in the order SI, DE, CR, SF, so month mm uses indices
    // (mm-1)*4 to (mm-1)*4+3; March's DE is index 9.
    std::array<Money, 48> m {};
    Money si(int mm) const { return m[size_t((mm - 1) * 4)]; }
    Money de(int mm) const { return m[size_t((mm - 1) * 4 + 1)]; }
    Money cr(int mm) const { return m[size_t((mm - 1) * 4 + 2)]; }
    Money sf(int mm) const { return m[size_t((mm - 1) * 4 + 3)]; }
    // True when the first character of grau is a digit from 4 to 9; an empty grau gives false.
    // Such accounts are written as analytic ("A") and are the only ones that get I155, J100 or
    // result-account records.
    bool grau4() const { return !grau.empty() && grau[0] >= '4' && grau[0] <= '9'; }
};

struct EntryLine {
    std::string lancam, contad, contac, histor, comple;  // as stored
    Date date;
    Money vd, vc;
    // Set by readMonth when the stored complement ends with "#E#".
    bool closing = false;
    // A line with both values nonzero gets an I200 of its own; one-sided lines are grouped by day
    // in entrySweep.
    bool twoSided() const { return !vd.isZero() && !vc.isZero(); }
};

struct Month {
    std::vector<EntryLine> lines;     // record order
    // Both orders come from orderBy, which is stable, so equal keys keep record order.
    std::vector<size_t> byNumber;     // entry-number order
    std::vector<size_t> byDate;       // date order, a date's lines in record order
    // Sums of VALORD and VALORC of the non-closing lines, keyed by the right-trimmed account code;
    // only beforeClosing reads them.
    std::unordered_map<std::string, Money> debits, credits;  // normal lines, by reduced code
    bool hasClosing = false;
};

struct Fact {
    // key is the history code as stored plus a three-digit sequence; side is 'D' or 'C'.
    std::string key, description;
    Money amount;
    char side = 'D';
};

using Fields = std::unordered_map<std::string, std::string>;  // field name -> stored bytes

// Filled by Run::prepare and collectFacts; the Generator only reads it through a const reference.
struct Book {
    QString layout;
    Options opt;
    std::string companyName;  // Windows-1252
    int year = 0;             // 20yy
    Fields emp, contador;
    Mask mask;
    std::vector<Account> chart;           // record order
    // Sorted on the stored codcta and codigo text; stable, so accounts with equal codes keep
    // record order.
    std::vector<size_t> byCode, byReduced;  // tag orders plano3, plano2
    // Filled by walking byReduced with emplace, which keeps the first insertion, so for a shared
    // reduced code the first account in plano2 order wins.
    std::unordered_map<std::string, size_t> reducedFirst;  // rtrimmed code -> first in plano2 order
    std::vector<std::pair<std::string, std::string>> histor;  // code order: code, text
    std::unordered_map<std::string, std::string> historText;  // code as stored -> first text
    std::array<Month, 12> months;
    // Reduced codes of the profit and loss accounts from the closing settings; left empty for
    // layout 1.00 or an empty settings table.
    std::string codiluc, codipre;
    std::string codides, codirec;  // first digit of the expense and of the revenue accounts' codes
    // Months 1 to 12 in ascending order that hold at least one closing line.
    std::vector<int> closingMonths;
    std::vector<Fact> facts;
    int resultAccount = -1;  // profit or loss account of the year, -1 for neither

    bool v4() const { return layout == QLatin1String("4.00"); }
    bool v1() const { return layout == QLatin1String("1.00"); }
    // An absent field yields a reference to a static empty string, so the result can be kept and
    // compared without a lookup check.
    const std::string& f(const Fields& r, const char* name) const
    {
        static const std::string none;
        const auto it = r.find(name);
        return it == r.end() ? none : it->second;
    }
    // P_CODCTA (trimmed) of the account with the reduced code; empty when none.
    std::string codctaOf(const std::string& reduced) const
    {
        // Empty both when the reduced code is unknown and when the account found has a blank
        // codcta; prepare refuses entries for which this is empty.
        const auto it = reducedFirst.find(rtrimmed(reduced));
        return it == reducedFirst.end() ? std::string() : trimmed(chart[it->second].codcta);
    }
    // The month's balance before the closing entries of an account, by reduced code.
    Money beforeClosing(const Account& a, int mm) const
    {
        // The month's SI plus that month's normal debits minus its normal credits, closing lines
        // being left out of those sums by readMonth. Example: SI 100.00, debits 30.00, credits
        // 50.00 give 80.00. The SI comes from the account reducedFirst names for the code, which
        // is a itself unless another account shares its reduced code.
        const std::string code = rtrimmed(a.codigo);
        // An account with a blank reduced code has no balance here and yields zero.
        if (code.empty())
            return {};
        const auto it = reducedFirst.find(code);
        Money v = it == reducedFirst.end() ? Money() : chart[it->second].si(mm);
        const Month& m = months[size_t(mm - 1)];
        if (const auto d = m.debits.find(code); d != m.debits.end())
            v += d->second;
        if (const auto c = m.credits.find(code); c != m.credits.end())
            v -= c->second;
        return v;
    }
    // The result accounts of a closing month that have their balance before the closing
    // written (I355, J150), in reduced-code order.
    template <class Fn>
    void resultAccounts(int mm, Fn fn) const
    {
        // Walks plano2 order; group must equal "04" exactly as stored. Non-synthetic accounts with
        // SI, DE and CR all zero in the month are skipped, and of the rest only grau4 accounts
        // reach fn.
        for (size_t i : byReduced) {
            const Account& a = chart[i];
            if (a.grupo != "04")
                continue;
            if (!isSynthetic(a.codcta, mask) && a.si(mm).isZero() && a.de(mm).isZero() && a.cr(mm).isZero())
                continue;
            if (a.grau4())
                fn(a);
        }
    }
    // The first account, in code order, that a closing line of the month moves and that
    // the closing takes as a result account (its code begins with the expense or the
    // revenue digit of the closing settings) while it is not of group "04"; null when none.
    const Account* closedOutsideGroup04(int mm) const
    {
        // Matches when the trimmed classified code starts with the trimmed expense or revenue
        // digit; an empty setting never matches and a blank code never does.
        const auto takenAsResult = [&](const Account& a) {
            const std::string code = trimmed(a.codcta);
            if (code.empty())
                return false;
            for (const std::string& digit : {trimmed(codides), trimmed(codirec)})
                if (!digit.empty() && code.compare(0, digit.size(), digit) == 0)
                    return true;
            return false;
        };
        // Chart positions moved by a nonzero side of a closing line; sides whose code resolves to
        // no account are ignored.
        std::unordered_set<size_t> moved;
        for (const EntryLine& l : months[size_t(mm - 1)].lines) {
            if (!l.closing)
                continue;
            for (const auto& [account, amount] : {std::pair{&l.contad, l.vd}, std::pair{&l.contac, l.vc}}) {
                if (amount.isZero())
                    continue;
                if (const auto it = reducedFirst.find(rtrimmed(*account)); it != reducedFirst.end())
                    moved.insert(it->second);
            }
        }
        // Scanned in classified-code order, so the account reported is the first by codcta.
        for (size_t i : byCode) {
            const Account& a = chart[i];
            if (moved.count(i) && a.grupo != "04" && takenAsResult(a))
                return &a;
        }
        return nullptr;
    }
    Date firstDay(int mm) const { return Date(year, mm, 1); }
    Date lastDay(int mm) const { return Date(year, mm, 1).endOfMonth(); }
};

// ---- reading the tables ----

bool fileExists(const std::string& path)
{
    return xbase::Table::exists(path);
}

// Opens a table; null when it is missing or another station keeps it from this mode.
std::unique_ptr<xbase::Table> openTable(const std::string& path, xbase::OpenMode mode)
{
    // A missing file yields null without an open attempt; otherwise the caller gets the table the
    // open result holds and treats null as the file being in use.
    if (!fileExists(path))
        return nullptr;
    auto r = xbase::Table::open(path, mode);
    return std::move(r.table);
}

// Every field of a typed record as stored (dates as yyyymmdd), by name.
template <class F>
Fields readFields(const engine::Record<F>& rec)
{
    // Keys are the field names of every enumerator of F, values the raw stored bytes, so Book::f
    // can read fields that have no typed accessor.
    Fields r;
    for (std::size_t i = 0; i < FieldNames<F>::count; ++i) {
        const F f = static_cast<F>(i);
        r[fieldName(f)] = rec.raw(f);
    }
    return r;
}

// Stable order of record positions by a key.
template <class KeyFn>
std::vector<size_t> orderBy(size_t n, KeyFn key)
{
    // Sorts positions rather than records, and stable_sort keeps equal keys in position order.
    // Example: keys "2", "1", "2" give 1, 0, 2.
    std::vector<size_t> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    return idx;
}

void readChart(xbase::Table& t, Book& b)
{
    // Order 0 gives the record order that byCode and byReduced index into.
    t.setOrder(0);
    const auto pass = t.readPass();
    const ChartRecord r(t);
    // Same order as the Account accessors si, de, cr and sf.
    static constexpr Balance kinds[] = {Balance::SI, Balance::DE, Balance::CR, Balance::SF};
    for (t.goTop(); !t.eof(); t.skip()) {
        Account a;
        a.nome = r.raw(Chart::P_NOME);
        a.codigo = r.raw(Chart::P_CODIGO);
        a.codcta = r.raw(Chart::P_CODCTA);
        a.grau = r.raw(Chart::P_GRAU);
        a.grupo = r.raw(Chart::P_GRUPO);
        a.codref = r.raw(Chart::P_CODREF);
        a.codecf = r.raw(Chart::P_CODECF);
        for (int mm = 1; mm <= 12; ++mm)
            for (int k = 0; k < 4; ++k)
                a.m[size_t((mm - 1) * 4 + k)] = r.balance(mm, kinds[k]);
        b.chart.push_back(std::move(a));
    }
    b.byCode = orderBy(b.chart.size(), [&](size_t i) -> const std::string& { return b.chart[i].codcta; });
    b.byReduced = orderBy(b.chart.size(), [&](size_t i) -> const std::string& { return b.chart[i].codigo; });
    // emplace leaves an existing key alone, so the first account in plano2 order stays.
    for (size_t i : b.byReduced)
        b.reducedFirst.emplace(rtrimmed(b.chart[i].codigo), i);
}

void readMonth(xbase::Table& t, Month& m)
{
    t.setOrder(0);
    const auto pass = t.readPass();
    const EntryRecord r(t);
    for (t.goTop(); !t.eof(); t.skip()) {
        EntryLine l;
        l.lancam = r.raw(Entry::LANCAM);
        l.date = r.date(Entry::DATALA);
        l.contad = r.raw(Entry::CONTAD);
        l.contac = r.raw(Entry::CONTAC);
        l.vd = r.money(Entry::VALORD);
        l.vc = r.money(Entry::VALORC);
        l.histor = r.raw(Entry::HISTOR);
        l.comple = r.raw(Entry::COMPLE);
        // Tested on the bytes as stored, so the mark must occupy the last three positions of the
        // field.
        l.closing = l.comple.size() >= 3 && l.comple.compare(l.comple.size() - 3, 3, "#E#") == 0;
        // Only normal lines feed the month sums used by beforeClosing.
        if (!l.closing) {
            const std::string d = rtrimmed(l.contad), c = rtrimmed(l.contac);
            if (!d.empty())
                m.debits[d] += l.vd;
            if (!c.empty())
                m.credits[c] += l.vc;
        }
        // Stays true once any line of the month is a closing line; prepare turns this into
        // closingMonths.
        m.hasClosing = m.hasClosing || l.closing;
        m.lines.push_back(std::move(l));
    }
    // Entry numbers compare as stored text: " 9" sorts before "10" because a blank sorts before a
    // digit.
    m.byNumber = orderBy(m.lines.size(), [&](size_t i) -> const std::string& { return m.lines[i].lancam; });
    m.byDate = orderBy(m.lines.size(), [&](size_t i) { return m.lines[i].date; });
}

// The result facts: the profit or loss account's movements through the year.
void collectFacts(Book& b)
{
    // Blank codes and codes missing from the chart give -1.
    const auto find = [&](const std::string& code) -> int {
        if (blank(code))
            return -1;
        const auto it = b.reducedFirst.find(rtrimmed(code));
        return it == b.reducedFirst.end() ? -1 : int(it->second);
    };
    const int profit = find(b.codiluc), loss = find(b.codipre);
    if (profit < 0 && loss < 0)
        return;
    // Year-end (month 12) SF values compared as absolute amounts; the larger one decides. Example:
    // profit SF 500.00 and loss SF -200.00 give 200.00 < 500.00, so the profit account is chosen.
    // Equal amounts, both zero included, leave resultAccount at -1 and no facts.
    const Money p = profit < 0 ? Money() : b.chart[size_t(profit)].sf(12).abs();
    const Money l = loss < 0 ? Money() : b.chart[size_t(loss)].sf(12).abs();
    std::string code;
    if (l < p) {
        b.resultAccount = profit;
        code = b.codiluc;
    } else if (l > p) {
        b.resultAccount = loss;
        code = b.codipre;
    } else {
        return;
    }
    // The right-trimmed code is compared against right-trimmed entry sides below.
    const std::string key = rtrimmed(code);
    for (int mm = 1; mm <= 12; ++mm) {
        const Month& m = b.months[size_t(mm - 1)];
        // Months 1 to 12, each in entry-number order, so fact keys follow that sequence through
        // the year.
        for (size_t i : m.byNumber) {
            const EntryLine& line = m.lines[i];
            const auto add = [&](Money amount, char side) {
                Fact f;
                char seq[8];
                // The sequence counts facts collected so far over the whole year: "000", "001" and
                // so on, appended to the stored history code.
                std::snprintf(seq, sizeof seq, "%03d", int(b.facts.size()));
                f.key = line.histor + seq;
                const auto h = b.historText.find(line.histor);
                // History text for the code, a space, then at most the first 97 bytes of the
                // complement, both trimmed.
                f.description = trimmed(h == b.historText.end() ? std::string() : h->second) + " "
                                + trimmed(line.comple.substr(0, 97));
                f.amount = amount.abs();
                f.side = side;
                b.facts.push_back(std::move(f));
            };
            // A line that debits and credits the account gives two facts, debit first.
            if (rtrimmed(line.contad) == key)
                add(line.vd, 'D');
            if (rtrimmed(line.contac) == key)
                add(line.vc, 'C');
        }
    }
}

// ---- the records ----

class Generator {
public:
    // counts may be null; total, blockCount and the 9900 lines then write zero.
    Generator(const Book& b, const CountingSink* counts, SpedSink& out, Progress& progress)
        : b_(b), counts_(counts), out_(out), progress_(progress) {}

    // Block order is fixed; blockNine lists what the other blocks wrote.
    void run()
    {
        blockZero();
        blockI();
        blockJ();
        blockNine();
    }

private:
    void put(const SpedRecord& r) { out_.put(r); }
    // Line total of the whole file taken from counts, written in I030 and J900.
    std::int64_t total() const { return counts_ ? counts_->lines() : 0; }
    std::int64_t blockCount(char block) const
    {
        return counts_ ? counts_->blockLines(block) : 0;
    }
    void say(const QString& text) const { progress_.setText(text); }
    void meter(int pos, int total) const
    {
        progress_.setTotal(total);
        progress_.setPosition(pos);
    }
    std::string ascii(const QString& s) const { return base::toCp1252(s); }
    const std::string& emp(const char* name) const { return b_.f(b_.emp, name); }
    const std::string& cont(const char* name) const { return b_.f(b_.contador, name); }

    // Every layout gets the first ten fields; others get the extra fields below, and 4.00 one
    // more.
    void blockZero()
    {
        SpedRecord r("0000");
        r.fixed("LECD").date(b_.opt.start).date(b_.opt.end).text(b_.companyName).text(emp("CGC1EMP"))
            .text(emp("SIU1EMP")).text(emp("INE1EMP")).text(emp("CODIBGE")).text(emp("INSCMUN")).empty();
        if (!b_.v1()) {
            // The NIRE flag is "1" when NRJUCEP has any non-blank character, else "0".
            const bool nire = !blank(emp("NRJUCEP"));
            std::string codiati = emp("CODIATI");
            // An empty CODIATI is handed to stored() as one blank rather than as an empty string.
            if (codiati.empty())
                codiati = " ";
            // Purpose "0" writes "0"; any other purpose writes "1" with a NIRE and "2" without.
            // Example: purpose "1" and blank NRJUCEP give "2".
            r.fixed(ascii(b_.opt.periodIndicator)).fixed(nire ? "1" : "0")
                .fixed(b_.opt.purpose == QLatin1String("0") ? "0" : (nire ? "1" : "2"))
                .empty().empty().stored(codiati).fixed(ascii(b_.opt.ecdType)).empty();
            if (b_.v4())
                r.fixed("N");
        }
        put(r);
        put(SpedRecord("0001").fixed("0"));
        put(SpedRecord("0007").fixed("PB").empty());
        // Line count of block 0, taken from counts.
        put(SpedRecord("0990").number(blockCount('0')));
    }

    void blockI()
    {
        put(SpedRecord("I001").fixed("0"));
        put(SpedRecord("I010").fixed("G").fixed(ascii(b_.layout)));
        SpedRecord i030("I030");
        i030.fixed("TERMO DE ABERTURA").text(ascii(b_.opt.bookNumber)).text(ascii(b_.opt.bookNature))
            .number(total()).text(b_.companyName).text(emp("NRJUCEP")).text(emp("CGC1EMP"))
            .date(b_.opt.start).empty().text(emp("MUN1EMP"));
        // The closing date field exists only for layouts other than 1.00.
        if (!b_.v1())
            i030.date(b_.opt.end);
        put(i030);
        chartRecords();
        for (const auto& [code, text] : b_.histor)
            put(SpedRecord("I075").text(code).text(text));
        balances();
        // Layout 1.00 writes every line in one sweep; the others write normal lines, then closing
        // lines, then the closing balances.
        if (b_.v1()) {
            entrySweep(0);
        } else {
            entrySweep(1);
            entrySweep(2);
            resultBalances();
        }
        say(QStringLiteral("Gravando dados da empresa"));
        put(SpedRecord("I990").number(blockCount('I')));
    }

    void chartRecords()
    {
        // The message tells apart the pass with counts from the pass without them.
        say(counts_ ? QStringLiteral("Escrevendo plano de contas...") : QStringLiteral("Contado numero de contas..."));
        for (size_t i : b_.byCode) {
            const Account& a = b_.chart[i];
            // Levels: grau '0' to '3' give "1" to "4"; any other first character, blank included,
            // gives "5".
            const char g = a.grau.empty() ? ' ' : a.grau[0];
            const char* level = g == '0' ? "1" : g == '1' ? "2" : g == '2' ? "3" : g == '3' ? "4" : "5";
            SpedRecord r("I050");
            r.date(b_.opt.start);
            if (b_.v1()) {
                const std::string code = trimmed(a.codcta);
                const char d = code.empty() ? ' ' : code[0];
                // Layout 1.00 derives the group from the first digit of the trimmed code: '1' to
                // '5' give "01" to "05", anything else "09". Example: "3.01" gives "03".
                r.fixed(d >= '1' && d <= '5' ? std::string{'0', d} : std::string("09"));
            } else {
                r.stored(a.grupo);
            }
            // The parent code is left empty for first-level accounts (grau '0').
            r.fixed(a.grau4() ? "A" : "S").fixed(level).text(a.codcta)
                .text(g == '0' ? std::string() : parentCode(a.codcta, b_.mask)).text(a.nome);
            put(r);
            // Exactly "4" as stored, which is narrower than grau4(), which takes 4 to 9 from the
            // first character.
            const bool grau4 = a.grau == "4";
            if (b_.v1()) {
                if (grau4 && !blank(a.codref))
                    put(SpedRecord("I051").fixed("10").empty().text(a.codref));
            } else {
                if (grau4 && !blank(a.codecf))
                    put(SpedRecord("I051").fixed(ascii(b_.opt.entity)).empty().text(a.codecf));
                // Every non-synthetic account gets an I052 carrying its own code.
                if (!isSynthetic(a.codcta, b_.mask))
                    put(SpedRecord("I052").empty().text(a.codcta));
            }
        }
    }

    void balances()
    {
        // For each month one I150, then one I155 for each grau4 account with any of the four
        // values nonzero, in code order.
        for (int mm = 1; mm <= 12; ++mm) {
            meter(mm, 12);
            say(QString::fromLatin1(twoDigits(mm)) + QStringLiteral("/") + b_.opt.yy
                + QStringLiteral(" - Escrevendo saldos periódicos..."));
            put(SpedRecord("I150").date(b_.firstDay(mm)).date(b_.lastDay(mm)));
            for (size_t i : b_.byCode) {
                const Account& a = b_.chart[i];
                if (a.si(mm).isZero() && a.de(mm).isZero() && a.cr(mm).isZero() && a.sf(mm).isZero())
                    continue;
                if (!a.grau4())
                    continue;
                // Amounts are written unsigned; positive cents mark "D", zero or negative mark
                // "C". Example: SI -150.00 gives 150.00 and "C".
                put(SpedRecord("I155").text(a.codcta).empty().absAmount(a.si(mm))
                        .fixed(a.si(mm).cents() > 0 ? "D" : "C").amount(a.de(mm)).amount(a.cr(mm))
                        .absAmount(a.sf(mm)).fixed(a.sf(mm).cents() > 0 ? "D" : "C"));
            }
        }
    }

    void entrySide(const EntryLine& l, bool debit)
    {
        SpedRecord r("I250");
        // The side's reduced code is turned into the stored classified code; the complement is cut
        // to 30 bytes for layout 1.00 and 97 otherwise.
        r.text(b_.codctaOf(debit ? l.contad : l.contac)).empty().amount(debit ? l.vd : l.vc)
            .fixed(debit ? "D" : "C").empty().text(l.histor);
        if (b_.v1())
            r.text(l.comple.substr(0, 30));
        else
            r.text(l.comple.substr(0, 97));
        r.empty();
        put(r);
    }

    void entrySides(const EntryLine& l)
    {
        // Debit side first; a zero side writes nothing.
        if (!l.vd.isZero())
            entrySide(l, true);
        if (!l.vc.isZero())
            entrySide(l, false);
    }

    // sweep 0: every line, kind "N" (layout 1.00); 1: normal lines "N"; 2: closing lines "E".
    void entrySweep(int sweep)
    {
        const char* kind = sweep == 2 ? "E" : "N";
        // Sweep 0 takes every line, sweep 1 only normal lines, sweep 2 only closing lines.
        const auto takes = [&](const EntryLine& l) { return sweep == 0 || l.closing == (sweep == 2); };
        for (int mm = 1; mm <= 12; ++mm) {
            say(QString::fromLatin1(twoDigits(mm)) + QStringLiteral("/") + b_.opt.yy
                + (counts_ ? QStringLiteral(" - Lançamento Contábil") : QStringLiteral(" - Lançamento Contábil ...")));
            const Month& m = b_.months[size_t(mm - 1)];
            // Each two-sided line gets its own I200, numbered n_ and carrying VALORD, followed by
            // its two I250.
            for (size_t i : m.byNumber) {
                const EntryLine& l = m.lines[i];
                if (!takes(l) || !l.twoSided())
                    continue;
                put(SpedRecord("I200").number(n_).date(l.date).amount(l.vd).fixed(kind));
                entrySides(l);
                ++n_;
            }
            // byDate is walked in runs of equal date; each run's taken one-sided lines share one
            // I200 carrying the sum of their VALORD.
            for (size_t k = 0; k < m.byDate.size();) {
                const Date day = m.lines[m.byDate[k]].date;
                std::vector<const EntryLine*> group;
                for (; k < m.byDate.size() && m.lines[m.byDate[k]].date == day; ++k) {
                    const EntryLine& l = m.lines[m.byDate[k]];
                    if (takes(l) && !l.twoSided())
                        group.push_back(&l);
                }
                Money t;
                for (const EntryLine* l : group)
                    t += l->vd;
                // A day whose gathered VALORD sum to zero, such as one with only credit lines,
                // gets no I200 and no I250.
                if (t.isZero())
                    continue;
                put(SpedRecord("I200").number(n_).date(day).amount(t).fixed(kind));
                for (const EntryLine* l : group) {
                    entrySides(*l);
                    ++n_;
                }
            }
        }
    }

    void resultBalances()
    {
        // For each closing month, an I350 on its last day, then one I355 per result account with
        // its balance before the closing: negative gives "C", zero or positive "D".
        for (int mm : b_.closingMonths) {
            put(SpedRecord("I350").date(b_.lastDay(mm)));
            b_.resultAccounts(mm, [&](const Account& a) {
                const Money v = b_.beforeClosing(a, mm);
                put(SpedRecord("I355").text(a.codcta).empty().absAmount(v).fixed(v.isNegative() ? "C" : "D"));
            });
        }
    }

    void blockJ()
    {
        put(SpedRecord("J001").fixed("0"));
        if (!b_.v1()) {
            statements();
            for (const Fact& f : b_.facts)
                put(SpedRecord("J200").text(f.key).text(f.description));
            // J210 and its J215 lines appear only with statement option "0" and once collectFacts
            // has chosen a result account.
            if (b_.opt.statement == QLatin1String("0") && b_.resultAccount >= 0) {
                const Account& a = b_.chart[size_t(b_.resultAccount)];
                // The account's December SF and its January SI, each unsigned with "D" for
                // positive and "C" otherwise.
                put(SpedRecord("J210").fixed("0").text(a.codcta).text(a.nome).absAmount(a.sf(12))
                        .fixed(a.sf(12).cents() > 0 ? "D" : "C").absAmount(a.si(1))
                        .fixed(a.si(1).cents() > 0 ? "D" : "C"));
                for (const Fact& f : b_.facts)
                    put(SpedRecord("J215").text(f.key).amount(f.amount).fixed(std::string(1, f.side)));
            }
        }
        put(SpedRecord("J900").fixed("TERMO DE ENCERRAMENTO").text(ascii(b_.opt.bookNumber))
                .text(ascii(b_.opt.bookNature)).text(b_.companyName).number(total()).date(b_.opt.start)
                .date(b_.opt.end));
        // Layout 1.00 writes the accountant's J930 before the partner's; the others write the
        // partner first, then the accountant, then J935.
        if (b_.v1()) {
            // The CPF is cut to its first 11 bytes.
            put(SpedRecord("J930").text(cont("CONTNOM")).text(cont("CONTCPF").substr(0, 11)).fixed("CONTADOR")
                    .fixed("900").text(cont("CONTCRC")));
            put(SpedRecord("J930").text(emp("NOMESOC")).text(emp("CPFSOCI").substr(0, 11)).text(emp("QUALISC"))
                    .text(emp("CODISOC")).empty());
        } else {
            put(SpedRecord("J930").text(emp("NOMESOC")).text(emp("CPFSOCI").substr(0, 11)).text(emp("QUALISC"))
                    .text(emp("CODISOC")).empty().text(emp("EMAILSI")).empty().empty().empty().empty().fixed("S"));
            put(SpedRecord("J930").text(cont("CONTNOM")).text(cont("CONTCPF").substr(0, 11)).fixed("CONTADOR")
                    .fixed("900").text(cont("CONTCRC")).text(cont("COEMAIL")).stored(cont("CONTFON"))
                    .stored(cont("NRCRCUF")).stored(cont("NSEQCRC")).date(Date::fromDtos(cont("DTCRCVA")))
                    .fixed("N"));
            put(SpedRecord("J935").stored(cont("NOMEAUD")).stored(cont("CODIAUD")));
        }
        put(SpedRecord("J990").number(blockCount('J')));
    }

    void statements()
    {
        // For each closing month one J005, then J100 for accounts in plano2 order, then J150 for
        // the result accounts.
        for (int mm : b_.closingMonths) {
            put(SpedRecord("J005").date(b_.firstDay(mm)).date(b_.lastDay(mm)).fixed("1").empty());
            for (size_t i : b_.byReduced) {
                const Account& a = b_.chart[i];
                if (!isSynthetic(a.codcta, b_.mask) && a.si(mm).isZero() && a.de(mm).isZero() && a.cr(mm).isZero())
                    continue;
                // Group number from the stored text: "04" gives 4 and is skipped; a blank group
                // gives 0, is kept and is written with "2".
                const int group = leadingNumber(a.grupo);
                if (!a.grau4() || group > 3)
                    continue;
                put(SpedRecord("J100").text(a.codcta).text(a.grau).fixed(group == 1 ? "1" : "2").text(a.nome)
                        .absAmount(a.sf(mm)).fixed(a.sf(mm).cents() > 0 ? "D" : "C").absAmount(a.si(1))
                        .fixed(a.si(1).cents() > 0 ? "D" : "C"));
            }
            b_.resultAccounts(mm, [&](const Account& a) {
                const Money v = b_.beforeClosing(a, mm);
                SpedRecord r("J150");
                // A negative balance before the closing is marked "R", any other "D"; layout 4.00
                // adds two empty fields.
                r.text(a.codcta).fixed("5").text(a.nome).absAmount(v).fixed(v.isNegative() ? "R" : "D");
                if (b_.v4())
                    r.empty().empty();
                put(r);
            });
        }
    }

    void blockNine()
    {
        // Every type gets a 9900 line, even with a count of zero; layout 1.00 uses the shorter
        // list.
        static const char* const kTypes[] = {"0000", "0001", "0007", "0990", "I001", "I010", "I030", "I050",
                                             "I051", "I052", "I075", "I150", "I155", "I200", "I250", "I350",
                                             "I355", "I990", "J001", "J005", "J100", "J150", "J200", "J210",
                                             "J215", "J900", "J930", "J935", "J990", "9001", "9900", "9990",
                                             "9999"};
        static const char* const kTypes1[] = {"0000", "0001", "0007", "0990", "I001", "I010", "I030", "I050",
                                              "I051", "I075", "I150", "I155", "I200", "I250", "I990", "J001",
                                              "J900", "J930", "J990", "9001", "9900", "9990", "9999"};
        put(SpedRecord("9001").fixed("0"));
        const auto list = [&](auto& types) {
            for (const char* t : types)
                put(SpedRecord("9900").fixed(t).number(counts_ ? counts_->count(t) : 0));
        };
        if (b_.v1())
            list(kTypes1);
        else
            list(kTypes);
        put(SpedRecord("9990").number(blockCount('9')));
        // The 9999 line counts itself, hence the one added to the lines already written.
        put(SpedRecord("9999").number(out_.lines() + 1));
    }

    const Book& b_;
    const CountingSink* counts_;
    SpedSink& out_;
    Progress& progress_;
    // I200 number; it starts at 1 and runs on across months and sweeps without a reset.
    std::int64_t n_ = 1;
};

// ---- the checks ----

struct Refusal {
    // Message text and dialog title shown by exportInPhase.
    QString text, title;
};

class Run {
public:
    Run(const Session& s, const Options& o, Progress& p) : s_(s), o_(o), p_(p) {}

    std::optional<Refusal> prepare(Book& b);

private:
    void say(const QString& t) const { p_.setText(t); }
    void meter(int pos, int total) const
    {
        p_.setTotal(total);
        p_.setPosition(pos);
    }
    std::string path(const TableDef& def) const { return s_.tablePath(def); }

    const Session& s_;
    const Options& o_;
    Progress& p_;
};

// Checks run in a fixed order and the first failure returns; b can be left partly filled, which
// the caller then drops.
std::optional<Refusal> Run::prepare(Book& b)
{
    const std::string yy = o_.yy.toStdString();
    const bool v1 = b.v1();
    say(QStringLiteral("Aguarde..."));
    meter(0, 19);

    const std::string plano = path(PLANOyy(yy));
    if (!fileExists(plano))
        return Refusal{QStringLiteral("Ano não foi finalizado, favor finalizar o ano"), kInfo};

    for (int mm = 1; mm <= 12; ++mm) {
        const QString m = QString::fromLatin1(twoDigits(mm));
        const TableDef loteDef = LOTE(m.toStdString(), yy);
        const std::string lote = path(loteDef);
        if (!fileExists(lote))
            return Refusal{QStringLiteral("Atenção não existe processamento realizado para o lote:") + m, kInfo};
        const QString inUse = QStringLiteral("arquivo está em uso em modo exclusivo:") + m;
        // The exclusive open only proves no one else holds the table: the returned pointer is a
        // temporary, so the table closes at once.
        if (!openTable(lote, xbase::OpenMode::Exclusive))
            return Refusal{inUse, QStringLiteral("informação")};
        // An index that is in use gives the same message as the exclusive check; any other outcome
        // except Done gives indexRebuildText's message.
        const IndexRebuildResult made = readIndexAt(lote, loteDef);
        if (made.outcome == IndexRebuild::InUse)
            return Refusal{inUse, QStringLiteral("informação")};
        if (made.outcome != IndexRebuild::Done)
            return Refusal{indexRebuildText(made), QStringLiteral("Atenção")};
    }

    say(QStringLiteral("Aguarde Gerando Indices do Lote"));
    const IndexRebuildResult chartMade = readIndexAt(plano, PLANOyy(yy));
    if (chartMade.outcome == IndexRebuild::InUse)
        return Refusal{kPlanoInUse, kInfo};
    if (chartMade.outcome != IndexRebuild::Done)
        return Refusal{indexRebuildText(chartMade), QStringLiteral("Atenção")};

    say(QStringLiteral("Aguarde Gerando Indices do Plano"));
    const auto shared = [](const std::string& path) { return openTable(path, xbase::OpenMode::Shared); };
    std::unique_ptr<xbase::Table> enc, his, cont, mun, pla, con, emp;
    // Closing settings are read only outside layout 1.00, and only from the first record; an empty
    // table leaves the four codes empty.
    if (!v1) {
        enc = shared(path(DADOSENC()));
        if (!enc)
            return Refusal{kInUse, kInfo};
        const ClosingRecord r(*enc);
        enc->goTop();
        if (!enc->eof()) {
            b.codiluc = r.raw(Closing::CODILUC);
            b.codipre = r.raw(Closing::CODIPRE);
            b.codides = r.raw(Closing::CODIDES);
            b.codirec = r.raw(Closing::CODIREC);
        }
    }
    his = shared(path(HISTOR()));
    if (!his)
        return Refusal{QStringLiteral("Arquivo Histórico está em uso em modo exclusivo"), kInfo};
    say(QStringLiteral("Abrindo arquivo contador"));
    cont = shared(path(CONTADOR()));
    if (!cont)
        return Refusal{QStringLiteral("Arquivo Contador está em uso em modo exclusivo"), kInfo};
    say(QStringLiteral("Abrindo arquivo municipios"));
    mun = shared(path(MUNICIP()));
    if (!mun)
        return Refusal{QStringLiteral("Arquivo Municipios está em uso em modo exclusivo"), kInfo};
    say(QStringLiteral("Abrindo arquivo plano de contas"));
    pla = shared(plano);
    if (!pla)
        return Refusal{kPlanoInUse, kInfo};
    say(QStringLiteral("Abrindo arquivo Controle"));
    con = shared(path(CONTROyy(yy)));
    if (!con)
        return Refusal{kInUse, kInfo};
    say(QStringLiteral("Abrindo arquivo empresas"));
    emp = shared(path(SEMPRE09()));
    if (!emp)
        return Refusal{kInUse, kInfo};

    // The open company and its signatory.
    const std::string number = base::toCp1252(s_.number);
    // The first record whose NUMREMP matches the session number after right-trimming is taken.
    const CompanyRecord er(*emp);
    for (emp->goTop(); !emp->eof(); emp->skip()) {
        if (rtrimmed(er.raw(Company::NUMREMP)) == rtrimmed(number)) {
            b.emp = readFields(er);
            break;
        }
    }
    // When no company record matches, b.emp stays empty and f returns an empty string, so this
    // refusal covers that case as well.
    if (blank(b.f(b.emp, "NOMESOC")))
        return Refusal{QStringLiteral("Atenção no cadastro da empresa acionar o botão sócio e preecher informações"),
                       QString()};
    // The company's accountant signs the book: without one there is no valid file.
    const std::string cpf = b.f(b.emp, "CONTCPF");
    // The accountant record whose CONTCPF matches the company's field of that name, first match
    // only.
    const ContadorRecord cr(*cont);
    for (cont->goTop(); !cont->eof(); cont->skip()) {
        if (rtrimmed(cr.raw(Contador::CONTCPF)) == rtrimmed(cpf)) {
            b.contador = readFields(cr);
            break;
        }
    }
    if (b.contador.empty())
        return Refusal{QStringLiteral("Atenção contador não localizado no cadastro de contadores, CPF:")
                           + q(trimmed(cpf)),
                       kInfo};
    if (blank(b.companyName))
        return Refusal{blankNameRefusal(), kInfo};
    if (blank(b.f(b.emp, "CGC1EMP")))
        return Refusal{blankCnpjRefusal(), kInfo};

    say(QStringLiteral("Checando lotes"));
    // Every month is read again, now shared; each table closes at the end of its iteration.
    for (int mm = 1; mm <= 12; ++mm) {
        const QString m = QString::fromLatin1(twoDigits(mm));
        auto t = shared(path(LOTE(m.toStdString(), yy)));
        if (!t)
            return Refusal{QStringLiteral("Arquivo Lote está em uso em modo exclusivo do lote:") + m, kInfo};
        readMonth(*t, b.months[size_t(mm - 1)]);
    }

    // Mask digits and levels come from the first control record; an empty control table leaves the
    // mask as constructed.
    const ControlRecord ctl(*con);
    con->goTop();
    if (!con->eof()) {
        b.mask.ndi = int(ctl.integer(Control::C_NDI));
        b.mask.graus = ctl.raw(Control::C_GRAUS);
    }
    readChart(*pla, b);
    his->setOrder(0);
    const HistorRecord hr(*his);
    for (his->goTop(); !his->eof(); his->skip())
        b.histor.emplace_back(hr.raw(Histor::H_CODIGO), hr.raw(Histor::H_DESCRI));
    // Stable sort on the code as stored, so for codes that repeat the first record's text is what
    // historText keeps.
    std::stable_sort(b.histor.begin(), b.histor.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [code, text] : b.histor)
        b.historText.emplace(code, text);

    // No classified code twice.
    const QString dupText = v1 ? QStringLiteral("Duplicada:") : QStringLiteral("Duplicada - ");
    // Neighbours in byCode order with equal stored codcta are duplicates; the refusal names the
    // second one's reduced code and name.
    for (size_t k = 0; k + 1 < b.byCode.size(); ++k) {
        const Account& a = b.chart[b.byCode[k]];
        say(dupText + q(v1 ? a.nome : trimmed(a.nome)));
        const Account& next = b.chart[b.byCode[k + 1]];
        if (a.codcta == next.codcta)
            return Refusal{QStringLiteral("Atenção duplicada , Conta:") + q(a.codcta) + QStringLiteral(" Codigo:")
                               + q(next.codigo) + QStringLiteral(" Nome:") + q(next.nome),
                           QStringLiteral("Informação de Conta")};
    }
    // Every account but the first level has its parent in the chart.
    std::unordered_set<std::string> codes;
    // Parents are compared right-trimmed, as parentCode's result is looked up directly in this
    // set.
    for (const Account& a : b.chart)
        codes.insert(rtrimmed(a.codcta));
    const QString supText = v1 ? QStringLiteral("Superior:") : QStringLiteral("Superior - ");
    for (size_t i : b.byCode) {
        const Account& a = b.chart[i];
        say(supText + q(v1 ? a.nome : trimmed(a.nome)));
        // First-level accounts have no parent to check.
        if (a.grau == "0")
            continue;
        std::string parent = parentCode(a.codcta, b.mask);
        if (parent.empty() || !codes.count(parent)) {
            // The parent code is padded with blanks to at least 15 characters for the message.
            parent.resize(std::max<size_t>(parent.size(), 15), ' ');
            return Refusal{QStringLiteral("Atenção Conta de Codigo Superior não existe:") + q(parent)
                               + QStringLiteral(" - Conta:") + q(paddedCode(a.codcta, b.mask)),
                           QStringLiteral("Informação de Conta")};
        }
    }

    // Every side an I250 line carries names an account of the chart: an empty account
    // code is no line the file may hold. Nor is a negative amount, and the I200 of an
    // entry or of a day's one-sided lines can be negative only through one.
    for (int mm = 1; mm <= 12; ++mm) {
        // Zero sides are skipped, as entrySides writes no I250 for them.
        for (const EntryLine& l : b.months[size_t(mm - 1)].lines) {
            for (const auto& [account, amount] : {std::pair{&l.contad, l.vd}, std::pair{&l.contac, l.vc}}) {
                if (amount.isZero())
                    continue;
                if (b.codctaOf(*account).empty())
                    return Refusal{unknownAccountRefusal(*account, l.lancam, QString::fromLatin1(twoDigits(mm))),
                                   QStringLiteral("Atenção")};
                if (amount.isNegative())
                    return Refusal{negativeAmountRefusal(amount, l.lancam, QString::fromLatin1(twoDigits(mm))),
                                   QStringLiteral("Atenção")};
            }
        }
    }

    // Ascending months with at least one closing line.
    for (int mm = 1; mm <= 12; ++mm)
        if (b.months[size_t(mm - 1)].hasClosing)
            b.closingMonths.push_back(mm);
    // A closing month's result accounts are written with their balances before the closing
    // (I355, J150) only when they are of group "04". An account the closing zeroed as a
    // result account in another group would be missing from them; with no group-"04"
    // account holding a balance before the closing, the I350 would stand alone, which the
    // authority rejects. Either way the closing was made with a chart whose groups say
    // otherwise.
    for (int mm : v1 ? std::vector<int>() : b.closingMonths) {
        const QString closing = QStringLiteral("Atenção encerramento de ") + QString::fromLatin1(twoDigits(mm))
                                + QStringLiteral("/") + QString::number(b.year) + QStringLiteral(": ");
        const QString advice = QStringLiteral("; verifique os grupos do plano de contas");
        if (const Account* a = b.closedOutsideGroup04(mm))
            return Refusal{closing + QStringLiteral("a conta ") + q(trimmed(a->codcta)) + QStringLiteral(" ")
                               + q(trimmed(a->nome))
                               + QStringLiteral(", encerrada como conta de resultado, não é do grupo 04") + advice,
                           QStringLiteral("Informação de Conta")};
        bool any = false;
        // At least one result account must have a nonzero balance before the closing.
        b.resultAccounts(mm, [&](const Account& a) { any = any || !b.beforeClosing(a, mm).isZero(); });
        if (!any)
            return Refusal{closing
                               + QStringLiteral("nenhuma conta de resultado do grupo 04 tem saldo antes do encerramento")
                               + advice,
                           QStringLiteral("Informação de Conta")};
    }
    // Needs the chart, the months and the closing codes already read.
    if (!v1)
        collectFacts(b);
    return std::nullopt;
}

} // namespace

// yy is compared as text, so it must be two digits: "13" and below give "1.00"; otherwise an end
// date before 2015 gives "3.00" and any later one "4.00". Example: yy "14" with end 2014-12-31
// gives "3.00".
QString layoutFor(const QString& yy, const base::Date& end)
{
    if (yy <= QLatin1String("13"))
        return QStringLiteral("1.00");
    return end.year() < 2015 ? QStringLiteral("3.00") : QStringLiteral("4.00");
}

namespace {

Result exportInPhase(const Session& session, const Options& options, const QString& exportRoot, Progress& progress,
                     Notices& notices)
{
    Result out;
    Book b;
    b.opt = options;
    b.layout = layoutFor(options.yy, options.end);
    b.companyName = base::toCp1252(session.name);
    // Two-digit year, e.g. "14" gives 2014, used for month first and last days.
    b.year = 2000 + options.yy.toInt();
    out.layout = b.layout;
    {
        // The Run is scoped here, and every table prepare opened belongs to prepare's locals, so
        // all are closed before the file is written.
        Run run(session, options, progress);
        // A refusal is shown and the result returns with written false.
        if (auto refusal = run.prepare(b)) {
            notices.info(refusal->text, refusal->title);
            return out;
        }
    }

    QString name;
    if (b.v1()) {
        name = QStringLiteral("SPED_CON.TXT");
    } else {
        name = fileNamePart(q(trimmed(b.f(b.emp, "CGC1EMP"))), 20) + QStringLiteral(" ")
               + fileNamePart(session.name.trimmed(), 100) + QStringLiteral(" ECD ")
               + (options.purpose == QLatin1String("0") ? QStringLiteral(" Normal ") : QStringLiteral(" Retificado "))
               + QStringLiteral("Ano ") + options.yy + QStringLiteral(".TXT");
    }
    // An empty export root means no folder; the notice then gets the display path and nothing is
    // written.
    const QString folder = exportRoot.isEmpty() ? QString() : QDir(exportRoot).filePath(session.company);
    if (folder.isEmpty()) {
        spedNotWritten(notices, QStringLiteral("C:\\Sped_Con\\") + session.company + QStringLiteral("\\") + name);
        return out;
    }
    progress.setText(QStringLiteral("Gravando dados da empresa"));
    // The callback builds a new Generator on each call, so the I200 numbering restarts at 1 every
    // time it runs.
    out.path = writeSpedFile(folder, name, notices, [&](const CountingSink* counts, SpedSink& sink) {
        Generator(b, counts, sink, progress).run();
    });
    // An empty path leaves written false and skips the completion notice.
    if (out.path.isEmpty())
        return out;
    out.written = true;
    notices.alert(QStringLiteral("Concluido Geração do Arquivo, Arquivo na pasta,") + out.path + QStringLiteral(" !!!"),
                  QString());
    return out;
}

} // namespace

Result exportEcd(const Session& session, const Options& options, const QString& exportRoot, Progress& progress,
                 Notices& notices)
{
    Result out;
    // The export runs inside the progress phase; out holds what the lambda assigned once phase
    // returns.
    progress.phase(QStringLiteral("Atualizando"), QStringLiteral("Preparando..."), [&] {
        out = exportInPhase(session, options, exportRoot, progress, notices);
    });
    return out;
}

} // namespace pemk::engine::ecd
