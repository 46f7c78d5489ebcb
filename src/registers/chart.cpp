/*
 * Runs the chart of accounts screen. CONSUPLA1 opens five tables and shows the PLANO chart in a
 * kit::Browse fed by ChartGridSource. ChartGridSource takes a snapshot of every account's texts
 * and 48 balances in the table's current order, and maps grid rows to record numbers. Each button,
 * search or order change first moves or changes the PLANO table and then calls ChartGrid::refresh.
 * That call reloads the snapshot, so the table's record pointer is the state the grid and the
 * actions share. The order caption (TORDEM) and the listing hook live in function-local statics
 * that outlast a single screen.
 */
#include "registers/chart.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "core/enginescreen.h"
#include "engine/chartbook.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/accountentries.h"
#include "registers/chartrules.h"
#include "registers/registerscreen.h"
#include "xbase/table.h"

#include <cstdio>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kProcura = QStringLiteral("Procura");
const QString kLupa = QStringLiteral("RES_LUPA");
const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
// Indices into a row's texts: 1 is the masked classified code, 5 the ECD code and 6 the ECF code.
// These follow the order the texts are built in reload.
constexpr int kColConta = 1, kColEcd = 5, kColEcf = 6;

using engine::Chart;

// A record number of 0 or past recCount() moves the table to recCount()+1, its end-of-file
// position. This keeps goTo from ever getting a number outside the table.
void goToRecord(xbase::Table& t, uint32_t recno)
{
    if (recno >= 1 && recno <= t.recCount())
        t.goTo(recno);
    else
        t.goTo(t.recCount() + 1);
}

// The order selector's current caption.
QString& TORDEM()
{
    // The caption outlasts the screen; CONSUPLA1 sets it back to "Conta" each time the screen
    // opens.
    static QString caption = QStringLiteral("Conta");
    return caption;
}

// The hook is empty until setChartListing installs a printer; while it is empty, CONSUPLA1REL
// prints nothing.
ChartListing& listingHook()
{
    static ChartListing fn;
    return fn;
}

} // namespace

// ---- the grid ----

ChartGridSource::ChartGridSource(xbase::Table& pla, engine::Mask mask) : pla_(pla), mask_(std::move(mask)) { reload(); }

// The scan below moves the record pointer, so the current record and the end-of-file state are
// saved first and put back afterwards.
void ChartGridSource::reload()
{
    const uint32_t keep = pla_.recNo();
    const bool atEnd = pla_.eof();
    rows_.clear();
    recnos_.clear();
    // Bound to the table rather than to one record, so each read follows the scan's current
    // record.
    const engine::ChartRecord r(pla_);
    const int codctaWidth = r.width(Chart::P_CODCTA);
    rows_.reserve(pla_.recCount());
    recnos_.reserve(pla_.recCount());
    {
        // The pass lives only inside this block, so it ends before the saved record is put back.
        const auto pass = pla_.readPass();
        for (pla_.goTop(); !pla_.eof(); pla_.skip()) {
            Row row;
            row.fields = engine::storedAccount(pla_);
            const engine::AccountFields& f = row.fields;
            row.texts = {f.codigo, MASCARA(f.codcta, mask_, codctaWidth), f.nome, f.grupo, f.grau, f.codref, f.codecf};
            // Balances are stored flat, with month m and kind k at (m-1)*4+k. For example, March
            // closing (m=3, k=3) sits at index 11.
            for (int m = 1; m <= 12; ++m)
                for (int k = 0; k < 4; ++k)
                    row.balances[size_t((m - 1) * 4 + k)] = r.balance(m, engine::Balance(k)).cents();
            rows_.push_back(std::move(row));
            recnos_.push_back(pla_.recNo());
        }
    }
    // A table that was at end of file stays there. Otherwise goToRecord returns to the saved
    // record, or goes to end of file if that number is no longer valid.
    if (atEnd)
        pla_.goTo(pla_.recCount() + 1);
    else
        goToRecord(pla_, keep);
}

// With the table at end of file this gives the last row, or 0 for an empty chart. A record that is
// not in the snapshot also gives row 0. The lookup is a linear search of recnos_.
int ChartGridSource::currentRow() const
{
    if (pla_.eof())
        return std::max(0, rowCount() - 1);
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == pla_.recNo())
            return int(i);
    return 0;
}

// Returns the fields as they were at the last reload, not as they are now on disk. CONSUPLA1EXC
// compares these against the stored record.
std::optional<engine::AccountFields> ChartGridSource::readAt(uint32_t recno) const
{
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == recno)
            return rows_[i].fields;
    return std::nullopt;
}

void ChartGridSource::goTo(int row)
{
    if (row >= 0 && row < rowCount())
        pla_.goTo(recnos_[size_t(row)]);
}

// Columns below the text count (7) are texts. Higher columns are balances: column 10 gives index
// 3, January's closing. Only balance cells are formatted here, on demand, and each one adds to
// formatted_.
QString ChartGridSource::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Row& r = rows_[size_t(row)];
    if (column < r.texts.size())
        return r.texts.value(column);
    const size_t balance = size_t(column - r.texts.size());
    if (balance >= r.balances.size())
        return {};
    ++formatted_;
    return base::transform(base::Money::fromCents(r.balances[balance]), u"@E 999999999.99");
}

QStringList ChartGridSource::orders() const { return chartOrders(); }

// An index outside chartOrders() gives an empty caption, and then neither the order nor the table
// changes. "Conta" maps to plano3, "Nome" to plano1, and "Codigo" and "Trecho" both to plano2.
void ChartGridSource::setOrder(int order)
{
    const QString caption = chartOrders().value(order);
    if (caption.isEmpty())
        return;
    order_ = order;
    pla_.setOrder(caption == QStringLiteral("Conta") ? "plano3" : caption == QStringLiteral("Nome") ? "plano1" : "plano2");
    pla_.goTop();
    reload();
}

bool ChartGridSource::canEdit(int column) const
{
    return column == kColConta || column == kColEcd || column == kColEcf;
}

// Moves the table to the row's record before writing. On a refused write there is no reload, so
// the table stays on that record.
bool ChartGridSource::setCell(int row, int column, const QString& typed)
{
    if (!canEdit(column) || row < 0 || row >= rowCount())
        return false;
    pla_.goTo(recnos_[size_t(row)]);
    engine::RecordWrite written;
    if (column == kColConta) {
        // Dots are removed and then blanks trimmed, so " 1.01.02" is stored as "10102". Its level
        // comes from FUN_GRAU with the account mask.
        QString code = typed;
        code.remove(QLatin1Char('.'));
        code = code.trimmed();
        written = engine::setClassifiedCode(pla_, code, FUN_GRAU(code, mask_));
    } else {
        written = engine::setReferentialCode(pla_, column == kColEcd ? engine::Referential::Ecd : engine::Referential::Ecf,
                                             typed);
    }
    if (written != engine::RecordWrite::Done)
        return false;
    // Reloads so the grid shows the value as stored and the row's new place in the current order.
    reload();
    return true;
}

// The reload must come before refreshRows, or the grid would read the old snapshot.
void ChartGrid::refresh()
{
    source.reload();
    grid.refreshRows();
    grid.dialog().setFocus(grid);
}

// Each caption's position is the order number that setOrder and the selector use: Conta 0, Codigo
// 1, Nome 2, Trecho 3.
const QStringList& chartOrders()
{
    static const QStringList orders = {QStringLiteral("Conta"), QStringLiteral("Codigo"), QStringLiteral("Nome"),
                                       QStringLiteral("Trecho")};
    return orders;
}

// ---- order and searches ----

void CONSUPLA1ORD(const QString& caption, ChartGrid& g)
{
    // An unknown caption keeps the current order, but the table still goes to its first record and
    // the grid still refreshes.
    const int order = int(chartOrders().indexOf(caption));
    if (order >= 0)
        g.source.setOrder(order);
    g.pla.goTop();
    g.refresh();
}

// Searches by reduced code through tag plano2, which stays the order after any answer. The typed
// number is zero-padded to six digits, so "42" becomes "000042". Text that is not a number
// converts to 0. When the code is not found, the table returns to the record it was on. A
// cancelled prompt changes nothing but the refresh.
void PSQPLA1COD(ChartGrid& g)
{
    xbase::Table& pla = g.pla;
    const uint32_t before = pla.recNo();
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite o Codigo:"), {}, kLupa, 6);
    if (answer) {
        pla.setOrder("plano2");
        const QString key = base::strZero(answer->trimmed().toLongLong(), 6);
        if (pla.seek(base::toCp1252(key))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(QStringLiteral("Codigo não Localizado !!!"), kInfo);
            goToRecord(pla, before);
        }
    }
    g.refresh();
}

void PSQPLA1CON(ChartGrid& g)
{
    xbase::Table& pla = g.pla;
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite a Conta:"), {}, kLupa, 15);
    if (answer) {
        pla.setOrder("plano3");
        // The classified code is cut or padded with spaces to 15 characters. A miss goes to the
        // first record, unlike the code and name searches, which return to where the table was.
        const QString key = answer->left(15).leftJustified(15, QLatin1Char(' '));
        if (pla.seek(base::toCp1252(key))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(QStringLiteral("Conta não Localizada !!!"), kInfo);
            pla.goTop();
        }
    }
    g.refresh();
}

void PSQPLA1NOM(ChartGrid& g)
{
    xbase::Table& pla = g.pla;
    const uint32_t before = pla.recNo();
    const std::optional<QString> answer =
        kit::MsgGet(kProcura, QStringLiteral("Digite o Nome da Conta:"), {}, kLupa, 40);
    if (answer) {
        pla.setOrder("plano1");
        // The typed name is trimmed and upper-cased before the seek. A miss returns to the record
        // the table was on.
        const QString key = answer->left(40).trimmed().toUpper();
        if (pla.seek(base::toCp1252(key))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(QStringLiteral("Nome da conta não Localizado !!!"), kInfo);
            goToRecord(pla, before);
        }
    }
    g.refresh();
}

// Scans the whole table in its current order from the first record, without an index. It stops at
// each name that contains the typed text and asks whether to go on. A "no" leaves the table on
// that account. Empty text returns to the starting record without scanning.
void PSQPLA1TRE(ChartGrid& g)
{
    xbase::Table& pla = g.pla;
    const uint32_t before = pla.recNo();
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite o Trecho:"), {}, kLupa, 40);
    if (!answer) {
        g.refresh();
        return;
    }
    const QString wanted = answer->left(40).trimmed().toUpper();
    if (wanted.isEmpty()) {
        goToRecord(pla, before);
        g.refresh();
        return;
    }
    uint32_t lastFound = 0;
    const engine::ChartRecord r(pla);
    pla.goTop();
    for (;;) {
        while (!pla.eof() && !r.text(Chart::P_NOME).contains(wanted))
            pla.skip();
        if (pla.eof())
            break;
        lastFound = pla.recNo();
        kit::toneOk();
        const QString question = QStringLiteral("Localizado:") + r.text(Chart::P_NOME).trimmed() +
                                 QStringLiteral(" - Código:") + r.text(Chart::P_CODIGO) +
                                 QStringLiteral(" Continuar Pesquisa ?");
        if (!kit::MsgYesNo(question, kInfo)) {
            g.refresh();
            return;
        }
        pla.skip();
    }
    // With no account found, the table stays at end of file, so the grid's current row is the last
    // one.
    if (lastFound == 0)
        kit::MsgAlert(QStringLiteral("Nenhum Trecho Localizado para a Pesquisa Informada !!!"), QStringLiteral("Aviso"));
    else
        // A continued scan that finds nothing more goes back to the last account found.
        pla.goTo(lastFound);
    g.refresh();
}

// ---- delete, groups, listing ----

void CONSUPLA1EXC(ChartGrid& g, const QString& user)
{
    xbase::Table& pla = g.pla;
    if (pla.eof()) {
        g.refresh();
        return;
    }
    const QString question = QStringLiteral("Deseja excluir este registro ? ") + user + QStringLiteral(" ");
    // The account as the grid shows it: deleted only while it is stored so.
    const std::optional<engine::AccountFields> listed = g.source.readAt(pla.recNo());
    if (!kit::MsgYesNo(question, QStringLiteral("Confirmação")))
        return;
    core::ScreenNotices notices;
    switch (engine::deleteAccount(pla, notices, listed)) {
    case engine::AccountDelete::Locked:
        return;
    case engine::AccountDelete::ChangedElsewhere:  // shown as stored, where it stands
        g.refresh();
        return;
    case engine::AccountDelete::Deleted:
        kit::toneOk();
        break;
    case engine::AccountDelete::NotIdle:
    case engine::AccountDelete::DeletedElsewhere:
        break;
    }
    pla.goTop();
    g.refresh();
}

// The group field starts at -1, which means none chosen. Only the first two characters of the
// chosen caption are given to the accounts. After OK, the chart ends on plano3 at its first record
// even when no group was chosen. Cancel returns false and leaves the order as it was.
bool CONSUPLA1GRU_PARA_CONTA(kit::WaitBox& box, xbase::Table& pla)
{
    QString code = QString(6, QLatin1Char(' '));
    int group = -1;
    kit::Dialog dlg(QStringLiteral("Ajuste de Grupos"), 400, 160);
    dlg.say(15, 15, QStringLiteral("Conta"), 110, 18);
    kit::Get& conta = dlg.get(15, 130, kit::bind(code, 6), QStringLiteral("999999"), 70, 20);
    conta.setName(QStringLiteral("Conta"));
    conta.when = [&code] { return code.trimmed().isEmpty(); };
    dlg.say(45, 15, QStringLiteral("Grupo da Conta"), 110, 18);
    dlg.combo(45, 130, accountGroups(), &group, 220, 120).setName(QStringLiteral("Grupo da Conta"));
    dlg.okButton(100, 90, {}, 80, 28);
    dlg.cancelButton(100, 200, {}, 80, 28);
    if (dlg.exec() != kit::IdOk)
        return false;
    // Without a group chosen there is nothing to give the accounts.
    if (group >= 0 && group < accountGroups().size()) {
        core::ScreenNotices notices;
        engine::setGroup(pla, code, accountGroups().at(group).left(2), notices, [&box](const QString& account) {
            box.setText(QStringLiteral("Grupo de Conta - ") + account);
        });
    }
    pla.setOrder("plano3");
    pla.goTop();
    return true;
}

void setChartListing(ChartListing fn) { listingHook() = std::move(fn); }
const ChartListing& chartListing() { return listingHook(); }

// "Yes" prints in name order (plano1) and "no" in classified code order (plano3). Either way the
// table ends on its first record.
void CONSUPLA1REL(xbase::Table& pla, const engine::Mask& mask)
{
    const bool byName = kit::MsgYesNo(QStringLiteral("Deseja Imprimir em ordem alfabetica"), QStringLiteral("Pergunta"));
    pla.setOrder(byName ? "plano1" : "plano3");
    pla.goTop();
    if (const ChartListing& fn = chartListing())
        fn(pla, mask);
    pla.goTop();
}

// ---- the screen ----

void CONSUPLA1()
{
    // The session, user and regime are copied before CLOSEALL. The five tables open in a fixed
    // order, and if any one fails, every table already opened is released and the screen does not
    // open.
    const core::App& app = core::App::get();
    const engine::Session session = app.session();
    const QString user = app.USUARIO;
    const QString regime = app.VPLANECF;
    core::CLOSEALL();
    struct Open {
        const core::TableDef& def;
        bool lower;
    };
    const Open opens[] = {{core::CONTROLE(), false}, {core::PLANO(), false}, {core::HISTOR(), true},
                          {core::PLANOREF(), false}, {core::PLANOECF(), false}};
    core::TablePtr tables[5];
    for (int i = 0; i < 5; ++i) {
        tables[i] = core::USE(opens[i].def, false);
        if (!tables[i]) {
            if (opens[i].lower)
                kit::MsgInfo(QStringLiteral("arquivo está em uso em modo exclusivo"), QStringLiteral("informação"));
            else
                kit::MsgInfo(kInUse, kInfo);
            for (auto& t : tables)
                t.reset();
            core::CLOSEALL();
            return;
        }
    }
    xbase::Table& con = *tables[0];
    xbase::Table& pla = *tables[1];
    const engine::Mask mask = core::readAccountMask(con);
    pla.setOrder("plano3");
    pla.goTop();
    TORDEM() = QStringLiteral("Conta");
    {
        // The source and dialog live in this block, so they are destroyed before the tables are
        // released below. Every lambda captures these locals by reference and is valid only during
        // exec.
        ChartGridSource source(pla, mask);
        kit::Dialog dlg(QStringLiteral("Cadastro de Plano de Contas"), 930, 710);
        kit::TitleStrip& strip = dlg.titleStrip(5, 10, 780, 30, QStringLiteral("PLANO DE CONTAS"));
        strip.back = QColor(0, 0, 160);
        strip.brush = QStringLiteral("FUNDO_AZUL");
        dlg.picture(7, 14, 26, 26, QStringLiteral("RES_PLANO"));
        kit::Browse& grid = dlg.browse(45, 10, 780, 560, source);
        grid.font = kit::Font{QStringLiteral("Lucida Console"), 0, false};
        grid.back = QColor(202, 228, 255);
        grid.addColumn(QStringLiteral("Código"), 60)
            .addColumn(QStringLiteral("Conta"), 120)
            .addColumn(QStringLiteral("Nome da Conta"), 260)
            .addColumn(QStringLiteral("GRU"), 30)
            .addColumn(QStringLiteral("º"), 15)
            .addColumn(QStringLiteral("Plano ECD"), 133)
            .addColumn(QStringLiteral("Plano ECF"), 133);
        // Forty-eight balance columns follow the seven text columns, month by month, in the same
        // order as the balance index: opening, debits, credits, closing.
        static const char* const kinds[] = {"Inicial", "Debito", "Credito", "Final"};
        for (int m = 1; m <= 12; ++m)
            for (const char* k : kinds)
                grid.addColumn(QString::fromLatin1(k) + QLatin1Char(' ') + base::strZero(m, 2), 90, Qt::AlignRight);
        ChartGrid g{pla, source, grid};
        AccountTables at{&pla, tables[3].get(), tables[4].get(), mask, regime};
        const auto refresh = [&g] { g.refresh(); };

        const auto button = [&](int row, const char* caption, const char* bitmap, const char* tip,
                                std::function<void()> fn) -> kit::Button& {
            kit::Button& b = dlg.button(row, 800, QString::fromUtf8(caption), 115, 40, std::move(fn));
            b.bitmap = QString::fromLatin1(bitmap);
            b.setTooltip(QString::fromUtf8(tip));
            return b;
        };
        // Include, alter and view get AccountTables, which carries the chart, both referential
        // tables, the mask and the ECF regime, and a refresh to call when they finish.
        button(45, "&Incluir", "RES_INCLUIR", "Incluir Registro", [&] { CONSUPLA1INC(at, refresh); });
        button(90, "&Alterar", "RES_ALTERAR", "Alterar Registro", [&] { CONSUPLA1ALT(at, refresh); });
        button(135, "&Excluir", "RES_EXCLUIR", "Excluir Registro", [&] { CONSUPLA1EXC(g, user); });
        button(180, "&Visualizar", "RES_VISUALIZ", "Visualizar Registro", [&] { CONSUPLA1VIS(at, refresh); });
        button(225, "Listagem &Plano", "RES_IMPRIMIR", "Relátorios", [&] {
            CONSUPLA1REL(pla, mask);
            g.refresh();
        });
        button(270, "&Lançamentos", "RES_LANCAM", "Lançcamentos do Periodo", [&] {
            CONSUPLA1LAN(session, pla, mask);
            g.refresh();
        });
        button(315, "Ajuste Grupos", "RES_LANCAM", "Manter grupos das contas", [&] {
            kit::MsgRun(QStringLiteral("Aguarde...") + QString(40, QLatin1Char(' ')),
                        QStringLiteral("Ajuste de Grupos por contas"),
                        [&](kit::WaitBox& box) { CONSUPLA1GRU_PARA_CONTA(box, pla); });
            g.refresh();
        });
        button(360, "&Sair", "RES_SAIDA", "Sair do Cadastro", [&] { dlg.end(kit::IdCancel); });

        dlg.say(620, 10, QStringLiteral("Ordem"), 50, 18);
        dlg.orderSelector(620, 65, 100, 100, grid);
        // The chosen caption is stored in TORDEM before CONSUPLA1ORD applies it, so the caption
        // reflects the latest choice.
        grid.onOrder = [&](int i) {
            TORDEM() = chartOrders().value(i);
            CONSUPLA1ORD(TORDEM(), g);
        };
        dlg.say(620, 200, QStringLiteral("Pesquisas - ALT+Letra"), 150, 18);
        // fn is captured by value, because each search button keeps its own routine; g is captured
        // by reference and shared by all of them.
        const auto search = [&](int col, const char* caption, const char* tip, void (*fn)(ChartGrid&)) {
            kit::Button& b = dlg.button(615, col, QString::fromUtf8(caption), 90, 30, [&g, fn] { fn(g); });
            b.bitmap = QStringLiteral("RES_PESQUISA");
            b.setTooltip(QString::fromUtf8(tip));
        };
        search(360, "&Codigo", "Pesquisar Código", PSQPLA1COD);
        search(455, "&Conta", "Pesquisar Conta", PSQPLA1CON);
        search(550, "&Nome", "Pesquisar Nome", PSQPLA1NOM);
        search(645, "&Trec&ho", "Pesquisar Trecho do Nome", PSQPLA1TRE);
        dlg.onInit = [&] { dlg.setFocus(grid); };
        dlg.exec();
    }
    for (auto& t : tables)
        t.reset();
    core::CLOSEALL();
}

} // namespace pemk::registers
