/*
 * Maintains the register of accountants over the CONTADOR table, with MUNICIP open beside it for
 * municipality names. CONTADOR1 opens both tables, publishes MUNICIP through g_mun and runs a
 * RegisterScreen whose insert, alter, view, delete, order and report actions are the CONSUCON1
 * functions. Insert and Alter share Form, which holds fixed-width edit buffers, and formDialog,
 * which lays them out; Form::values turns the buffers back into trimmed values for the engine
 * calls. CHECKCON and CHECKCO2 refuse a CPF already in the register, and PESQCON is a pick list
 * that hands a chosen CPF back to a caller's field.
 */
#include "registers/contador.h"

#include "base/codepage.h"
#include "base/date.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "core/enginescreen.h"
#include "engine/chartbook.h"
#include "engine/registerbook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kTitle = QStringLiteral("Cadastro de Contadores");
// Tag numbers passed to setOrder and to the lookups; the CPF tag also serves every exact-CPF seek
// below.
constexpr int kCpfTag = 1;   // contador1: CONTCPF
constexpr int kNameTag = 2;  // contador2: CONTNOM

using engine::Contador;
// Reads a field's text by its engine field name; the short readers below fill the browse columns
// and the view dialog.
QString f(const xbase::Table& t, Contador field) { return core::fieldText(t, engine::fieldName(field)); }
QString cpf(const xbase::Table& t) { return f(t, Contador::CONTCPF); }
QString nome(const xbase::Table& t) { return f(t, Contador::CONTNOM); }
QString crc(const xbase::Table& t) { return f(t, Contador::CONTCRC); }
QString nameOf(Contador field) { return QString::fromLatin1(engine::fieldName(field)); }

// Search key for the name order: trimmed and upper-cased, so "  silva " is sought as "SILVA".
QString nameKey(const QString& s) { return s.trimmed().toUpper(); }
// Drops trailing spaces only and keeps leading ones; CPF seeks and comparisons use it so a padded
// buffer matches the stored text.
QString rightTrimmed(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

// Function-local static, empty until setContadorListing installs a printer; CONSUCON1REL prints
// nothing while it is empty.
ContadorListing& listingHook()
{
    static ContadorListing hook;
    return hook;
}

// The edit buffers of the Insert and Alter dialogs.
struct Form {
    // Each buffer starts as blanks of its field width, so an Insert dialog opens on fields of the
    // right length.
    QString CONTCPF = blanks(11), CNPJCPF = blanks(14), CONTNOM = blanks(40);
    QString CONTCRC = blanks(10), NRCRCUF = blanks(2), NSEQCRC = blanks(9);
    base::Date DTCRCVA;
    QString CONTEND = blanks(40), CONTNUM = blanks(8), COMPLEM = blanks(20), CONTCEP = blanks(8);
    QString CONTBAI = blanks(20), CONTFON = blanks(13), CONTFAX = blanks(13);
    QString COEMAIL = blanks(40), CODIAUD = blanks(10), NOMEAUD = blanks(40);
    MunicipPick mun;

    // Copies the current record into the buffers. leftJustified pads short text to the field width
    // but does not cut longer text; the CPF is taken as stored, since Alter shows it only as text.
    void load(const xbase::Table& t)
    {
        auto w = [&](Contador field, int n) { return f(t, field).leftJustified(n, QLatin1Char(' ')); };
        CONTCPF = f(t, Contador::CONTCPF);
        CNPJCPF = w(Contador::CNPJCPF, 14);
        CONTNOM = w(Contador::CONTNOM, 40);
        CONTCRC = w(Contador::CONTCRC, 10);
        NRCRCUF = w(Contador::NRCRCUF, 2);
        // The stored sequence number loses its slashes for the "@R !!/9999/999" picture and is
        // then padded to nine: "PB/2012/001" becomes "PB2012001".
        NSEQCRC = seqCrcShown(f(t, Contador::NSEQCRC)).leftJustified(9, QLatin1Char(' '));
        // The date is read in its dtos form and converted into the buffer that the "@D" field
        // edits.
        DTCRCVA = base::Date::fromDtos(t.date(engine::fieldName(Contador::DTCRCVA)));
        CONTEND = w(Contador::CONTEND, 40);
        CONTNUM = w(Contador::CONTNUM, 8);
        COMPLEM = w(Contador::COMPLEM, 20);
        CONTCEP = w(Contador::CONTCEP, 8);
        CONTBAI = w(Contador::CONTBAI, 20);
        CONTFON = w(Contador::CONTFON, 13);
        CONTFAX = w(Contador::CONTFAX, 13);
        COEMAIL = w(Contador::COEMAIL, 40);
        CODIAUD = w(Contador::CODIAUD, 10);
        NOMEAUD = w(Contador::NOMEAUD, 40);
        // The municipality code lives in the municipality pick, which ibgeField edits together
        // with the name shown beside it.
        mun.VCODIBGE = w(Contador::CODIBGE, 7);
    }

    // Every field but CONTVER, as the record takes them; the CPF too when `withCpf`.
    engine::ContadorValues values(bool withCpf) const
    {
        // The validity date is not among these values; Insert and Alter pass DTCRCVA to the engine
        // beside them. Text fields are trimmed, so the padding added by load never reaches the
        // record.
        engine::ContadorValues v;
        auto s = [&](Contador field, const QString& text) { v.emplace_back(field, text.trimmed()); };
        if (withCpf)
            s(Contador::CONTCPF, CONTCPF);
        s(Contador::CNPJCPF, CNPJCPF);
        s(Contador::CONTNOM, CONTNOM);
        s(Contador::CONTCRC, CONTCRC);
        s(Contador::NRCRCUF, NRCRCUF);
        // NSEQCRC is converted instead of trimmed: nine typed characters become the slashed form
        // kept in the record.
        v.emplace_back(Contador::NSEQCRC, seqCrcStored(NSEQCRC));
        s(Contador::CONTEND, CONTEND);
        s(Contador::CONTNUM, CONTNUM);
        s(Contador::COMPLEM, COMPLEM);
        s(Contador::CONTCEP, CONTCEP);
        s(Contador::CONTBAI, CONTBAI);
        s(Contador::CONTFON, CONTFON);
        s(Contador::CONTFAX, CONTFAX);
        s(Contador::CODIBGE, mun.VCODIBGE);
        s(Contador::COEMAIL, COEMAIL);
        s(Contador::CODIAUD, CODIAUD);
        s(Contador::NOMEAUD, NOMEAUD);
        return v;
    }
};

// The Insert or Alter dialog over `form`. The CPF is a field on Insert (`cpfRule` its
// check) and text on Alter. `ok` runs on "&Ok": true closes the dialog.
int formDialog(const QString& title, Form& form, xbase::Table& munTable, const std::function<bool()>& cpfRule,
               const std::function<bool(kit::Dialog&)>& ok)
{
    // Controls are placed on rows 30 pixels apart from y = 15; cap draws a label, and field binds
    // a Get named after its field, which is how the ok handlers find a control with findAs.
    kit::Dialog dlg(title, 640, 430);
    int y = 15;
    const int step = 30;
    auto cap = [&](int col, const QString& text, int w) { dlg.say(y, col, text, w, 18); };
    auto field = [&](int col, QString& var, const QString& picture, int w, Contador name) -> kit::Get& {
        kit::Get& g = dlg.get(y, col, kit::bind(var), picture, w, 20);
        g.setName(nameOf(name));
        return g;
    };

    dlg.group(5, 5, 630, 275);
    // 1: CPF, CNPJ
    cap(15, QStringLiteral("CPF"), 40);
    // With a rule, the CPF is an editable field validated by cpfRule; without one it is read-only
    // text, so Alter cannot change the key.
    if (cpfRule) {
        field(60, form.CONTCPF, QStringLiteral("@R 999.999.999-99"), 120, Contador::CONTCPF).valid = cpfRule;
    } else {
        dlg.say(y, 60, form.CONTCPF, 120, 18).setName(nameOf(Contador::CONTCPF));
    }
    cap(200, QStringLiteral("CNPJ"), 40);
    kit::Get& cnpj = field(245, form.CNPJCPF, QStringLiteral("@R 99.999.999/9999-99"), 150, Contador::CNPJCPF);
    // An empty CNPJ is accepted; any other value has to pass core::CNPJ.
    cnpj.valid = [&form] { return form.CNPJCPF.trimmed().isEmpty() || core::CNPJ(form.CNPJCPF); };
    // 2: name
    y += step;
    cap(15, QStringLiteral("Nome"), 40);
    field(60, form.CONTNOM, QStringLiteral("@!"), 320, Contador::CONTNOM);
    // 3: CRC, its state, sequence number, validity
    y += step;
    cap(15, QStringLiteral("CRC"), 40);
    field(60, form.CONTCRC, QStringLiteral("@R !! 999.999/!-9"), 120, Contador::CONTCRC);
    cap(190, QStringLiteral("UF CRC"), 50);
    field(245, form.NRCRCUF, QStringLiteral("!!"), 30, Contador::NRCRCUF);
    cap(285, QStringLiteral("NºSeq.Ex:PB/2012/001"), 130);
    field(420, form.NSEQCRC, QStringLiteral("@R !!/9999/999"), 90, Contador::NSEQCRC);
    cap(515, QStringLiteral("Val.CRC"), 50);
    dlg.get(y, 565, kit::bind(form.DTCRCVA), QStringLiteral("@D"), 65, 20).setName(nameOf(Contador::DTCRCVA));
    // 4: street, number
    y += step;
    cap(15, QStringLiteral("Endereço"), 60);
    field(80, form.CONTEND, QStringLiteral("@!"), 320, Contador::CONTEND);
    cap(410, QStringLiteral("N.º"), 30);
    field(445, form.CONTNUM, QStringLiteral("@!"), 70, Contador::CONTNUM);
    // 5: complement, CEP
    y += step;
    cap(15, QStringLiteral("Complemento"), 80);
    field(100, form.COMPLEM, QStringLiteral("@!"), 170, Contador::COMPLEM);
    cap(285, QStringLiteral("CEP"), 30);
    field(320, form.CONTCEP, QStringLiteral("@R 99999-999"), 80, Contador::CONTCEP);
    // 6: district
    y += step;
    cap(15, QStringLiteral("Bairro"), 60);
    field(80, form.CONTBAI, QStringLiteral("@!"), 170, Contador::CONTBAI);
    // 7: telephone, fax
    y += step;
    cap(15, QStringLiteral("Telefone"), 60);
    field(80, form.CONTFON, QStringLiteral("(99)9999-9999"), 110, Contador::CONTFON);
    cap(205, QStringLiteral("Fax"), 30);
    field(240, form.CONTFAX, QStringLiteral("(99)9999-9999"), 110, Contador::CONTFAX);
    // 8: municipality
    y += step;
    // The municipality pick reads the MUNICIP table, so g_mun has to be set, as CONTADOR1 does,
    // before any form dialog opens.
    form.mun.mun = &munTable;
    ibgeField(dlg, y, 15, form.mun, 300);
    // 9: e-mail
    y += step;
    cap(15, QStringLiteral("E-Mail"), 60);
    field(80, form.COEMAIL, QString(), 320, Contador::COEMAIL);
    // 10, 11: the auditor
    dlg.group(285, 5, 630, 90);
    // The auditor's two lines restart at y = 300, inside the second group's box under the first.
    y = 300;
    cap(15, QStringLiteral("Cod.CVM"), 80);
    field(100, form.CODIAUD, QString(), 100, Contador::CODIAUD);
    y += step;
    cap(15, QStringLiteral("Nome Auditor"), 80);
    field(100, form.NOMEAUD, QStringLiteral("@!"), 320, Contador::NOMEAUD);

    // The dialog closes only when ok returns true; on false it stays open with what was typed.
    dlg.okButton(390, 220, [&] {
        if (ok(dlg))
            dlg.end(kit::IdOk);
    }, 80, 28);
    dlg.cancelButton(390, 330, {}, 80, 28);
    // Insert compares this exit code with kit::IdOk to decide whether to write; Alter ignores it.
    return dlg.exec();
}

// The accountants screen's tables while it is open (the dialogs need MUNICIP).
xbase::Table* g_mun = nullptr;

// Finds a search of the screen's layout by caption; null when none has it, which makes the callers
// do nothing.
const RegisterSearch* searchOf(RegisterScreen& s, const QString& caption)
{
    for (const auto& x : s.layout().searches)
        if (x.caption == caption)
            return &x;
    return nullptr;
}

} // namespace

// Example: "PB2012001" gives "PB/2012/001"; a short "PB2012" is padded to nine and gives "PB/2012/
// ". Characters past the ninth are dropped, since mid(6, 3) stops there.
QString seqCrcStored(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return {};
    const QString t = typed.leftJustified(9, QLatin1Char(' '));
    return t.mid(0, 2) + QLatin1Char('/') + t.mid(2, 4) + QLatin1Char('/') + t.mid(6, 3);
}

// Only text whose third character is a slash is converted. Index 7 is removed before index 2 so
// the first removal does not shift the second: "PB/2012/001" becomes "PB/2012001", then
// "PB2012001". Anything else, blank included, comes back unchanged.
QString seqCrcShown(const QString& stored)
{
    if (stored.size() >= 3 && stored[2] == QLatin1Char('/')) {
        QString s = stored;
        if (s.size() >= 8)
            s.remove(7, 1);
        s.remove(2, 1);
        return s;
    }
    return stored;
}

bool CHECKCON(xbase::Table& cont, const QString& VCONTCPF)
{
    // The caller's order is saved and restored around the CPF seek so the browse keeps its order;
    // the record pointer stays where the seek left it.
    const int keep = cont.order();
    cont.setOrder(kCpfTag);
    const QString want = rightTrimmed(VCONTCPF);
    // The CPF counts as taken only when the seek succeeds and the found record's CPF equals the
    // typed CPF without its trailing spaces; the key is sought in Windows-1252 encoding.
    const bool exists = cont.seek(base::toCp1252(want)) && cpf(cont) == want;
    cont.setOrder(keep);
    if (exists) {
        kit::MsgInfo(kCodeExists, kInfo);
        return false;
    }
    return true;
}

void CONSUCON1INC(RegisterScreen& s)
{
    xbase::Table& cont = s.table();
    // Record to return to if the dialog is cancelled; 0 when the table is at end of file, which
    // sends the cancel path to the top instead.
    const uint32_t NREC = cont.eof() ? 0 : cont.recNo();
    Form form;
    // Runs as the CPF field's validation: an empty CPF fails without a message, and a CPF already
    // in the register fails with CHECKCON's message.
    auto cpfRule = [&] { return !form.CONTCPF.trimmed().isEmpty() && CHECKCON(cont, form.CONTCPF); };
    const int r = formDialog(QStringLiteral("Cadastro de Contador - Incluir"),
                             form, *g_mun, cpfRule, [&](kit::Dialog& dlg) {
                                 // OK refuses an empty CPF on its own, puts the focus back on the
                                 // CPF field and keeps the dialog open.
                                 if (form.CONTCPF.trimmed().isEmpty()) {
                                     if (auto* g = dlg.findAs<kit::Get>(nameOf(Contador::CONTCPF)))
                                         dlg.setFocus(*g);
                                     return false;
                                 }
                                 return true;
                             });
    if (r == kit::IdOk) {
        core::ScreenNotices notices;
        // The record is added with every field, the CPF included, and the validity date beside
        // them; a tone sounds only when the engine reports Done.
        if (engine::addContador(cont, form.values(true), form.DTCRCVA, notices) == engine::RecordWrite::Done)
            kit::toneOk();
    } else if (NREC) {
        cont.goTo(NREC);
    } else {
        cont.goTop();
    }
    // Runs after either path so the browse shows the table as it now stands.
    s.refreshList();
}

void CONSUCON1ALT(RegisterScreen& s)
{
    xbase::Table& cont = s.table();
    if (cont.eof())
        return;
    // The record number, an image of the record and its CPF are taken before the dialog so
    // checkAlter can tell at OK time whether the record was dropped or changed meanwhile.
    const uint32_t NREC = cont.recNo();
    std::string image = recordImage(cont);
    const QString code = cpf(cont);
    Form form;
    form.load(cont);
    formDialog(QStringLiteral("Cadastro de Contador - Alterar"), form, *g_mun, {}, [&](kit::Dialog& dlg) {
        // Dropped closes the dialog without writing; Changed reloads the buffers, the municipality
        // name and every field, then keeps the dialog open for the user to confirm again; Write
        // falls through to the store.
        switch (checkAlter(cont, NREC, image, code)) {
        case AlterCheck::Dropped:
            return true;
        case AlterCheck::Changed:
            // Another station changed it since the dialog opened: show its values.
            form.load(cont);
            form.mun.VMUNICIP = municipName(*g_mun, form.mun.VCODIBGE);
            for (const auto& c : dlg.controls())
                if (auto* g = dynamic_cast<kit::Get*>(c.get()))
                    g->load();
            dlg.refresh();
            return false;
        case AlterCheck::Write:
            break;
        }
        // CONTVER and the CPF are left out of the values written; the record lock is released only
        // after saveRecord.
        engine::storeContador(cont, form.values(false), form.DTCRCVA);
        engine::saveRecord(cont);
        cont.unlock();
        return true;
    });
    // Back to the edited record; if it was deleted meanwhile, the browse starts from the top.
    cont.goTo(NREC);
    if (cont.isDeleted())
        cont.goTop();
    s.refreshList();
}

void CONSUCON1VIS(RegisterScreen& s)
{
    // view calls the lambda with the table on the highlighted record; every value is shown as
    // read-only text.
    s.view([](xbase::Table& t) {
        kit::Dialog dlg(QStringLiteral("Cadastro de Contador - Visualizar"), 560, 420);
        int y = 15;
        // Each line puts a bold Arial caption at x 15 and the value at x 130, names the value
        // after its caption and moves down 24 pixels.
        auto line = [&](const QString& caption, const QString& value) {
            kit::Say& c = dlg.say(y, 15, caption, 110, 18);
            c.font = kit::Font{QStringLiteral("Arial"), 0, true};
            dlg.say(y, 130, value, 410, 18).setName(caption);
            y += 24;
        };
        line(QStringLiteral("CPF"), cpf(t));
        line(QStringLiteral("Nome"), nome(t));
        line(QStringLiteral("CRC"), crc(t));
        line(QStringLiteral("CNPJ"), f(t, Contador::CNPJCPF));
        line(QStringLiteral("Endereço"), f(t, Contador::CONTEND));
        line(QStringLiteral("N.º"), f(t, Contador::CONTNUM));
        line(QStringLiteral("Complemento"), f(t, Contador::COMPLEM));
        line(QStringLiteral("CEP"), f(t, Contador::CONTCEP));
        line(QStringLiteral("Bairro"), f(t, Contador::CONTBAI));
        line(QStringLiteral("Telefone"), f(t, Contador::CONTFON));
        line(QStringLiteral("Fax"), f(t, Contador::CONTFAX));
        const QString code = f(t, Contador::CODIBGE);
        // The code is followed by its municipality name, looked up only while CONTADOR1 has
        // MUNICIP open; otherwise the code and a space are shown.
        line(QStringLiteral("Municipio IBGE"), code + QStringLiteral(" ") + (g_mun ? municipName(*g_mun, code) : QString()));
        line(QStringLiteral("E-Mail"), f(t, Contador::COEMAIL));
        line(QStringLiteral("Cod.CVM"), f(t, Contador::CODIAUD));
        line(QStringLiteral("Nome Auditor"), f(t, Contador::NOMEAUD));
        // The exit button is also marked as the dialog's cancel button.
        kit::Button& b = dlg.button(y + 10, 240, QStringLiteral("&Sair"), 80, 28, [&dlg] { dlg.end(kit::IdOk); });
        b.bitmap = QStringLiteral("RES_SAIDA");
        b.cancel = true;
        dlg.exec();
    });
}

void CONSUCON1EXC(RegisterScreen& s, const QString& user)
{
    // The question names the user, and the record's CPF goes to remove as its code.
    s.remove(QStringLiteral("Deseja excluir este registro ? ") + user + QStringLiteral(" "), cpf(s.table()));
}

void CONSUCON1ORD(const QString& caption, RegisterScreen& s) { s.setOrder(caption); }

void PESQCONCOD(RegisterScreen& s)
{
    // Runs the layout's "&Codigo" search; nothing happens when the layout has no search under that
    // caption.
    if (const RegisterSearch* x = searchOf(s, QStringLiteral("&Codigo")))
        s.search(*x);
}

void PESQCONNOM(RegisterScreen& s)
{
    if (const RegisterSearch* x = searchOf(s, QStringLiteral("&Nome")))
        s.search(*x);
}

// Searches by whatever order the screen has in force.
void CONSUCON1PES(RegisterScreen& s) { s.searchByOrder(); }

void CONSUCON1REL(RegisterScreen& s)
{
    xbase::Table& cont = s.table();
    // The report starts from the first record in the order in force; without an installed listing
    // nothing is printed from here.
    s.report([&] {
        cont.goTop();
        if (const auto& hook = listingHook())
            hook(cont);
    });
}

void CONTADOR1()
{
    const QString user = core::App::get().USUARIO;
    // CONTADOR is opened shared, and MUNICIP is tried only when that succeeded; either failure
    // ends with the in-use message and all tables closed.
    core::TablePtr cont = core::USE(core::CONTADOR(), false);
    core::TablePtr mun = cont ? core::USE(core::MUNICIP(), false) : nullptr;
    if (!cont || !mun) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        cont.reset();
        mun.reset();
        core::CLOSEALL();
        return;
    }
    RegisterLayout lay;
    lay.title = kTitle;
    lay.width = 600;
    lay.height = 400;
    // Each column pairs a header and width with the reader that fills it from the current record.
    lay.columns = {{QStringLiteral("CPF"), 80, cpf}, {QStringLiteral("Nome"), 310, nome}, {QStringLiteral("CRC"), 50, crc}};
    // Opens in CPF order, and the selector says so.
    lay.orders = {{QStringLiteral("CPF"), kCpfTag}, {QStringLiteral("Nome"), kNameTag}};
    lay.startOrder = 0;
    lay.searchForm = RegisterLayout::SearchForm::B;
    // The third value, 1 or 0, matches the position of the name or CPF order in lay.orders; the
    // typed text becomes a key through nameKey or rightTrimmed.
    lay.searches = {
        {QStringLiteral("&Nome"), QStringLiteral("Pesquisar Nome"), 1, QStringLiteral("Digite o Nome"), nameKey,
         QStringLiteral("Nome não Localizado !!!"), false},
        {QStringLiteral("&Codigo"), QStringLiteral("Pesquisar Código"), 0, QStringLiteral("Digite o CPF"), rightTrimmed,
         QStringLiteral("Codigo não Localizado !!!"), false},
    };
    lay.reportCaption = QStringLiteral("Relá&torios");
    lay.reportTooltip = QStringLiteral("Relátorios");
    lay.exitCaption = QStringLiteral("Sai&r");
    lay.onInsert = CONSUCON1INC;
    lay.onAlter = CONSUCON1ALT;
    lay.onView = CONSUCON1VIS;
    lay.onDelete = [user](RegisterScreen& s) { CONSUCON1EXC(s, user); };
    lay.onOrder = [](RegisterScreen& s, const QString& caption) { CONSUCON1ORD(caption, s); };
    lay.onReport = CONSUCON1REL;
    // g_mun is published for the form dialogs only while the screen runs; the inner block destroys
    // the screen before g_mun is cleared and the tables are released.
    g_mun = mun.get();
    {
        RegisterScreen screen(*cont, std::move(lay));
        screen.exec();
    }
    g_mun = nullptr;
    cont.reset();
    mun.reset();
    core::CLOSEALL();
}

bool CHECKCO2(SignatoryCpf& s)
{
    // An empty CPF is refused without a message; spaces alone do not count as a CPF.
    if (rightTrimmed(s.VCPFSOCI).trimmed().isEmpty())
        return false;
    xbase::Table& cont = *s.cont;
    // Unlike CHECKCON, the CPF order stays in force after the check.
    cont.setOrder(kCpfTag);
    const QString want = rightTrimmed(s.VCPFSOCI);
    // Same exact match as CHECKCON: the seek must succeed and the stored CPF must equal the typed
    // one.
    if (cont.seek(base::toCp1252(want)) && cpf(cont) == want) {
        kit::MsgInfo(kCodeExists, kInfo);
        return false;
    }
    // An accepted CPF redisplays the caller's field and its dialog when the caller handed a field
    // in.
    if (s.OCPFSOCI) {
        s.OCPFSOCI->load();
        s.OCPFSOCI->dialog().refresh();
    }
    return true;
}

// ---- the accountant lookup ----

void PSQCONT1ORD(const QString& caption, ContadorLookup& lk) { lookupOrder(caption, {lk.cont, lk.rows, lk.list, lk.box}); }

// Searches the lookup by CPF: order index 0 on the CPF tag, no text filled in, and trailing spaces
// dropped from the key.
void PSQ2CONCOD(ContadorLookup& lk)
{
    lookupSearch({lk.cont, lk.rows, lk.list, lk.box}, 0, kCpfTag, QStringLiteral("Digite o CPF"), {}, rightTrimmed,
                 QStringLiteral("Codigo não Localizado !!!"));
}

// Searches by name: order index 1 on the name tag, with the key trimmed and upper-cased.
void PSQ2CONNOM(ContadorLookup& lk)
{
    lookupSearch({lk.cont, lk.rows, lk.list, lk.box}, 1, kNameTag, QStringLiteral("Digite o Nome"), {}, nameKey,
                 QStringLiteral("Nome não Localizado !!!"));
}

bool PESQCON(ContadorPick& p)
{
    xbase::Table& cont = *p.cont;
    // The list always opens in CPF order from the first accountant.
    cont.setOrder(kCpfTag);
    cont.goTop();
    const std::vector<RegisterColumn> columns = {{QStringLiteral("CPF"), 80, cpf},
                                                 {QStringLiteral("Nome"), 310, nome},
                                                 {QStringLiteral("CRC"), 50, crc}};
    const std::vector<RegisterOrder> orders = {{QStringLiteral("CPF"), kCpfTag}, {QStringLiteral("Nome"), kNameTag}};
    // rows reads the table through the columns and orders; reload fills it before the browse shows
    // it.
    RegisterRows rows(cont, columns, orders);
    rows.reload();
    kit::Dialog dlg(kTitle, 600, 340);
    kit::Browse& list = dlg.browse(10, 10, 450, 320, rows);
    for (const auto& c : columns)
        list.addColumn(c.header, c.width);
    bool picked = false;
    // Enter or a double click marks the row picked and closes the dialog; leaving any other way
    // keeps picked false.
    list.onActivate = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    kit::Combo& box = dlg.orderSelector(10, 470, 120, 22, list);
    // lk bundles the table, rows, list and selector that the order and search functions all work
    // on.
    ContadorLookup lk{cont, rows, list, box};
    list.onOrder = [&](int i) { PSQCONT1ORD(rows.orders().value(i), lk); };
    dlg.button(50, 470, QStringLiteral("&CPF"), 120, 26, [&] { PSQ2CONCOD(lk); }).bitmap = QStringLiteral("RES_LUPA");
    dlg.button(80, 470, QStringLiteral("&Nome"), 120, 26, [&] { PSQ2CONNOM(lk); }).bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bs = dlg.button(300, 470, QStringLiteral("&Sair"), 120, 26, [&] { dlg.end(kit::IdCancel); });
    bs.bitmap = QStringLiteral("RES_SAIDA");
    bs.cancel = true;
    dlg.exec();
    // The CPF is read from the record the table stands on after the dialog; at end of file nothing
    // is handed back even when a row was picked.
    if (picked && !cont.eof()) {
        p.VCONTCPF = cpf(cont);
        if (p.OCONTCPF) {
            p.OCONTCPF->load();
            p.OCONTCPF->dialog().refresh();
            core::XSETFOCUS(*p.OCONTCPF);
        }
    }
    return picked;
}

// Installs the printer used by CONSUCON1REL, replacing any earlier one.
void setContadorListing(ContadorListing fn) { listingHook() = std::move(fn); }
const ContadorListing& contadorListing() { return listingHook(); }

} // namespace pemk::registers
