/*
 * Keeps the register of IBGE municipalities (table MUNICIP): the register screen CONSUMUN1 and its
 * actions, plus the validator CHECKMUN2, the lookup PESQMUN, the city-and-state match CHECKIBG1
 * and the ibgeField builder that entry dialogs use. An entry dialog fills a MunicipPick with the
 * open table and a typed code. The validators seek it on the code tag, and CHECKMUN2 falls back to
 * the lookup when the code is not found. takeCurrent then copies the record the table stands on
 * into the pick, and redisplay redraws the caller's controls. Printing comes through one shared
 * hook, set by setMunicipListing and called by the register's report.
 */
#include "registers/municip.h"

#include "base/codepage.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <memory>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kTitle = QStringLiteral("Cadastro de Municipios do IBGE");
constexpr int kCodeTag = 1;      // municip1: the IBGE code
using engine::Municipality;
const char* const kCodeField = engine::fieldName(Municipality::CODIBGE);
const char* const kNameField = engine::fieldName(Municipality::MUNICIP);
const char* const kStateField = engine::fieldName(Municipality::ESTA_DO);
constexpr int kNameTag = 2;      // municip2: MUNICIP
constexpr int kCityStateTag = 3; // municip3: MUNICIP + ESTA_DO

// Field readers over the record the table stands on; they are also handed to the layouts as column
// and key functions.
QString code(const xbase::Table& t) { return core::fieldText(t, kCodeField); }
QString name(const xbase::Table& t) { return core::fieldText(t, kNameField); }
QString state(const xbase::Table& t) { return core::fieldText(t, kStateField); }
QString fede(const xbase::Table& t) { return core::fieldText(t, engine::fieldName(Municipality::CODFEDE)); }

// nameKey makes the name search's key, e.g. " campinas " becomes "CAMPINAS"; blank7 is the empty
// code, as wide as an IBGE code.
QString pad7(const QString& s) { return padCode(s, 7); }
QString nameKey(const QString& s) { return s.trimmed().toUpper(); }
QString blank7() { return QString(7, QLatin1Char(' ')); }

MunicipListing& listingHook()
{
    // A function-local static: one hook for the whole program, empty until setMunicipListing fills
    // it; CONSUMUN1REL tests it before calling.
    static MunicipListing hook;
    return hook;
}

// Seeks a code exactly as typed on the code tag: a shorter code does not find a longer
// one that begins with it.
bool seekCode(xbase::Table& mun, const QString& typed)
{
    mun.setOrder(kCodeTag);
    // A blank entry gives an empty key and fails without a seek, though the order has already been
    // switched to the code tag. Otherwise the first seven characters are blank-padded, so "35"
    // becomes "35     ".
    const QString want = typed.trimmed().isEmpty() ? QString() : typed.left(7).leftJustified(7, QLatin1Char(' '));
    if (want.isEmpty())
        return false;
    if (!mun.seek(base::toCp1252(want)))
        return false;
    // The seek can land on a longer code: the record's code must equal the key without its
    // trailing blanks. For example "35" against "3550308" is refused.
    QString exact = want;
    while (exact.endsWith(QLatin1Char(' ')))
        exact.chop(1);
    return code(mun) == exact;
}

// The pick's values from the record `mun` stands on, and the caller's fields shown again.
void takeCurrent(MunicipPick& p, bool withFede)
{
    xbase::Table& mun = *p.mun;
    // At end of file (nothing found, or an empty table) the pick gets blanks; VCODFEDE is touched
    // only when withFede is set, which PESQMUN's pick does.
    if (mun.eof()) {
        p.VCODIBGE = blank7();
        p.VMUNICIP.clear();
        if (withFede)
            p.VCODFEDE.clear();
    } else {
        p.VCODIBGE = code(mun).leftJustified(7, QLatin1Char(' '));
        p.VMUNICIP = name(mun);
        if (withFede)
            p.VCODFEDE = fede(mun);
    }
}

void redisplay(MunicipPick& p)
{
    // The code field reloads its bound buffer. A Say with its own source (ibgeField's name) reads
    // VMUNICIP itself, so only a Say without one gets the text set. Any other control type fails
    // the dynamic_cast and is left alone.
    if (p.OCODIBGE)
        p.OCODIBGE->load();
    if (auto* say = dynamic_cast<kit::Say*>(p.OMUNICIP); say && !say->source)
        say->setText(p.VMUNICIP);
    if (p.OCODIBGE)
        p.OCODIBGE->dialog().refresh();
    else if (p.OMUNICIP)
        p.OMUNICIP->dialog().refresh();
}

void boldCaption(kit::Dialog& dlg, int row, int col, const QString& text, int w)
{
    // A caption of width w and height 18 in bold Arial, for the view dialog.
    kit::Say& s = dlg.say(row, col, text, w, 18);
    s.font = kit::Font{QStringLiteral("Arial"), 0, true};
}

} // namespace

// ---- the register screen ----

bool CHECKMUN(xbase::Table& mun, const QString& typed, Reservation& r)
{
    // Once the record is reserved, leaving the field again passes without a new check.
    if (r.ADDSIM)
        return true;
    // IBGE codes have seven digits: a shorter one would be stored with blanks that neither
    // the zero-padding code search nor the validators of the companies find.
    const QString c = typed.left(7).trimmed();
    // The code is cut to seven characters and then trimmed, so "12345  " gives "12345", which has
    // five characters and is refused.
    if (c.size() != 7)
        return false;
    // The reservation on the code tag decides the validator's answer.
    return reserveCode(mun, kCodeTag, kCodeField, c, r);
}

// No code is proposed for municipalities: it must be typed, and it is checked as in CHECKMUN.
bool GERAMUNCOD(xbase::Table& mun, const QString& typed, Reservation& r) { return CHECKMUN(mun, typed, r); }

void CONSUMUN1INC(RegisterScreen& s)
{
    xbase::Table& mun = s.table();
    // The buffers' widths (7, 40, 2) are the widths of the code, name and UF fields.
    QString codeBuf = blank7();
    QString nameBuf = QString(40, QLatin1Char(' '));
    QString ufBuf = QStringLiteral("  ");
    auto filled = [](const QString& b) { return !b.trimmed().isEmpty(); };
    InsertSpec spec;
    spec.relock = true;
    spec.dialog = [&](Reservation& r) {
        kit::Dialog dlg(kTitle + QStringLiteral(" - Incluir"), 460, 170);
        dlg.say(20, 15, QStringLiteral("Código"), 60, 18);
        kit::Get& g = dlg.get(20, 80, kit::bind(codeBuf), QStringLiteral("9999999"), 70, 20);
        // The code can be edited only until a record has been reserved for it.
        g.when = [&r] { return !r.ADDSIM; };
        // A blank code is refused before CHECKMUN is reached.
        g.valid = [&] { return filled(codeBuf) && CHECKMUN(mun, codeBuf, r); };
        dlg.say(50, 15, QStringLiteral("Nome"), 60, 18);
        dlg.get(50, 80, kit::bind(nameBuf), QStringLiteral("@!"), 320, 20).valid = [&] { return filled(nameBuf); };
        dlg.say(80, 15, QStringLiteral("UF"), 60, 18);
        dlg.get(80, 80, kit::bind(ufBuf), QStringLiteral("@!"), 30, 20).valid = [&] { return filled(ufBuf); };
        dlg.okButton(120, 130, {}, 80, 28);
        dlg.cancelButton(120, 240, {}, 80, 28);
        return dlg.exec() == kit::IdOk;
    };
    // Only the name and UF are written here, trimmed; the code is not set by this store.
    spec.store = [&](xbase::Table& t) {
        core::setFieldText(t, kNameField, nameBuf.trimmed());
        core::setFieldText(t, kStateField, ufBuf.trimmed());
    };
    s.insert(spec);
}

void CONSUMUN1ALT(RegisterScreen& s)
{
    QString codeBuf, nameBuf, ufBuf;
    auto filled = [](const QString& b) { return !b.trimmed().isEmpty(); };
    AlterSpec spec;
    spec.cancelTone = true;
    spec.code = code;
    // The buffers are blank-padded to the widths their Gets bind (40 and 2).
    spec.load = [&](xbase::Table& t) {
        codeBuf = code(t);
        nameBuf = name(t).leftJustified(40, QLatin1Char(' '));
        ufBuf = state(t).leftJustified(2, QLatin1Char(' '));
    };
    spec.store = [&](xbase::Table& t) {
        // The code is written back unchanged: the dialog only shows it.
        core::setFieldText(t, kCodeField, codeBuf);
        core::setFieldText(t, kNameField, nameBuf.trimmed());
        core::setFieldText(t, kStateField, ufBuf.trimmed());
    };
    spec.dialog = [&](const std::function<bool()>& ok) {
        kit::Dialog dlg(kTitle + QStringLiteral(" - Alterar"), 460, 170);
        dlg.say(20, 15, QStringLiteral("Código"), 60, 18);
        dlg.say(20, 80, [&] { return codeBuf; }, 70, 18).setName(QStringLiteral("Código"));
        dlg.say(50, 15, QStringLiteral("Nome"), 60, 18);
        kit::Get& n = dlg.get(50, 80, kit::bind(nameBuf, 40), QStringLiteral("@!"), 320, 20);
        n.valid = [&] { return filled(nameBuf); };
        dlg.say(80, 15, QStringLiteral("UF"), 60, 18);
        kit::Get& u = dlg.get(80, 80, kit::bind(ufBuf, 2), QStringLiteral("@!"), 30, 20);
        u.valid = [&] { return filled(ufBuf); };
        dlg.okButton(120, 130, [&] {
            // When ok() answers false, the dialog stays open, the name and UF fields reload their
            // buffers and the dialog is redrawn.
            if (ok()) {
                dlg.end(kit::IdOk);
            } else {
                n.load();
                u.load();
                dlg.refresh();
            }
        }, 80, 28);
        dlg.cancelButton(120, 240, {}, 80, 28);
        dlg.exec();
    };
    s.alter(spec);
}

void CONSUMUN1VIS(RegisterScreen& s)
{
    s.view([](xbase::Table& t) {
        kit::Dialog dlg(kTitle + QStringLiteral(" - Visualizar"), 460, 170);
        boldCaption(dlg, 20, 15, QStringLiteral("Código"), 60);
        dlg.say(20, 80, code(t), 70, 18).setName(QStringLiteral("Código"));
        boldCaption(dlg, 50, 15, QStringLiteral("Nome"), 60);
        dlg.say(50, 80, name(t), 320, 18).setName(QStringLiteral("Nome"));
        boldCaption(dlg, 80, 15, QStringLiteral("UF"), 60);
        dlg.say(80, 80, state(t), 30, 18).setName(QStringLiteral("UF"));
        // The only button, marked as the cancel one; either way the dialog ends with IdOk.
        kit::Button& b = dlg.button(120, 190, QStringLiteral("&Sair"), 80, 28, [&dlg] { dlg.end(kit::IdOk); });
        b.bitmap = QStringLiteral("RES_SAIDA");
        b.cancel = true;
        dlg.exec();
    });
}

void CONSUMUN1EXC(RegisterScreen& s, const QString& user)
{
    // The question names the user, followed by a blank; the record's code goes along with it.
    s.remove(QStringLiteral("Deseja excluir este registro ? ") + user + QStringLiteral(" "), code(s.table()));
}

void CONSUMUN1ORD(const QString& caption, RegisterScreen& s) { s.setOrder(caption); }

namespace {
const RegisterSearch* searchOf(RegisterScreen& s, const QString& caption)
{
    // The first search whose caption matches exactly, ampersand included. With none, PSQ2MUNCOD
    // and PSQ2MUNNOM do nothing.
    for (const auto& x : s.layout().searches)
        if (x.caption == caption)
            return &x;
    return nullptr;
}
} // namespace

void PSQ2MUNCOD(RegisterScreen& s)
{
    if (const RegisterSearch* x = searchOf(s, QStringLiteral("&Codigo")))
        s.search(*x);
}

void PSQ2MUNNOM(RegisterScreen& s)
{
    if (const RegisterSearch* x = searchOf(s, QStringLiteral("&Nome")))
        s.search(*x);
}

void CONSUMUN1PES(RegisterScreen& s)
{
    // Asks by the order in force; the code is sought as typed.
    const bool byCode = s.table().order() == kCodeTag;
    RegisterSearch x;
    x.order = s.order();
    x.prompt = byCode ? QStringLiteral("Digite a Código") : QStringLiteral("Digite o Nome");
    // By code, the key is the typed text unchanged, unlike the layout's code search, which pads it
    // with pad7.
    x.key = byCode ? std::function<QString(const QString&)>([](const QString& a) { return a; }) : nameKey;
    x.notFound = byCode ? QStringLiteral("Código não Localizado !!!") : QStringLiteral("Nome não Localizado !!!");
    // Unlike the layout's searches, which pass false, this one sets backToFirst.
    x.backToFirst = true;
    s.search(x);
}

void CONSUMUN1REL(RegisterScreen& s)
{
    xbase::Table& mun = s.table();
    s.report([&] {
        // The hook receives the table from its first record, in the screen's order; nothing is
        // printed when no hook is set.
        mun.goTop();
        if (const auto& hook = listingHook())
            hook(mun);
    });
}

void CONSUMUN1()
{
    const QString user = core::App::get().USUARIO;
    // Opened shared (false); when it cannot be opened, the message is shown and nothing else runs.
    core::TablePtr mun = core::USE(core::MUNICIP(), false);
    if (!mun) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        core::CLOSEALL();
        return;
    }
    RegisterLayout lay;
    lay.title = kTitle;
    lay.width = 580;
    lay.height = 400;
    lay.columns = {{QStringLiteral("Codigo"), 50, code},
                   {QStringLiteral("Nome"), 310, name},
                   {QStringLiteral("UF"), 50, state}};
    // The name order comes first and startOrder 0 picks it, so the screen opens sorted by name.
    lay.orders = {{QStringLiteral("Nome"), kNameTag}, {QStringLiteral("Codigo"), kCodeTag}};
    lay.startOrder = 0;
    lay.searchForm = RegisterLayout::SearchForm::B;
    // The name search keys with nameKey and the code search with pad7; neither goes back to the
    // first record.
    lay.searches = {
        {QStringLiteral("&Nome"), QStringLiteral("Pesquisar Nome"), 0, QStringLiteral("Digite o Nome"), nameKey,
         QStringLiteral("Nome não localizado !!!"), false},
        {QStringLiteral("&Codigo"), QStringLiteral("Pesquisar Código"), 1, QStringLiteral("Digite o Codigo"), pad7,
         QStringLiteral("Codigo não localizado !!!"), false},
    };
    lay.reportCaption = QStringLiteral("Relá&torios");
    lay.reportTooltip = QStringLiteral("Relátorios");
    lay.exitCaption = QStringLiteral("Sai&r");
    lay.onInsert = CONSUMUN1INC;
    lay.onAlter = CONSUMUN1ALT;
    lay.onView = CONSUMUN1VIS;
    lay.onDelete = [user](RegisterScreen& s) { CONSUMUN1EXC(s, user); };
    lay.onOrder = [](RegisterScreen& s, const QString& caption) { CONSUMUN1ORD(caption, s); };
    lay.onReport = CONSUMUN1REL;
    {
        // The screen lives in its own block, so it is destroyed before the table is released and
        // CLOSEALL runs.
        RegisterScreen screen(*mun, std::move(lay));
        screen.exec();
    }
    mun.reset();
    core::CLOSEALL();
}

// ---- validator and lookups ----

bool CHECKMUN2(MunicipPick& p)
{
    xbase::Table& mun = *p.mun;
    // When the code is not found, the message is shown and the lookup opens on the first code.
    // Picked or not, takeCurrent then reads whatever record the table stands on.
    if (!seekCode(mun, p.VCODIBGE)) {
        kit::MsgInfo(QStringLiteral("Atenção, Código não localizado !!!"), kInfo);
        mun.setOrder(kCodeTag);
        mun.goTop();
        PESQMUN(p, true);
    }
    takeCurrent(p, false);
    redisplay(p);
    // Always true, so the field may always be left.
    return true;
}

void PSQMUN1ORD(const QString& caption, MunicipLookup& lk) { lookupOrder(caption, {lk.mun, lk.rows, lk.list, lk.box}); }

void PESQMUNCOD(MunicipLookup& lk)
{
    // The lookup's order 0 is the code tag and order 1 the name tag, matching the orders PESQMUN
    // builds.
    lookupSearch({lk.mun, lk.rows, lk.list, lk.box}, 0, kCodeTag, QStringLiteral("Digite o Codigo"), {}, pad7,
                 QStringLiteral("Codigo não Localizado !!!"));
}

void PESQMUNNOME(MunicipLookup& lk)
{
    lookupSearch({lk.mun, lk.rows, lk.list, lk.box}, 1, kNameTag, QStringLiteral("Digite o Nome"), {}, nameKey,
                 QStringLiteral("Nome não Localizado !!!"));
}

bool PESQMUN(MunicipPick& p, bool flag)
{
    (void)flag;  // callers pass either; it changes nothing
    xbase::Table& mun = *p.mun;
    // The order in force is kept when it is code or name; any other falls back to the code tag.
    if (mun.order() != kCodeTag && mun.order() != kNameTag)
        mun.setOrder(kCodeTag);
    mun.goTop();
    const std::vector<RegisterColumn> columns = {{QStringLiteral("Codigo"), 50, code},
                                                 {QStringLiteral("Nome"), 310, name},
                                                 {QStringLiteral("UF"), 50, state}};
    const std::vector<RegisterOrder> orders = {{QStringLiteral("Codigo"), kCodeTag},
                                               {QStringLiteral("Nome"), kNameTag}};
    RegisterRows rows(mun, columns, orders);
    rows.reload();

    kit::Dialog dlg(kTitle, 580, 340);
    kit::Browse& list = dlg.browse(10, 10, 430, 320, rows);
    list.addColumn(columns[0].header, columns[0].width);
    list.addColumn(columns[1].header, columns[1].width);
    list.addColumn(columns[2].header, columns[2].width, Qt::AlignRight);
    bool picked = false;
    // Enter or a double click marks the pick and closes the dialog.
    list.onActivate = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    kit::Combo& box = dlg.orderSelector(10, 450, 120, 22, list);
    MunicipLookup lk{mun, rows, list, box};
    // The selector's index is turned into the caption of that order.
    list.onOrder = [&](int i) { PSQMUN1ORD(rows.orders().value(i), lk); };
    kit::Button& bc = dlg.button(50, 450, QStringLiteral("&Codigo"), 120, 26, [&] { PESQMUNCOD(lk); });
    bc.setTooltip(QStringLiteral("Pesquisar Código"));
    bc.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bn = dlg.button(80, 450, QStringLiteral("&Nome"), 120, 26, [&] { PESQMUNNOME(lk); });
    bn.setTooltip(QStringLiteral("Pesquisar Nome"));
    bn.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bs = dlg.button(300, 450, QStringLiteral("&Sair"), 120, 26, [&] { dlg.end(kit::IdCancel); });
    bs.setTooltip(QStringLiteral("Sair"));
    bs.bitmap = QStringLiteral("RES_SAIDA");
    bs.cancel = true;
    dlg.exec();

    // Only a pick fills the pick (FEDE included), redraws the fields and moves the focus to the
    // code field. "&Sair" leaves the pick as it was.
    if (picked) {
        takeCurrent(p, true);
        redisplay(p);
        if (p.OCODIBGE)
            core::XSETFOCUS(*p.OCODIBGE);
    }
    return true;
}

bool CHECKIBG1(MunicipPick& p)
{
    xbase::Table& mun = *p.mun;
    mun.setOrder(kCityStateTag);
    // The key of tag 3 is the city in upper case, blank-padded to 40, followed by the UF padded to
    // 2; for example "Campinas"/"SP" gives "CAMPINAS", 32 blanks, "SP".
    const QString city = p.TMUN1EMP.toUpper().left(40).leftJustified(40, QLatin1Char(' '));
    const QString uf = p.VSIU1EMP.left(2).leftJustified(2, QLatin1Char(' '));
    bool found = false;
    // The seek can land on a near record, so both name and UF must match exactly, trimmed.
    if (mun.seek(base::toCp1252(city + uf)))
        found = name(mun) == city.trimmed() && state(mun) == uf.trimmed();
    if (found) {
        p.VCODIBGE = code(mun).leftJustified(7, QLatin1Char(' '));
        p.VMUNICIP = name(mun);
    } else {
        p.VCODIBGE = blank7();
        p.VMUNICIP.clear();
    }
    redisplay(p);
    return true;
}

QString municipName(xbase::Table& mun, const QString& c)
{
    // Empty when the code is blank or not registered.
    return seekCode(mun, c) ? name(mun) : QString();
}

IbgeField ibgeField(kit::Dialog& dlg, int row, int col, MunicipPick& p, int nameWidth, int nameChars)
{
    IbgeField f;
    dlg.say(row, col, QStringLiteral("Municipio IBGE"), 95, 18);
    // The code is normalised to seven characters and its name looked up before the field exists,
    // so the dialog opens showing it.
    p.VCODIBGE = p.VCODIBGE.left(7).leftJustified(7, QLatin1Char(' '));
    p.VMUNICIP = p.mun ? municipName(*p.mun, p.VCODIBGE) : QString();
    // Shared by the button and the validator: the magnifier button is available only until the
    // code field has been validated once.
    auto accepted = std::make_shared<bool>(false);
    // The lambdas capture p by reference, so the pick must outlive the dialog.
    f.field = &dlg.get(row, col + 100, kit::bind(p.VCODIBGE), QStringLiteral("9999999"), 70, 20);
    f.button = &dlg.button(row, col + 175, QString(), 24, 22, [&p] {
        PESQMUN(p, false);
        if (p.OCODIBGE)
            p.OCODIBGE->dialog().refresh();
    });
    f.button->bitmap = QStringLiteral("RES_LUPA2");
    f.button->tabStop = false;
    f.button->setName(QStringLiteral("LupaIbge"));
    f.button->when = [accepted] { return !*accepted; };
    f.name = &dlg.say(row, col + 205, [&p, nameChars] { return nameChars > 0 ? p.VMUNICIP.left(nameChars) : p.VMUNICIP; },
                      nameWidth, 18);
    f.name->setName(QStringLiteral("NomeIbge"));
    // Recorded in the pick so that redisplay finds both controls.
    p.OCODIBGE = f.field;
    p.OMUNICIP = f.name;
    // A blank code opens the lookup and any other is checked by CHECKMUN2; either way the field
    // may be left.
    f.field->valid = [&p, accepted] {
        if (p.VCODIBGE.trimmed().isEmpty())
            PESQMUN(p, true);
        else
            CHECKMUN2(p);
        *accepted = true;
        return true;
    };
    return f;
}

void setMunicipListing(MunicipListing fn) { listingHook() = std::move(fn); }
const MunicipListing& municipListing() { return listingHook(); }

void registerMunicipOperations()
{
    // Test driver: the first argument is the code to check (a blank one opens the lookup), and the
    // result is shown as "Escolhido" "code name". Returns 1 when MUNICIP cannot be opened.
    kit::registerOperation(QStringLiteral("PESQMUN"), [](const kit::OperationContext& ctx) {
        prepareDataRoot(ctx.root);
        core::TablePtr mun = core::USE(core::MUNICIP(), false);
        if (!mun) {
            kit::MsgInfo(kInUseExclusive, kInfo);
            return 1;
        }
        MunicipPick p;
        p.mun = mun.get();
        p.VCODIBGE = ctx.args.value(0);
        if (p.VCODIBGE.trimmed().isEmpty())
            PESQMUN(p, true);
        else
            CHECKMUN2(p);
        kit::MsgInfo(p.VCODIBGE + QStringLiteral(" ") + p.VMUNICIP, QStringLiteral("Escolhido"));
        mun.reset();
        core::CLOSEALL();
        return 0;
    });
}

} // namespace pemk::registers
