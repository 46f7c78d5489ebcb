/*
 * Exports the FCONT file of a closed year in two stages that share one Book. Checks::run opens the
 * archived chart, the twelve entry files and the company, accountant, standard-text, municipality
 * and control tables. It refuses at the first fault it finds; otherwise it copies into the Book
 * everything the writer needs. Generator then reads only that Book and emits blocks 0, I, J and M
 * through the SpedSink it is given, so it must never run before the checks have passed.
 * exportInPhase joins the two stages, and exportFcont wraps them in one progress phase.
 */
#include "engine/fcont.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/paths.h"
#include "engine/accountmask.h"
#include "engine/monthrun.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/spedline.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pemk::engine::fcont {

using base::Money;

namespace {

using xbase::OpenMode;
using xbase::Table;
using TablePtr = std::unique_ptr<Table>;

// Title used for most refusals. kAccountInfo is used for faults that name one account of the
// chart.
const QString kInfo = QStringLiteral("Informação");
const QString kAccountInfo = QStringLiteral("Informação de Conta");
const QString kPlanoInUse = QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo");

// One failed check, shown to the user as a notice with this text and title. run returns no Refusal
// when every check passed.
struct Refusal {
    QString text, title;
};

// Turns stored Windows-1252 bytes into text for messages.
QString q(std::string_view bytes) { return base::fromCp1252(bytes); }

// Strips only spaces, at both ends. Example: "  12 " gives "12". An empty or all-space value gives
// an empty string.
std::string trimmed(std::string_view s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// Strips trailing spaces only, so codes keep any leading padding when they are compared.
std::string rtrimmed(std::string_view s)
{
    const auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// Zero-pads a month, so 3 gives "03". The four-byte buffer holds up to three digits and the
// terminator.
std::string twoDigits(int m)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", m);
    return buf;
}

// ddmmyyyy; the blank date gives an empty field.
std::string day(const base::Date& d)
{
    return d.isNull() ? std::string() : spedDate(d);
}

// "D" for a balance above zero, "C" otherwise.
const char* side(Money m) { return m.cents() > 0 ? "D" : "C"; }

// Returns null when the file does not exist. Otherwise it returns the table the shared open
// yields, and every caller reports a null table as the file being in use.
TablePtr openShared(const std::string& path)
{
    if (!Table::exists(path))
        return nullptr;
    return std::move(Table::open(path, OpenMode::Shared).table);
}

// One chart record, copied as its stored bytes, together with its 48 month amounts.
struct Account {
    std::string codcta, codigo, grau, nome, codref;  // as stored
    // Slot (month - 1) * 4 + int(kind) is used both when filling and when reading. Example: month
    // 3 takes slots 8 to 11.
    std::array<Money, 48> m{};                      // P01SI .. P12SF
    Money f(int month, Balance kind) const { return m[size_t((month - 1) * 4 + int(kind))]; }
    // The first character of P_CODCTA gives the account's group. A blank code gives a space, which
    // the writer treats as no group from 1 to 5.
    char digit() const { return codcta.empty() ? ' ' : codcta[0]; }
    // This is a string comparison, so a grau of "4" up to "9" counts as analytic and an empty grau
    // does not.
    bool analytic() const { return grau >= "4"; }
};

// What the records are made of, read once by the checks.
struct Book {
    Options opt;
    std::string companyName;  // Windows-1252
    std::string yy;
    Mask mask;
    // e() and c() give an empty string for a field that was never read, so a company or accountant
    // that was not found reads as blank.
    std::map<std::string, std::string> emp, contador;  // field -> stored bytes
    std::vector<Account> accounts;                      // code order
    std::vector<std::pair<std::string, std::string>> histor;  // code order: code, text
    // Per month, per reduced code, the debits less the credits of its entry lines, the
    // closing entries left out.
    std::array<std::map<std::string, Money>, 12> movement;
    // The profit and loss accounts of the options, when found in the archive.
    std::vector<const Account*> results;

    // Only code "1" means quarterly; any other code, blank included, is annual.
    bool quarterly() const { return opt.periodCode == QLatin1String("1"); }
    const std::string& e(const char* field) const
    {
        static const std::string none;
        const auto it = emp.find(field);
        return it == emp.end() ? none : it->second;
    }
    const std::string& c(const char* field) const
    {
        static const std::string none;
        const auto it = contador.find(field);
        return it == contador.end() ? none : it->second;
    }
};

// Copies every field's raw bytes from the record at the table's current position, keyed by field
// name.
template <class F>
std::map<std::string, std::string> readFields(const Record<F>& rec)
{
    std::map<std::string, std::string> r;
    for (std::size_t i = 0; i < FieldNames<F>::count; ++i)
        r[FieldNames<F>::names[i]] = rec.raw(static_cast<F>(i));
    return r;
}

// ---- the checks ----

class Checks {
public:
    // Holds references only. run fills b_, and b_ is complete only when run returns no refusal.
    Checks(const Session& s, Progress& p, Book& b) : s_(s), p_(p), b_(b) {}
    std::optional<Refusal> run();

private:
    void say(const char* text) const { p_.setText(QString::fromUtf8(text)); }
    std::string path(const TableDef& def) const { return s_.tablePath(def); }
    std::string lote(int m) const { return path(LOTE(twoDigits(m), b_.yy)); }
    void readMovement(Table& t, std::map<std::string, Money>& net);

    const Session& s_;
    Progress& p_;
    Book& b_;
};

// Adds each entry's VALORD to the CONTAD code and subtracts its VALORC from the CONTAC code,
// skipping entries whose COMPLE ends with the closing marker. Keys are the raw six-byte codes, as
// I355 looks them up.
void Checks::readMovement(Table& t, std::map<std::string, Money>& net)
{
    t.setOrder(0);
    const auto pass = t.readPass();
    const EntryRecord r(t);
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string comple = r.raw(Entry::COMPLE);
        if (comple.size() >= 3 && comple.compare(comple.size() - 3, 3, "#E#") == 0)
            continue;
        net[r.raw(Entry::CONTAD)] += r.money(Entry::VALORD);
        net[r.raw(Entry::CONTAC)] -= r.money(Entry::VALORC);
    }
}

// The checks run in a fixed order and return at the first failure. The file checks come first,
// then the open tables, the company, the accountant, the chart's structure and accounts, and the
// entries. Only after all of these does it read what the writer needs.
std::optional<Refusal> Checks::run()
{
    say("Aguarde...");
    const TableDef archiveDef = PLANOyy(b_.yy);
    const std::string archive = path(archiveDef);
    // A missing chart archive means the year was never closed.
    if (!Table::exists(archive))
        return Refusal{QStringLiteral("Ano não foi finalizado, favor finalizar o ano"), kInfo};
    for (int m = 1; m <= 12; ++m) {
        const QString mm = QString::fromStdString(twoDigits(m));
        const TableDef def = LOTE(twoDigits(m), b_.yy);
        if (!Table::exists(path(def)))
            return Refusal{QStringLiteral("Atenção não existe processamento realizado para o lote:") + mm, kInfo};
        const QString inUse = QStringLiteral("arquivo está em uso em modo exclusivo:") + mm;
        // The exclusive open only proves that no other station holds the month. Its table is let
        // go at the end of the statement, before the month's index is made.
        if (!Table::open(path(def), OpenMode::Exclusive))
            return Refusal{inUse, QStringLiteral("informação")};
        const IndexRebuildResult made = readIndexAt(path(def), def);
        if (made.outcome == IndexRebuild::InUse)
            return Refusal{inUse, QStringLiteral("informação")};
        if (made.outcome != IndexRebuild::Done)
            return Refusal{indexRebuildText(made), QStringLiteral("Atenção")};
    }
    say("Aguarde Gerando Indices do Lote");
    {
        auto plano = openShared(archive);
        if (!plano)
            return Refusal{kPlanoInUse, kInfo};
        // An archive without P_CODREF at this position is refused, because every account's
        // referential code is read below.
        if (plano->fieldName(8) != fieldName(Chart::P_CODREF))
            return Refusal{QStringLiteral("Atenção será necessário restaurar o ano e gerar novamente e preencher o "
                                          "campo do plano de contas referencial"),
                           kInfo};
    }
    // The archive held elsewhere is met by its open below.
    if (const IndexRebuildResult made = readIndexAt(archive, archiveDef);
        made.outcome != IndexRebuild::Done && made.outcome != IndexRebuild::InUse)
        return Refusal{indexRebuildText(made), QStringLiteral("Atenção")};
    say("Aguarde Gerando Indices do Plano");
    TablePtr histor, contador, municip, chart, control, company;
    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
    const TableDef historDef = HISTOR(), contadorDef = CONTADOR(), companyDef = SEMPRE09();
    // The tables are opened in array order, and the first failure returns. The history table has
    // no progress text, so the index message stays shown while it opens.
    struct Open {
        TablePtr* table;
        std::string file;
        const char* progress;
        QString message;
        const TableDef* indexed;  // read by its index: the index checked first
    } opens[] = {
        {&histor, path(historDef), nullptr, QStringLiteral("Arquivo Histórico está em uso em modo exclusivo"),
         &historDef},
        {&contador, path(contadorDef), "Abrindo arquivo contador",
         QStringLiteral("Arquivo Contador está em uso em modo exclusivo"), &contadorDef},
        {&municip, path(MUNICIP()), "Abrindo arquivo municipios",
         QStringLiteral("Arquivo Municipios está em uso em modo exclusivo"), nullptr},
        {&chart, archive, "Abrindo arquivo plano de contas", kPlanoInUse, nullptr},
        {&control, path(CONTROyy(b_.yy)), "Abrindo arquivo Controle", inUse, nullptr},
        {&company, path(companyDef), "Abrindo arquivo empresas", inUse, &companyDef},
    };
    for (auto& o : opens) {
        if (o.progress)
            say(o.progress);
        // An index missing or damaged is made anew, as the archive's above; when another
        // station holds the table so that it cannot be, the table counts as in use.
        if (o.indexed && Table::exists(o.file)) {
            const IndexRebuildResult made = readIndexAt(o.file, *o.indexed);
            if (made.outcome == IndexRebuild::InUse)
                return Refusal{o.message, kInfo};
            if (made.outcome != IndexRebuild::Done)
                return Refusal{indexRebuildText(made), QStringLiteral("Atenção")};
        }
        try {
            *o.table = openShared(o.file);
        } catch (const xbase::ReadFailed& e) {
            // A read failure that names no file is reported against the table's index file.
            return Refusal{unreadFileRefusal(e.file().empty() ? Table::indexPath(o.file) : e.file(), e.error()),
                           QStringLiteral("Atenção")};
        }
        if (!*o.table)
            return Refusal{o.message, kInfo};
        // A table read by its index without it: its index file could not be opened (told
        // with the reason), or another station holds the table.
        if ((o.indexed || o.table == &chart) && !(*o.table)->hasIndex()) {
            const QString unopened = unopenedIndexRefusal(o.file);
            if (!unopened.isEmpty())
                return Refusal{unopened, QStringLiteral("Atenção")};
            return Refusal{o.message, kInfo};
        }
    }

    // The open company and its signatories.
    company->setOrder("sempre1");
    const CompanyRecord er(*company);
    if (company->seek(base::toCp1252(s_.number)))
        b_.emp = readFields(er);
    if (trimmed(b_.e("NOMESOC")).empty())
        return Refusal{QStringLiteral("Atenção no cadastro da empresa acionar o botão sócio e preecher informações"),
                       QString()};
    say("Checando lotes");
    // All twelve months are opened shared and held until run returns. Both the entry check and
    // readMovement walk them.
    std::vector<TablePtr> lotes;
    for (int m = 1; m <= 12; ++m) {
        lotes.push_back(openShared(lote(m)));
        if (!lotes.back())
            return Refusal{QStringLiteral("Arquivo Lote está em uso em modo exclusivo do lote:")
                               + QString::fromStdString(twoDigits(m)),
                           kInfo};
    }
    // The company's accountant signs the file: without one there is no valid file.
    contador->setOrder("contador1");
    const ContadorRecord cr(*contador);
    const std::string cpf = b_.e("CONTCPF");
    // The seek may stop on a nearby key, so the stored CPF is compared as well before the fields
    // are taken.
    if (contador->seek(cpf) && cr.raw(Contador::CONTCPF) == cpf)
        b_.contador = readFields(cr);
    if (b_.contador.empty())
        return Refusal{QStringLiteral("Atenção contador não localizado no cadastro de contadores, CPF:")
                           + q(trimmed(cpf)),
                       kInfo};
    if (trimmed(b_.companyName).empty())
        return Refusal{blankNameRefusal(), kInfo};
    if (trimmed(b_.e("CGC1EMP")).empty())
        return Refusal{blankCnpjRefusal(), kInfo};

    // Only the first control record supplies the mask. An empty control table leaves the mask as
    // it was built.
    control->goTop();
    if (!control->eof()) {
        const ControlRecord ctl(*control);
        b_.mask.ndi = int(ctl.integer(Control::C_NDI));
        b_.mask.graus = ctl.raw(Control::C_GRAUS);
    }
    // The chart is read in plano3 order. The duplicate check compares neighbours only, so it
    // relies on this order keeping equal P_CODCTA values together.
    chart->setOrder("plano3");
    {
        const ChartRecord pr(*chart);
        for (chart->goTop(); !chart->eof(); chart->skip()) {
            Account a;
            a.codcta = pr.raw(Chart::P_CODCTA);
            a.codigo = pr.raw(Chart::P_CODIGO);
            a.grau = pr.raw(Chart::P_GRAU);
            a.nome = pr.raw(Chart::P_NOME);
            a.codref = pr.raw(Chart::P_CODREF);
            for (int m = 1; m <= 12; ++m)
                for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                    a.m[size_t((m - 1) * 4 + int(k))] = pr.balance(m, k);
            b_.accounts.push_back(std::move(a));
        }
    }

    // An account of grau "4" whose referential code is shorter than 13 characters points at a
    // synthetic referential account. Example: "1.01" has 4 characters and is refused.
    say("Duplicada:");
    const std::vector<Account>& accounts = b_.accounts;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        const std::string ref = trimmed(a.codref);
        if (a.grau == "4" && !ref.empty() && ref.size() < 13)
            return Refusal{QStringLiteral("Atenção Plano Referencial usado conta sintetica ") + q(a.codref)
                               + QStringLiteral(" Conta:") + q(a.codcta) + QStringLiteral(" Codigo:") + q(a.codigo)
                               + QStringLiteral(" Nome:") + q(a.nome),
                           kAccountInfo};
        if (i + 1 < accounts.size() && accounts[i + 1].codcta == a.codcta) {
            const Account& next = accounts[i + 1];
            return Refusal{QStringLiteral("Atenção duplicada , Conta:") + q(next.codcta) + QStringLiteral(" Codigo:")
                               + q(next.codigo) + QStringLiteral(" Nome:") + q(next.nome),
                           kAccountInfo};
        }
    }
    say("Superior:");
    const ChartRecord pr(*chart);
    for (const Account& a : accounts) {
        if (a.grau == "0")
            continue;
        // The parent code is padded to 15 characters, the width of P_CODCTA, so that both the seek
        // key and the comparison match the stored bytes. The seek uses the plano3 order set above.
        std::string parent = parentCode(a.codcta, b_.mask);
        parent.resize(15, ' ');
        if (!chart->seek(parent) || pr.raw(Chart::P_CODCTA) != parent) {
            const std::string masked = paddedCode(a.codcta, b_.mask);
            return Refusal{QStringLiteral("Atenção Conta de Codigo Superior não existe:") + q(parent)
                               + QStringLiteral(" - Conta:") + q(masked),
                           kAccountInfo};
        }
    }
    // Every account needs a referential code, synthetic ones included, even though only analytic
    // accounts are written with it.
    say("Conta:");
    for (const Account& a : accounts) {
        if (trimmed(a.codref).empty())
            return Refusal{QStringLiteral("Atenção na Conta de Codigo Reduzido:") + q(a.codigo)
                               + QStringLiteral(" , o campo do plano de contas referêncial está em branco , "
                                                "preenchimento obrigatorio !!"),
                           kAccountInfo};
    }

    // Every side an entry line carries names an account of the chart, with an amount that
    // is not negative.
    std::set<std::string> reduced;
    // Both sides are right-trimmed, so trailing padding does not decide whether an entry's code
    // exists.
    for (const Account& a : accounts)
        reduced.insert(rtrimmed(a.codigo));
    for (int m = 1; m <= 12; ++m) {
        Table& t = *lotes[size_t(m - 1)];
        t.setOrder(0);
        const auto pass = t.readPass();
        const EntryRecord r(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            for (const auto& [account, field] :
                 {std::pair{Entry::CONTAD, Entry::VALORD}, std::pair{Entry::CONTAC, Entry::VALORC}}) {
                const std::string code = r.raw(account);
                const Money amount = r.money(field);
                // A side with a zero amount is not checked. A debit-only line with a blank CONTAC
                // therefore passes.
                if (amount.isZero())
                    continue;
                const QString mm = QString::fromStdString(twoDigits(m));
                if (!reduced.count(rtrimmed(code)))
                    return Refusal{unknownAccountRefusal(code, r.raw(Entry::LANCAM), mm), QStringLiteral("Atenção")};
                if (amount.isNegative())
                    return Refusal{negativeAmountRefusal(amount, r.raw(Entry::LANCAM), mm), QStringLiteral("Atenção")};
            }
        }
    }

    // What the writer needs besides the chart.
    histor->setOrder("histori1");
    const HistorRecord hr(*histor);
    for (histor->goTop(); !histor->eof(); histor->skip())
        b_.histor.emplace_back(hr.raw(Histor::H_CODIGO), hr.raw(Histor::H_DESCRI));
    // Only the last month of each period is read for movement, stored under that month. Quarterly
    // this means months 3, 6, 9 and 12; annual means month 12 alone.
    const std::vector<std::pair<int, int>> months =
        b_.quarterly() ? std::vector<std::pair<int, int>>{{1, 3}, {4, 6}, {7, 9}, {10, 12}}
                       : std::vector<std::pair<int, int>>{{1, 12}};
    for (const auto& period : months)
        readMovement(*lotes[size_t(period.second - 1)], b_.movement[size_t(period.second - 1)]);
    // plano2 is the order the profit and loss reduced codes are sought in. A blank code, or one
    // not found, is skipped without a refusal.
    chart->setOrder("plano2");
    for (const QString& code : {b_.opt.profit, b_.opt.loss}) {
        const std::string key = base::toCp1252(code.trimmed());
        if (key.empty() || !chart->seek(key) || trimmed(pr.raw(Chart::P_CODIGO)) != key)
            continue;
        const std::string codcta = pr.raw(Chart::P_CODCTA);
        // The pointer must refer into b_.accounts, which the writer walks, so the match needs both
        // codcta and codigo.
        for (const Account& a : accounts)
            if (a.codcta == codcta && a.codigo == pr.raw(Chart::P_CODIGO)) {
                b_.results.push_back(&a);
                break;
            }
    }
    return std::nullopt;
}

// ---- the records ----

class Generator {
public:
    // counts is null on a pass that has no line counts; the closing records then carry 0.
    Generator(const Book& b, const CountingSink* counts, SpedSink& out) : b_(b), counts_(counts), out_(out) {}

    void run()
    {
        blockZero();
        blockI();
        blockJ();
        blockM();
    }

private:
    void put(const SpedRecord& r) { out_.put(r); }
    // The lines of a block, its closing record included (known after the counting pass).
    std::int64_t blockCount(char block) const
    {
        return counts_ ? counts_->blockLines(block) : 0;
    }
    static std::string code(const QString& v) { return base::toCp1252(v.trimmed()); }
    std::string first(int m) const { return day(base::Date(year(), m, 1)); }
    std::string last(int m) const { return day(base::Date(year(), m, 1).endOfMonth()); }
    // A two-digit year is taken in the 2000s, so "24" gives 2024. A non-numeric value gives 2000.
    int year() const { return 2000 + std::atoi(b_.yy.c_str()); }
    std::vector<std::pair<int, int>> periods() const
    {
        if (b_.quarterly())
            return {{1, 3}, {4, 6}, {7, 9}, {10, 12}};
        return {{1, 12}};
    }

    void blockZero()
    {
        SpedRecord r("0000");
        r.fixed("LALU").fixed(day(b_.opt.start)).fixed(day(b_.opt.end)).text(b_.companyName).text(b_.e("CGC1EMP"))
            .text(b_.e("SIU1EMP")).text(b_.e("INE1EMP")).text(b_.e("CODIBGE")).text(b_.e("INSCMUN"))
            .fixed(code(b_.opt.special)).fixed(code(b_.opt.startIndicator));
        put(r);
    }

    void blockI()
    {
        put(SpedRecord("I001").fixed(code(b_.opt.blockData)));
        const std::string start = day(b_.opt.start);
        for (const Account& a : b_.accounts) {
            const char d = a.digit();
            // Groups 1 to 5 give "01" to "05", and any other first character gives "09". Example:
            // codcta "3.1" gives "03".
            const std::string nature = d >= '1' && d <= '5' ? std::string("0") + d : std::string("09");
            // Analytic accounts are level 5; any other account is one above its grau character.
            // Example: grau "2" gives "3", and an empty grau gives "1".
            const std::string level =
                a.analytic() ? "5" : std::string(1, char(a.grau.empty() ? '1' : a.grau[0] + 1));
            put(SpedRecord("I050").fixed(start).fixed(nature).fixed(a.analytic() ? "A" : "S").fixed(level)
                    .text(a.codcta).fixed(a.grau == "0" ? std::string() : parentCode(a.codcta, b_.mask))
                    .text(a.nome));
            // The referential mapping is written only for analytic accounts outside group 5.
            if (a.analytic() && nature != "05")
                put(SpedRecord("I051").fixed("10").empty().text(a.codref));
        }
        for (const auto& [c, text] : b_.histor)
            put(SpedRecord("I075").text(c).text(text));

        // Each period opens with SI of its first month and closes with SF of its last, summing DE
        // and CR in between. Example: for period 4 to 6, si is P04SI, sf is P06SF and de is P04DE
        // + P05DE + P06DE. Only analytic accounts of groups up to '2' with a non-zero amount are
        // written.
        for (const auto& [f, l] : periods()) {
            put(SpedRecord("I150").fixed(first(f)).fixed(last(l)));
            for (const Account& a : b_.accounts) {
                const Money si = a.f(f, Balance::SI), sf = a.f(l, Balance::SF);
                Money de, cr;
                for (int m = f; m <= l; ++m) {
                    de += a.f(m, Balance::DE);
                    cr += a.f(m, Balance::CR);
                }
                if ((si.isZero() && de.isZero() && cr.isZero() && sf.isZero()) || a.grau < "4" || a.digit() > '2')
                    continue;
                put(SpedRecord("I155").text(a.codcta).empty().absAmount(si).fixed(side(si)).absAmount(de)
                        .absAmount(cr).absAmount(sf).fixed(side(sf)));
            }
        }
        // For the group 4 analytic accounts, this writes the period-end balance before closing.
        // That balance is the last month's SI plus that month's net movement without closing
        // entries. Example: SI 1000 and net -300 give 700 "D". A zero value is written "D", unlike
        // side().
        for (const auto& period : periods()) {
            const int l = period.second;
            put(SpedRecord("I350").fixed(last(l)));
            const auto& net = b_.movement[size_t(l - 1)];
            for (const Account& a : b_.accounts) {
                if ((a.f(l, Balance::SI).isZero() && a.f(l, Balance::DE).isZero() && a.f(l, Balance::CR).isZero()
                     && a.f(l, Balance::SF).isZero())
                    || a.grau < "4" || a.digit() != '4')
                    continue;
                // The balance before the closing entries of the month.
                const auto it = net.find(a.codigo);
                const Money v = a.f(l, Balance::SI) + (it == net.end() ? Money() : it->second);
                put(SpedRecord("I355").text(a.codcta).empty().absAmount(v).fixed(v.cents() < 0 ? "C" : "D"));
            }
        }
        put(SpedRecord("I990").number(blockCount('I')));
    }

    void blockJ()
    {
        put(SpedRecord("J001").fixed(code(b_.opt.blockData)));
        // Keeps at most 11 characters of the cleaned, trimmed value.
        const auto cpf = [](const std::string& stored) { return trimmed(trimmed(spedClean(stored)).substr(0, 11)); };
        // The accountant's record comes first, with the fixed qualification "900". The partner's
        // record follows, with the codes the company stores.
        put(SpedRecord("J930").text(b_.c("CONTNOM")).fixed(cpf(b_.c("CONTCPF"))).fixed("CONTADOR").fixed("900")
                .text(b_.c("CONTCRC")));
        put(SpedRecord("J930").text(b_.e("NOMESOC")).fixed(cpf(b_.e("CPFSOCI"))).text(b_.e("QUALISC"))
                .text(b_.e("CODISOC")).empty());
        put(SpedRecord("J990").number(blockCount('J')));
    }

    void blockM()
    {
        const bool quarterly = b_.quarterly();
        put(SpedRecord("M001").fixed(code(b_.opt.blockData)));
        std::string arbitrated, forms;
        // The four codes are joined, so the default forms give "1111". They are written only for a
        // quarterly file.
        for (size_t i = 0; i < 4; ++i) {
            arbitrated += code(b_.opt.arbitrated[i]);
            forms += code(b_.opt.forms[i]);
        }
        put(SpedRecord("M020").fixed(code(b_.opt.legal)).fixed(code(b_.opt.purpose))
                .text(base::toCp1252(b_.opt.receipt)).empty().empty().empty().fixed(quarterly ? "T" : "A")
                .fixed(code(b_.opt.taxation)).fixed(quarterly ? arbitrated : std::string())
                .fixed(quarterly ? forms : std::string()));
        // Opening balances are month 1 SI of the analytic accounts of groups 1 and 2, with the
        // same amount and side written twice.
        for (const Account& a : b_.accounts) {
            const Money si = a.f(1, Balance::SI);
            if (si.isZero() || a.grau < "4" || a.digit() > '2')
                continue;
            put(SpedRecord("M025").text(a.codcta).empty().text(a.codref).absAmount(si).fixed(side(si))
                    .absAmount(si).fixed(side(si)));
        }
        // Annual files write one A00 record from P12SF. Quarterly files write T01 to T04 from the
        // SF of months 3, 6, 9 and 12. Zero amounts are skipped, and equal profit and loss codes
        // give two records for one account.
        for (const Account* a : b_.results) {
            if (!quarterly) {
                const Money v = a->f(12, Balance::SF);
                if (!v.isZero())
                    put(SpedRecord("M030").fixed("A00").absAmount(v).fixed(side(v)));
                continue;
            }
            for (int qn = 1; qn <= 4; ++qn) {
                const Money v = a->f(qn * 3, Balance::SF);
                if (!v.isZero())
                    put(SpedRecord("M030").fixed("T0" + std::to_string(qn)).absAmount(v).fixed(side(v)));
            }
        }
        put(SpedRecord("M990").number(blockCount('M')));
    }

    const Book& b_;
    const CountingSink* counts_;
    SpedSink& out_;
};

// A refusal becomes an info notice and an unwritten Result. An empty path from writeSpedFile is
// returned unwritten, with no further notice here.
Result exportInPhase(const Session& session, const Options& options, const QString& targetFolder,
                     Progress& progress, Notices& notices)
{
    Result out;
    Book b;
    b.opt = options;
    b.yy = options.yy.toStdString();
    b.companyName = base::toCp1252(session.name);
    if (auto refusal = Checks(session, progress, b).run()) {
        notices.info(refusal->text, refusal->title);
        return out;
    }
    progress.setText(QStringLiteral("Gravando dados da empresa"));

    const QString folder = QDir::cleanPath(targetFolder);
    const QString name = fileName(options.yy, session.name, q(b.e("CGC1EMP")));
    out.path = writeSpedFile(folder, name, notices,
                             [&](const CountingSink* counts, SpedSink& sink) { Generator(b, counts, sink).run(); });
    if (out.path.isEmpty())
        return out;
    out.written = true;
    notices.alert(QStringLiteral("Concluido Geração do Arquivo, Arquivo na pasta,") + out.path + QStringLiteral(" !!!"),
                  QStringLiteral("Atenção no local de Gravação"));
    return out;
}

} // namespace

// The name is cut to 200 characters before ".TXT" is added. Example: yy "24", name "Loja" and CNPJ
// "123" give "Fcont 24 Loja 123.TXT" once safeFileName has passed those characters.
QString fileName(const QString& yy, const QString& companyName, const QString& cnpj)
{
    QString name = QStringLiteral("Fcont ") + yy + QLatin1Char(' ') + companyName.trimmed() + QLatin1Char(' ')
                   + cnpj.trimmed();
    name = base::safeFileName(name).left(200);
    return name + QStringLiteral(".TXT");
}

// out is filled inside the phase's callback and returned after the phase ends.
Result exportFcont(const Session& session, const Options& options, const QString& targetFolder,
                   Progress& progress, Notices& notices)
{
    Result out;
    progress.phase(QStringLiteral("Atualizando"), QStringLiteral("Preparando..."), [&] {
        out = exportInPhase(session, options, targetFolder, progress, notices);
    });
    return out;
}

} // namespace pemk::engine::fcont
