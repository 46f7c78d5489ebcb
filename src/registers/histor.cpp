/*
 * Maintains the register of standard history texts over the HISTOR table, each a three-digit code
 * with a 40-character description. CADHIS1 runs a RegisterScreen whose insert, alter, view,
 * delete, search, order and report actions are the CONSUHIS1 functions; insert gets its code
 * through GERAHISCOD before the record is stored. CHECKHIS and PESQHIS serve other dialogs: the
 * first checks a typed code and falls back to the lookup, the second is the lookup list, and both
 * hand the chosen record to a HistorPick through takeCurrent.
 */
#include "registers/histor.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/registerbook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
// Tag numbers for the code and description orders, used by setOrder, seeks and lookups.
constexpr int kCodeTag = 1;  // histori1: H_CODIGO
constexpr int kNameTag = 2;  // histori2: H_DESCRI

QString pad3(const QString& s) { return padCode(s, 3); }
// Search key for the name order: trimmed and upper-cased.
QString nameKey(const QString& s) { return s.trimmed().toUpper(); }

using engine::Histor;
QString code(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(Histor::H_CODIGO)); }
QString text(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(Histor::H_DESCRI)); }

// Function-local static, empty until setHistorListing installs a printer; CONSUHIS1REL prints
// nothing while it is empty.
HistorListing& listingHook()
{
    static HistorListing hook;
    return hook;
}

// The pick's values from the record `his` stands on, and the caller's fields shown again.
void takeCurrent(HistorPick& p)
{
    // At end of file the pick gets a blank three-character code and an empty description;
    // otherwise the code padded to three and the description.
    xbase::Table& his = *p.his;
    if (his.eof()) {
        p.VH_CODIGO = QStringLiteral("   ");
        p.VH_DESCRI.clear();
    } else {
        p.VH_CODIGO = code(his).leftJustified(3, QLatin1Char(' '));
        p.VH_DESCRI = text(his);
    }
    if (p.OH_CODIGO)
        p.OH_CODIGO->load();
    // The description control is set directly only when it is a Say with no source of its own; a
    // bound control keeps showing its source.
    if (auto* say = dynamic_cast<kit::Say*>(p.OH_DESCRI); say && !say->source)
        say->setText(p.VH_DESCRI);
    // One refresh is enough: the code field's dialog when there is one, else the description's.
    if (p.OH_CODIGO)
        p.OH_CODIGO->dialog().refresh();
    else if (p.OH_DESCRI)
        p.OH_DESCRI->dialog().refresh();
}

}  // namespace

void CONSUHIS1INC(RegisterScreen& s)
{
    xbase::Table& his = s.table();
    QString codeBuf = QStringLiteral("   ");
    QString nameBuf = QString(40, QLatin1Char(' '));
    InsertSpec spec;
    spec.relock = true;
    spec.dialog = [&](Reservation& r) {
        kit::Dialog dlg(QStringLiteral("Cadastro de Histórico - Incluir"), 420, 150);
        dlg.say(20, 15, QStringLiteral("Código:"), 60, 18);
        kit::Get& g = dlg.get(20, 80, kit::bind(codeBuf), QStringLiteral("999"), 40, 20);
        // While r.ADDSIM is set the code field cannot be entered.
        g.when = [&r] { return !r.ADDSIM; };
        // The field's validation runs GERAHISCOD, which fills in the next free code when the field
        // is blank.
        g.valid = [&] { return GERAHISCOD(his, codeBuf, r); };
        dlg.say(20, 130, QStringLiteral("Tecle [Enter] para gerar o proximo código"), 270, 18);
        dlg.say(55, 15, QStringLiteral("Nome:"), 60, 18);
        dlg.get(55, 80, kit::bind(nameBuf), QStringLiteral("@!"), 320, 20);
        dlg.okButton(100, 110, {}, 80, 28);
        dlg.cancelButton(100, 220, {}, 80, 28);
        return dlg.exec() == kit::IdOk;
    };
    // Only the description is passed to storeHistor here; H_CODIGO is not among the values.
    spec.store = [&](xbase::Table& t) { engine::storeHistor(t, {{Histor::H_DESCRI, nameBuf.trimmed()}}); };
    s.insert(spec);
}

void CONSUHIS1ALT(RegisterScreen& s)
{
    QString codeBuf, nameBuf;
    AlterSpec spec;
    spec.cancelTone = true;
    spec.code = code;
    // The name is padded to 40 for its field; the code is only shown, through a lambda so that it
    // follows a reload.
    spec.load = [&](xbase::Table& t) {
        codeBuf = code(t);
        nameBuf = text(t).leftJustified(40, QLatin1Char(' '));
    };
    spec.store = [&](xbase::Table& t) {
        engine::storeHistor(t, {{Histor::H_CODIGO, codeBuf}, {Histor::H_DESCRI, nameBuf.trimmed()}});
    };
    spec.dialog = [&](const std::function<bool()>& ok) {
        kit::Dialog dlg(QStringLiteral("Cadastro de Historico - Alterar"), 420, 150);
        dlg.say(20, 15, QStringLiteral("Código:"), 60, 18);
        dlg.say(20, 80, [&] { return codeBuf; }, 40, 18);
        dlg.say(55, 15, QStringLiteral("Nome:"), 60, 18);
        kit::Get& name = dlg.get(55, 80, kit::bind(nameBuf, 40), QStringLiteral("@!"), 320, 20);
        dlg.okButton(100, 110, [&] {
            // ok runs the Alter check and write; on false the dialog stays open with its fields
            // redisplayed.
            if (ok()) {
                dlg.end(kit::IdOk);
            } else {
                name.load();  // the current values, even in the focused field
                dlg.refresh();
            }
        }, 80, 28);
        dlg.cancelButton(100, 220, {}, 80, 28);
        dlg.exec();
    };
    s.alter(spec);
}

void CONSUHIS1VIS(RegisterScreen& s)
{
    s.view([](xbase::Table& t) {
        kit::Dialog dlg(QStringLiteral("Cadastro de Historico - Visualizar"), 420, 150);
        dlg.say(20, 15, QStringLiteral("Código:"), 60, 18);
        // The code is shown in bold Arial and named "Codigo"; the description is named "Nome".
        kit::Say& shown = dlg.say(20, 80, code(t), 40, 18);
        shown.setName(QStringLiteral("Codigo"));
        shown.font = kit::Font{QStringLiteral("Arial"), 0, true};
        dlg.say(55, 15, QStringLiteral("Nome:"), 60, 18);
        dlg.say(55, 80, text(t), 320, 18).setName(QStringLiteral("Nome"));
        kit::Button& b = dlg.button(100, 170, QStringLiteral("&Sair"), 80, 28, [&dlg] { dlg.end(kit::IdOk); });
        b.bitmap = QStringLiteral("RES_SAIDA");
        b.cancel = true;
        dlg.exec();
    });
}

void CONSUHIS1EXC(RegisterScreen& s, const QString& user)
{
    // The question names the user, and the record's code goes to remove.
    s.remove(QStringLiteral("Deseja excluir este registro ? ") + user + QStringLiteral(" "), code(s.table()));
}

void CONSUHIS1ORD(const QString& caption, RegisterScreen& s) { s.setOrder(caption); }

void CONSUHIS1PES(RegisterScreen& s) { s.searchByOrder(); }

bool GERAHISCOD(xbase::Table& his, QString& codeBuf, Reservation& r)
{
    // A Reservation with ADDSIM set is accepted as it stands, without seeking or reserving another
    // code.
    if (r.ADDSIM)
        return true;
    QString c;
    if (codeBuf.trimmed().isEmpty()) {
        // A blank field takes the next free three-digit code from nextCode; an empty result means
        // none is free and the field is refused.
        c = nextCode(his, kCodeTag, engine::fieldName(Histor::H_CODIGO), 3);
        if (c.isEmpty()) {
            kit::MsgInfo(kNoFreeCode, kInfo);
            return false;
        }
    } else {
        // A typed code is padded to three and must then be exactly three digits; anything else is
        // refused with the code-exists message.
        c = pad3(codeBuf);
        if (c.size() != 3 || !base::isDigits(c)) {
            kit::MsgInfo(kCodeExists, kInfo);
            return false;
        }
    }
    // The code is written back into the field only after reserveCode succeeds, so a failed
    // reservation leaves the typed text as it was.
    if (!reserveCode(his, kCodeTag, engine::fieldName(Histor::H_CODIGO), c, r))
        return false;
    codeBuf = c;
    return true;
}

void CONSUHIS1REL(RegisterScreen& s)
{
    // Yes prints in name order, no in code order.
    const bool alpha = kit::MsgYesNo(QStringLiteral("Deseja Imprimir em ordem alfabetica"), QStringLiteral("Pergunta"));
    const int order = alpha ? 1 : 0;
    xbase::Table& his = s.table();
    s.report([&] {
        his.setOrder(alpha ? kNameTag : kCodeTag);
        his.goTop();
        if (const auto& hook = listingHook())
            hook(his);
    });
    // The screen's order is set to the listing's afterwards, index 1 for names and 0 for codes, so
    // the browse matches the order the report left on the table.
    s.setOrder(order);
}

void CADHIS1()
{
    const QString user = core::App::get().USUARIO;
    core::TablePtr his = core::USE(core::HISTOR(), false);
    if (!his) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        core::CLOSEALL();
        return;
    }
    RegisterLayout lay;
    lay.title = QStringLiteral("Cadastro de Históricos");
    lay.width = 520;
    lay.height = 360;
    lay.columns = {{QStringLiteral("Codigo"), 50, code}, {QStringLiteral("Nome"), 300, text}};
    lay.orders = {{QStringLiteral("Codigo"), kCodeTag}, {QStringLiteral("Nome"), kNameTag}};
    lay.startOrder = 0;
    lay.searchForm = RegisterLayout::SearchForm::A;
    // The searches have no captions here, for search form A; index 0 pads the code to three and
    // index 1 upper-cases the name.
    lay.searches = {
        {{}, {}, 0, QStringLiteral("Digite o Codigo"), pad3, QStringLiteral("Codigo não Localizado !!!"), false},
        {{}, {}, 1, QStringLiteral("Digite o Nome"), nameKey, QStringLiteral("Nome não Localizado !!!"), false},
    };
    lay.reportCaption = QStringLiteral("&Relátorios");
    lay.reportTooltip = QStringLiteral("Relátorios");
    lay.exitCaption = QStringLiteral("&Sair");
    lay.onInsert = CONSUHIS1INC;
    lay.onAlter = CONSUHIS1ALT;
    lay.onView = CONSUHIS1VIS;
    lay.onDelete = [user](RegisterScreen& s) { CONSUHIS1EXC(s, user); };
    lay.onSearch = CONSUHIS1PES;
    lay.onOrder = [](RegisterScreen& s, const QString& caption) { CONSUHIS1ORD(caption, s); };
    lay.onReport = CONSUHIS1REL;
    {
        RegisterScreen screen(*his, std::move(lay));
        screen.exec();
    }
    his.reset();
    core::CLOSEALL();
}

bool CHECKHIS(HistorPick& p)
{
    xbase::Table& his = *p.his;
    // Code order is set before any seek and stays in force afterwards.
    his.setOrder(kCodeTag);
    // The validator is meant for a typed code; a blank one goes to the lookup at once, as
    // the entry dialogs do with an empty field, without calling it unknown.
    if (p.VH_CODIGO.trimmed().isEmpty()) {
        his.goTop();
        PESQHIS(p, true);
    } else if (p.VH_CODIGO = pad3(p.VH_CODIGO); !his.seek(base::toCp1252(p.VH_CODIGO))) {
        kit::MsgInfo(QStringLiteral("Atenção, Código não localizado !!!"), kInfo);
        his.goTop();
        PESQHIS(p, true);
    }
    // Always returns true: after a lookup, picked or not, the pick takes whatever record the table
    // now stands on, which is the first one when the lookup was left without moving.
    takeCurrent(p);
    return true;
}

void PSQHIS1ORD(const QString& caption, HistorLookup& lk) { lookupOrder(caption, {lk.his, lk.rows, lk.list, lk.box}); }

void PESQHISCOD(HistorLookup& lk)
{
    // The code search opens with the current record's code filled in; the name search opens empty.
    lookupSearch({lk.his, lk.rows, lk.list, lk.box}, 0, kCodeTag, QStringLiteral("Digite o Código"),
                 lk.his.eof() ? QString() : code(lk.his), pad3, QStringLiteral("Codigo não Localizado !!!"));
}

void PESQHISNOM(HistorLookup& lk)
{
    lookupSearch({lk.his, lk.rows, lk.list, lk.box}, 1, kNameTag, QStringLiteral("Digite o Nome"), {}, nameKey,
                 QStringLiteral("Nome não Localizado !!!"));
}

bool PESQHIS(HistorPick& p, bool pickOnDoubleClick)
{
    (void)pickOnDoubleClick;  // Enter picks as well; the kit reports both as one action
    xbase::Table& his = *p.his;
    // The list always opens in code order from the first history.
    his.setOrder(kCodeTag);
    his.goTop();
    const std::vector<RegisterColumn> columns = {{QStringLiteral("Codigo"), 40, code},
                                                 {QStringLiteral("Descrição"), 300, text}};
    const std::vector<RegisterOrder> orders = {{QStringLiteral("Codigo"), kCodeTag},
                                               {QStringLiteral("Nome"), kNameTag}};
    RegisterRows rows(his, columns, orders);
    rows.reload();

    kit::Dialog dlg(QStringLiteral("Consulta de Historicos"), 520, 330);
    kit::Browse& list = dlg.browse(10, 10, 360, 310, rows);
    for (const auto& c : columns)
        list.addColumn(c.header, c.width);
    bool picked = false;
    // Enter or a double click marks the row picked and closes the dialog.
    list.onActivate = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    // PSQHIS1ORD: the order's first record, the list refreshed and focused.
    kit::Combo& box = dlg.orderSelector(10, 385, 120, 22, list);
    HistorLookup lk{his, rows, list, box};
    list.onOrder = [&](int i) { PSQHIS1ORD(rows.orders().value(i), lk); };
    kit::Button& bc = dlg.button(50, 385, QStringLiteral("&Codigo"), 120, 26, [&] { PESQHISCOD(lk); });
    bc.setTooltip(QStringLiteral("Pesquisar Código"));
    bc.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bn = dlg.button(80, 385, QStringLiteral("&Nome"), 120, 26, [&] { PESQHISNOM(lk); });
    bn.setTooltip(QStringLiteral("Pesquisar Nome"));
    bn.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bs = dlg.button(290, 385, QStringLiteral("&Sair"), 120, 26, [&] { dlg.end(kit::IdCancel); });
    bs.setTooltip(QStringLiteral("Sair"));
    bs.bitmap = QStringLiteral("RES_SAIDA");
    bs.cancel = true;
    dlg.exec();

    // Only a pick fills the caller's fields and moves focus to the code field; the function
    // returns true either way.
    if (picked) {
        takeCurrent(p);
        if (p.OH_CODIGO)
            core::XSETFOCUS(*p.OH_CODIGO);
    }
    return true;
}

// Installs the printer used by CONSUHIS1REL, replacing any earlier one.
void setHistorListing(HistorListing fn) { listingHook() = std::move(fn); }
const HistorListing& historListing() { return listingHook(); }

void registerHistorOperations()
{
    kit::registerOperation(QStringLiteral("PESQHIS"), [](const kit::OperationContext& ctx) {
        // The operation takes a code as its first argument: blank opens the lookup, otherwise
        // CHECKHIS checks it; the result is shown as code and description.
        prepareDataRoot(ctx.root);
        core::TablePtr his = core::USE(core::HISTOR(), false);
        if (!his) {
            kit::MsgInfo(kInUseExclusive, kInfo);
            // Exit code 1 when HISTOR cannot be opened.
            return 1;
        }
        HistorPick p;
        p.his = his.get();
        p.VH_CODIGO = ctx.args.value(0);
        if (p.VH_CODIGO.trimmed().isEmpty())
            PESQHIS(p, true);
        else
            CHECKHIS(p);
        kit::MsgInfo(p.VH_CODIGO + QStringLiteral(" ") + p.VH_DESCRI, QStringLiteral("Escolhido"));
        his.reset();
        core::CLOSEALL();
        return 0;
    });
}

} // namespace pemk::registers
