/*
 * Holds the byte-replacement table and the routine that applies it, the menu and driver entries
 * that convert accented text, and the currency tool. TROCANOME hands the chart and text conversion
 * to the engine behind a progress dialog. CONVCARA1 opens two cash-book tables exclusively under
 * one engine::RunGuard, plans every change before writing any, then writes them record by record
 * and commits the run once. CONVMOE1 loops a month, year and index dialog over the chart's first
 * record.
 */
#include "core/accents.h"

#include "core/app.h"
#include "core/enginescreen.h"
#include "core/opening.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/chartbook.h"
#include "engine/plainletters.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/picture.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFileInfo>
#include <tuple>
#include <utility>

namespace pemk::core {

namespace {

const QString kInfo = QStringLiteral("Informação");

AccentPair pair(const char* search, const char* replacement) { return {search, replacement}; }

std::vector<AccentPair> makePairs()
{
    std::vector<AccentPair> p = {
        // accented upper-case letters
        pair("\xC7", "A"), pair("\x8E", "A"), pair("\xE5", "O"), pair("\xB5", "A"), pair("\x90", "E"),
        pair("\xD6", "I"), pair("\xE0", "O"), pair("\xE9", "U"), pair("\xB6", "A"), pair("\xD2", "E"),
        pair("\xD7", "I"), pair("\xE2", "O"), pair("\xEA", "U"), pair("\xB7", "A"), pair("\xD4", "E"),
        pair("\xDE", "I"), pair("\xE3", "O"), pair("\xEB", "U"), pair("\xA7", "."), pair("\xA6", "."),
        pair("\x80", "C"),
        // accented lower-case letters
        pair("\x84", "a"), pair("\xC6", "a"), pair("\xE4", "o"), pair("\xA0", "a"), pair("\x82", "e"),
        pair("\xA1", "i"), pair("\xA2", "o"), pair("\xA3", "u"), pair("\x83", "a"), pair("\x88", "e"),
        pair("\x8C", "i"), pair("\x93", "o"), pair("\x96", "u"), pair("\x85", "a"), pair("\x8A", "e"),
        pair("\x8D", "i"), pair("\x95", "o"), pair("\x97", "u"), pair("\x87", "c"),
        // Windows letters and further DOS letters
        pair("\xC3", "A"), pair("\x81", "u"), pair("\x9A", "U"), pair("\xC9", "E"),
    };
    // Ten identical entries: each TROCA call replaces at most three occurrences, so repeating the
    // pair lets up to thirty occurrences of that byte in one value be replaced.
    for (int i = 0; i < 10; ++i)
        p.push_back(pair("\xC1", "A"));
    const std::vector<AccentPair> rest = {
        pair("\xDA", "U"), pair("\xC2", "A"), pair("\xBA", "A"), pair("\xCD", "I"), pair("AAA", "\x80"),
        pair("\xD5", "O"), pair("\xD3", "O"), pair("`", " "),    pair("\xB0", "o"), pair("\xF8", "o"),
        pair("\xD6", "O"), pair("\x99", "O"), pair("", ""),
    };
    // The second list goes after the repeated entries, so applyAccentPairs(value, 44), as the
    // cash-book tool calls it, never reaches these pairs.
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

void upperAscii(std::string& s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// Company number from a driver operation's words: two digits, default "01".
bool takeCompany(const kit::OperationContext& ctx)
{
    // A missing first word counts as company 01; anything but exactly two digits, such as "1" or
    // "A1", refuses the operation.
    const QString number = ctx.args.value(0, QStringLiteral("01"));
    if (number.size() != 2 || !base::isDigits(number))
        return false;
    // The App is rebuilt before the data root and company are set, so values left by an earlier
    // operation in the same process do not carry over.
    App::reset();
    App& a = App::get();
    a.TMAE = ctx.root;
    selectCompany(number);
    return true;
}

kit::Operation companyOperation(void (*routine)())
{
    return [routine](const kit::OperationContext& ctx) {
        if (!takeCompany(ctx))
            return 2;
        int code = 0;
        // Only ProgramExit is caught: its code becomes the operation's result, and the tables are
        // still closed below.
        try {
            routine();
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        CLOSEALL();
        return code;
    };
}

} // namespace

const std::vector<AccentPair>& accentPairs()
{
    static const std::vector<AccentPair> pairs = makePairs();
    return pairs;
}

bool TROCA(std::string& value, std::string_view search, std::string_view replacement)
{
    // An empty search would match at position 0 of any value; it is refused instead, so the empty
    // pair changes nothing.
    if (search.empty())
        return false;
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        const size_t at = value.find(search);
        if (at == std::string::npos)
            break;
        // Only the first byte of the match is replaced: with search "`" and replacement " ",
        // "a`b`" becomes "A B`" on the first pass and "A B " on the second, and the third finds
        // nothing. For a longer search such as "AAA", the bytes after the first stay in place.
        std::string result = value.substr(0, at);
        result += replacement;
        result += value.substr(at + 1);
        // Upper case comes only after a replacement, so a value with no match keeps its lower-case
        // letters.
        upperAscii(result);
        value = std::move(result);
        changed = true;
    }
    return changed;
}

void applyAccentPairs(std::string& value, int count)
{
    const auto& pairs = accentPairs();
    // A negative count means the whole table; a count past the end is clamped, and zero applies
    // nothing.
    const int n = count < 0 ? static_cast<int>(pairs.size()) : std::min<int>(count, static_cast<int>(pairs.size()));
    for (int i = 0; i < n; ++i)
        TROCA(value, pairs[static_cast<size_t>(i)].search, pairs[static_cast<size_t>(i)].replacement);
}

bool TROCANOME(const std::function<void(int, const QString&)>& converting)
{
    // Tables this station still holds would keep the exclusive opens from succeeding.
    CLOSEALL();
    ScreenNotices notices;
    // The engine does the conversion; the lambda only forwards each table path, as a QString, to
    // the caller's callback when one was given.
    const engine::PlainLettersOutcome outcome = engine::plainNamesAndTexts(
        App::get().session(), notices, [&](int step, const std::string& path) {
            if (converting)
                converting(step, QString::fromStdString(path));
        });
    CLOSEALL();
    return outcome == engine::PlainLettersOutcome::Done;
}

void CONTTC(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool& cancel)
{
    (void)dlg;
    (void)cancel;
    text.setText(QStringLiteral("Aguarde..."));
    // The callback's step numbers move the bar; it is filled to 2 afterwards whether or not the
    // run succeeded.
    meter.setTotal(2);
    const bool done = TROCANOME([&](int step, const QString& path) {
        meter.set(step);
        text.setText(QStringLiteral("Trocando:") + path);
    });
    meter.set(2);
    // A failure has been told; nothing was converted.
    if (done)
        kit::MsgInfo(QStringLiteral("Concluído Processamento"), kInfo);
}

void STATSTCH()
{
    MSGMETER(
        [](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool& cancel, kit::Button&) {
            CONTTC(meter, text, dlg, cancel);
        },
        QStringLiteral("Preparando..."), QStringLiteral("Trocando:"));
}

void TROCCHAR1() { STATSTCH(); }

namespace {

// A table of the cash-book tool: its text fields, and the new values of the records that
// change (record number, field, value), all worked out before the first one is written.
struct CashBookTable {
    std::string path;
    std::vector<const char*> fields;
    xbase::Table* table = nullptr;
    // Filled in record order by planCashBook; writeCashBook relies on the entries of one record
    // being adjacent.
    std::vector<std::tuple<uint32_t, const char*, std::string>> changes;
};

QString fileNameOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

// Opens a table of the tool exclusively for the run: false when it is missing or held by
// another station. An index file that is there but could not be opened (the table would
// change without it) throws as a file that cannot be opened does.
bool openCashBookTable(engine::RunGuard& run, CashBookTable& c)
{
    // The existence test comes first, so a missing table gives false without an open; c.table is
    // then null, as it is when the open is refused.
    if (!xbase::Table::exists(c.path) || !(c.table = run.open(c.path, xbase::OpenMode::Exclusive)))
        return false;
    if (!c.table->hasIndex() && xbase::fileExists(xbase::Table::indexPath(c.path)))
        throw xbase::IoError("cannot open " + xbase::Table::indexPath(c.path), xbase::os::lastError());
    return true;
}

// The first field of the tool the table lacks; null when it has them all.
const char* missingField(const CashBookTable& c)
{
    for (const char* f : c.fields)
        if (c.table->fieldPos(f) == 0)
            return f;
    return nullptr;
}

// Pairs 1 to 44 on every record's fields, in physical order.
void planCashBook(CashBookTable& c)
{
    xbase::Table& t = *c.table;
    // Order 0 walks by record number, so changes are listed in ascending record order and the
    // fields of one record stay together.
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip())
        for (const char* f : c.fields) {
            const std::string before = t.str(f);
            std::string value = before;
            applyAccentPairs(value, 44);
            // Only fields whose value differs are kept: a value with no matching byte is left
            // alone even when it holds lower-case letters.
            if (value != before)
                c.changes.emplace_back(t.recNo(), f, std::move(value));
        }
}

void writeCashBook(const CashBookTable& c)
{
    // 0 means no record positioned yet; record numbers start at 1, so the first entry always
    // causes a goTo.
    uint32_t current = 0;
    for (const auto& [recno, field, value] : c.changes) {
        // Each record is committed once, after all its fields are set: changes (5, HISTOR1), (5,
        // HISTOR2), (9, HISTOR1) give goTo 5, two sets, commit, goTo 9, one set, then the final
        // commit below.
        if (recno != current) {
            if (current)
                c.table->commit();
            c.table->goTo(recno);
            current = recno;
        }
        c.table->setStr(field, value);
    }
    if (current)
        c.table->commit();
}

} // namespace

void CONVCARA1()
{
    const engine::Session session = App::get().session();
    CashBookTable cai, his;
    cai.path = tablePath(App::get().companyPath(), QStringLiteral("livcaixa.dbf"));
    cai.fields = {"HISTOR1", "HISTOR2"};
    his.path = tablePath(App::get().TMAE, QStringLiteral("historic.dbf"));
    his.fields = {"NOMEHIS"};
    // Tables this station still holds would keep the exclusive opens from succeeding.
    CLOSEALL();
    ScreenNotices notices;
    // When engine::putBackInterrupted reports failure, the tool stops before opening anything.
    if (!engine::putBackInterrupted(session, notices))
        return;
    // Both tables change as one run: all of their records, or none.
    engine::RunGuard run(session);
    bool opened = false;
    // The && skips the second open when the first fails; attempt returning false is reported
    // through tellNotWritten, while opened false (a missing or held table) gets the exclusive-use
    // message below.
    if (!run.attempt([&] { opened = openCashBookTable(run, cai) && openCashBookTable(run, his); })) {
        engine::tellNotWritten(notices, run);
        return;
    }
    if (!opened) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
        return;
    }
    for (const CashBookTable* c : {&cai, &his})
        if (const char* field = missingField(*c)) {
            kit::MsgStop(QStringLiteral("O arquivo ") + fileNameOf(c->path) + QStringLiteral(" não tem o campo ")
                             + QString::fromLatin1(field) + QStringLiteral("; ") + engine::kNothingChanged,
                         QStringLiteral("Atenção"));
            return;
        }
    kit::Dialog dlg(QStringLiteral("Conversos Caracteres"), 300, 120);
    dlg.say(20, 20, QStringLiteral("Click Ok para Iniciar Conversão"), 260);
    dlg.button(70, 40, QStringLiteral(" &Ok "), 80, 25, [&] { dlg.end(kit::IdOk); });
    dlg.button(70, 160, QStringLiteral(" &Sair "), 80, 25, [&] { dlg.end(kit::IdCancel); });
    if (dlg.exec() != kit::IdOk)
        return;
    // Every new value is computed before any write, so a failure while reading leaves both tables
    // untouched.
    if (!run.attempt([&] {
            planCashBook(cai);
            planCashBook(his);
        })) {
        engine::tellNotWritten(notices, run);
        return;
    }
    // A table with pending changes that the run will not record is refused before any write; a
    // table with nothing to change skips this test.
    for (CashBookTable* c : {&cai, &his})
        if (!c->changes.empty() && !run.willChange(*c->table)) {
            engine::refuseUnrecorded(notices, run, engine::kNothingChanged);
            return;
        }
    // Both tables are written under the same run and committed once; a write failure and a failed
    // commit are reported the same way.
    if (!run.attempt([&] {
            writeCashBook(cai);
            writeCashBook(his);
        })
        || !run.commit())
        engine::tellNotWritten(notices, run);
}

void CONVMOE1()
{
    // A company whose control record or chart is missing has nothing to convert.
    for (const TableDef* def : {&CONTROLE(), &PLANO()}) {
        if (!xbase::Table::exists(tablePath(*def))) {
            kit::MsgInfo(QString::fromStdString(def->dbfName()) + QStringLiteral(" não existe"), kInfo);
            CLOSEALL();
            return;
        }
    }
    TablePtr con = USE(CONTROLE(), false);
    // The chart is opened only when the control record opened; both handles are dropped before
    // CLOSEALL on every way out.
    TablePtr plano = con ? USE(PLANO(), false) : nullptr;
    if (!con || !plano) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
        con.reset();
        plano.reset();
        CLOSEALL();
        return;
    }
    // The dialog comes back after each conversion or rejected entry; only Cancel or closing it
    // leaves the loop.
    for (;;) {
        QString mes, ano;
        double indice = 0;
        kit::Dialog dlg(QStringLiteral("Converter Moeda"), 360, 200);
        dlg.say(10, 10, QStringLiteral("Indique o mês anterior ao que deseja converter o saldo inicial"), 340);
        dlg.say(40, 10, QStringLiteral("Indique o Mês"), 120);
        dlg.get(40, 140, kit::bind(mes, 2), QStringLiteral("99"), 30).setName(QStringLiteral("Mes"));
        dlg.say(70, 10, QStringLiteral("Indique o Ano"), 120);
        dlg.get(70, 140, kit::bind(ano, 4), QStringLiteral("9999"), 50).setName(QStringLiteral("Ano"));
        dlg.say(100, 10, QStringLiteral("Indice para Conversão"), 120);
        dlg.get(100, 140, kit::bind(indice, 9, 2), QStringLiteral("@E 99,999.99"), 80).setName(QStringLiteral("Indice"));
        dlg.button(140, 60, QStringLiteral("&Ok"), 80, 25, [&] { dlg.end(kit::IdOk); });
        dlg.button(140, 200, QStringLiteral("&Cancela"), 80, 25, [&] { dlg.end(kit::IdCancel); });
        if (dlg.exec() != kit::IdOk)
            break;
        bool ok = false;
        const int m = mes.trimmed().toInt(&ok);
        // The opening balance written is the next month's: December has none in the year.
        if (!ok || m < 1 || m > 11) {
            kit::MsgInfo(QStringLiteral(" Mês invalido !!! "), kInfo);
            continue;
        }
        if (ano.trimmed().isEmpty())
            continue;
        plano->goTop();
        if (plano->eof())
            continue;
        ScreenNotices notices;
        // The conversion works on the chart's current record, the first one after goTop; anything
        // but Done brings the dialog back.
        if (engine::convertOpeningBalance(*plano, m, indice, notices) != engine::RecordWrite::Done)
            continue;
        kit::toneOk();

        // The balances of month m + 1 are shown: for month 3, April's opening, debit, credit and
        // final amounts.
        const engine::ChartRecord r(*plano);
        auto amount = [&](engine::Balance kind) {
            return base::transform(r.balance(m + 1, kind), u"@E 999,999,999,999.99");
        };
        kit::Dialog show(QStringLiteral("Calculando Saldo"), 360, 260);
        const std::pair<QString, QString> lines[] = {
            {QStringLiteral("Código Reduzido"), r.text(engine::Chart::P_CODIGO)},
            {QStringLiteral("Conta"), r.text(engine::Chart::P_CODCTA)},
            {QStringLiteral("Nome"), r.text(engine::Chart::P_NOME)},
            {QStringLiteral("Inicial"), amount(engine::Balance::SI)},
            {QStringLiteral("Débito"), amount(engine::Balance::DE)},
            {QStringLiteral("Crédito"), amount(engine::Balance::CR)},
            {QStringLiteral("Final"), amount(engine::Balance::SF)},
        };
        int row = 10;
        for (const auto& [caption, value] : lines) {
            show.say(row, 10, caption, 100);
            show.say(row, 120, value, 230);
            row += 25;
        }
        show.button(row + 10, 140, QStringLiteral("&Sair"), 80, 25, [&] { show.end(kit::IdOk); });
        show.exec();
    }
    con.reset();
    plano.reset();
    CLOSEALL();
}

void registerAccentOperations()
{
    // Each entry goes through companyOperation, which selects the company from the first word and
    // closes every table when the routine returns.
    kit::registerOperation(QStringLiteral("TROCCHAR1"), companyOperation(&TROCCHAR1));
    kit::registerOperation(QStringLiteral("CONVCARA1"), companyOperation(&CONVCARA1));
    kit::registerOperation(QStringLiteral("CONVMOE1"), companyOperation(&CONVMOE1));
}

} // namespace pemk::core
