/*
 * Runs the company register screen over SEMPRE09, with the municipality and accountant tables
 * beside it. CONSUEMP1 opens the three tables, points g_mun and g_cont at the latter two, and
 * hands a layout of handlers to a RegisterScreen. Insert and Alter share one dialog that edits a
 * CompanyForm. loadForm fills that form from the current record, and storeForm writes it back as
 * one list of field values, keeping the password only as a hash. Alter keeps an image of the
 * record taken before the dialog; on Ok it compares that image with what is stored and reloads the
 * dialog when they differ. Insert and Alter dereference g_mun and g_cont, which are set only while
 * CONSUEMP1's screen runs.
 */
#include "registers/company.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "core/enginescreen.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/chartbook.h"
#include "engine/records.h"
#include "engine/registerbook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/contador.h"
#include "xbase/table.h"

#include <stdexcept>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kAttention = QStringLiteral("Atenção");
constexpr int kNumberTag = 1;   // sempre1: NUMREMP
constexpr int kNameTag = 2;     // sempre2: RASOEMP
constexpr int kContCpfTag = 1;  // contador1: CONTCPF
constexpr int kContNameTag = 2; // contador2: CONTNOM

const QStringList kProfiles = {QStringLiteral("A - Perfil A"), QStringLiteral("B - Perfil B"),
                               QStringLiteral("C - Perfil C")};
const QStringList kActivities = {QStringLiteral("0 - Industrial ou equiparado a industrial"),
                                 QStringLiteral("1 - Outros")};

using engine::Company;
using engine::Contador;

// A field of the current record, named by the one field list.
template <class F> QString f(const xbase::Table& t, F field) { return core::fieldText(t, engine::fieldName(field)); }
QString number(const xbase::Table& t) { return f(t, Company::NUMREMP); }
QString legalName(const xbase::Table& t) { return f(t, Company::RASOEMP); }
// Search keys. Names are trimmed and upper-cased. Numbers are cut or padded to the two-character
// NUMREMP width, so "7" becomes "7 " and "123" becomes "12".
QString nameKey(const QString& s) { return s.trimmed().toUpper(); }
QString numberKey(const QString& s) { return s.left(2).leftJustified(2, QLatin1Char(' ')); }

// A function-local static, so a listing set by setCompanyListing outlives any one screen. While it
// is empty, the report runs nothing after going to the top.
CompanyListing& listingHook()
{
    static CompanyListing hook;
    return hook;
}

// The screen's other tables while it is open.
xbase::Table* g_mun = nullptr;
xbase::Table* g_cont = nullptr;

// A field typed through a template that stores its punctuation ("(99)9999-9999",
// "99/99/9999"): empty when no digit was typed.
QString punctuated(const QString& v)
{
    // One digit is enough to keep the value, trimmed. A template nobody typed in, such as "(  )
    // -    ", holds only punctuation and spaces and is stored empty.
    for (QChar c : v)
        if (c.isDigit())
            return v.trimmed();
    return {};
}

// Every accountant's name in name order.
QStringList accountantNames(xbase::Table& cont)
{
    QStringList out;
    // The caller's order is restored afterwards; the record pointer is left at eof by the scan.
    const int keep = cont.order();
    cont.setOrder(kContNameTag);
    for (cont.goTop(); !cont.eof(); cont.skip())
        out << f(cont, Contador::CONTNOM);
    cont.setOrder(keep);
    return out;
}

// The CPF of the first accountant of that name; empty when there is none.
QString accountantCpf(xbase::Table& cont, const QString& name)
{
    const QString want = name.trimmed();
    if (want.isEmpty())
        return {};
    // This leaves cont in name order. The equality test rejects a seek that lands on a different
    // name, such as a longer one that starts the same way.
    cont.setOrder(kContNameTag);
    if (cont.seek(base::toCp1252(want)) && f(cont, Contador::CONTNOM) == want)
        return f(cont, Contador::CONTCPF);
    return {};
}

QString accountantName(xbase::Table& cont, const QString& cpf)
{
    if (cpf.trimmed().isEmpty())
        return {};
    cont.setOrder(kContCpfTag);
    // This leaves cont in CPF order. The match must equal the trimmed CPF exactly, so a seek that
    // stops on a neighbouring CPF gives an empty name.
    if (cont.seek(base::toCp1252(cpf.trimmed())) && f(cont, Contador::CONTCPF) == cpf.trimmed())
        return f(cont, Contador::CONTNOM);
    return {};
}

// The password as the record holds it when the dialog opened.
struct StoredPassword {
    QString hash, clear;
    bool any() const { return core::companyHasPassword(hash, clear); }
};

StoredPassword storedPassword(const xbase::Table& t)
{
    StoredPassword p;
    // A table without SENHAHS (fieldPos 0) leaves the hash empty, so only the clear field of the
    // earlier form counts.
    if (t.fieldPos(engine::fieldName(Company::SENHAHS)))
        p.hash = f(t, Company::SENHAHS).trimmed();
    p.clear = f(t, Company::SENHAEM);
    return p;
}

// The hash record to store for the password field: a new one for typed text, the
// stored one (or that of a clear password of the earlier form) when the placeholder
// was left, empty for an empty field. Throws std::runtime_error when hashing fails.
QString passwordToStore(const QString& typed, const StoredPassword& stored)
{
    // The placeholder is what Alter shows for a stored password, so leaving it unchanged keeps
    // that password. A clear password of the earlier form is hashed now, which lets storeForm
    // blank SENHAEM without losing it.
    if (stored.any() && typed == companyPasswordPlaceholder()) {
        if (!stored.hash.isEmpty())
            return stored.hash;
        return core::hashCompanyPassword(stored.clear);
    }
    // A field whose normalised text is empty stores no hash, which removes the password.
    if (core::normalizeCompanyPassword(typed).isEmpty())
        return {};
    return core::hashCompanyPassword(typed);
}

// Asks for the company's current password in a masked field; true when it matches.
bool confirmCurrentPassword(const StoredPassword& stored)
{
    // Ten spaces bound to a ten-wide masked field. The typed text is checked against both stored
    // forms, the hash and the clear field.
    QString typed(10, QLatin1Char(' '));
    kit::Dialog dlg(kPasswordTitle, 300, 120);
    dlg.say(15, 15, kPasswordPrompt, 270, 18);
    dlg.password(45, 15, kit::bind(typed, 10), QStringLiteral("@!"), 120, 20).setName(QStringLiteral("Senha"));
    dlg.okButton(80, 60, {}, 80, 28);
    dlg.cancelButton(80, 160, {}, 80, 28);
    // Cancel or Esc counts as not confirmed and shows no message.
    if (dlg.exec() != kit::IdOk)
        return false;
    if (core::verifyCompanyPassword(typed, stored.hash, stored.clear))
        return true;
    kit::MsgAlert(kPasswordWrong, kAttention);
    return false;
}

void loadForm(CompanyForm& form, xbase::Table& emp, xbase::Table& cont, xbase::Table& mun)
{
    // Each text field is padded, not cut, to its edit width so the bound gets start at full width;
    // the number is kept as stored.
    auto w = [&](Company field, int n) { return f(emp, field).leftJustified(n, QLatin1Char(' ')); };
    form.NUMREMP = number(emp);
    form.RASOEMP = w(Company::RASOEMP, 50);
    form.FANTASI = w(Company::FANTASI, 50);
    form.END1EMP = w(Company::END1EMP, 40);
    form.NUMEROS = w(Company::NUMEROS, 8);
    form.BAI1EMP = w(Company::BAI1EMP, 40);
    form.COMPLEM = w(Company::COMPLEM, 20);
    form.CEP1EMP = w(Company::CEP1EMP, 8);
    form.FON1EMP = w(Company::FON1EMP, 13);
    form.FAX1EMP = w(Company::FAX1EMP, 13);
    form.MUN1EMP = w(Company::MUN1EMP, 40);
    const QString uf = f(emp, Company::SIU1EMP);
    form.SIU1EMP = companyStates().indexOf(uf);
    form.states = companyStates();
    if (form.SIU1EMP < 0) {
        // A state outside the list stays as stored.
        form.states << uf;
        form.SIU1EMP = int(form.states.size()) - 1;
    }
    form.mun.mun = &mun;
    form.mun.VCODIBGE = w(Company::CODIBGE, 7);
    form.CGC1EMP = w(Company::CGC1EMP, 14);
    form.INE1EMP = w(Company::INE1EMP, 9);
    form.INSCMUN = w(Company::INSCMUN, 20);
    form.CAE_EMP = w(Company::CAE_EMP, 7);
    form.NRJUCEP = w(Company::NRJUCEP, 20);
    form.DTJUCEP = w(Company::DTJUCEP, 10);
    // The letters A, B and C map to 0..2. Any other letter gives indexOf -1, which is raised to 0
    // (A). An empty field is set to A explicitly on the next line.
    form.INDPERF = std::max(0, int(QStringLiteral("ABC").indexOf(f(emp, Company::INDPERF).left(1))));
    if (f(emp, Company::INDPERF).isEmpty())
        form.INDPERF = 0;
    // Only "1" selects "Outros"; any other stored value shows the industrial choice.
    form.CODIATI = f(emp, Company::CODIATI) == QStringLiteral("1") ? 1 : 0;
    form.CORREIO = w(Company::CORREIO, 40);
    // Entry 0 is the current accountant's name, empty when the stored CPF finds none, followed by
    // every name in name order. contador 0 selects entry 0, so an untouched combo stores the same
    // accountant again.
    form.accountants = QStringList{accountantName(cont, f(emp, Company::CONTCPF))} + accountantNames(cont);
    form.contador = 0;
    form.regimes = alterRegimes();
    form.storedRegime = f(emp, Company::PLANECF);
    bool numeric = false;
    const int code = form.storedRegime.toInt(&numeric);
    // A stored PLANECF of 1..3 picks alterRegimes entry code-1, so "02" gives 1, Lucro Real. A
    // code outside that range, or one that is not numeric (for example "00" or blank), gives -1.
    // The combo then shows nothing, and storeForm writes storedRegime back unchanged.
    form.regime = numeric && code >= 1 && code <= int(form.regimes.size()) ? code - 1 : -1;
    form.NOMESOC = w(Company::NOMESOC, 40);
    form.CPFSOCI = w(Company::CPFSOCI, 11);
    form.CODISOC = w(Company::CODISOC, 3);
    form.QUALISC = w(Company::QUALISC, 40);
    form.EMAILSI = w(Company::EMAILSI, 60);
    form.TELEFSI = w(Company::TELEFSI, 11);
}

// Every field of the dialogs into the current record; the number is written by the
// number rule. `hash` is the password's hash record (empty: none).
void storeForm(const CompanyForm& form, xbase::Table& emp, xbase::Table& cont, const QString& hash)
{
    // Values are collected in one list and written by a single engine::storeCompany call. NUMREMP
    // is never among them.
    engine::CompanyValues values;
    auto s = [&](Company field, const QString& v) { values.emplace_back(field, v); };
    s(Company::RASOEMP, form.RASOEMP);
    s(Company::FANTASI, form.FANTASI);
    s(Company::END1EMP, form.END1EMP);
    s(Company::NUMEROS, form.NUMEROS);
    s(Company::BAI1EMP, form.BAI1EMP);
    s(Company::COMPLEM, form.COMPLEM);
    s(Company::CEP1EMP, form.CEP1EMP);
    s(Company::FON1EMP, punctuated(form.FON1EMP));
    s(Company::FAX1EMP, punctuated(form.FAX1EMP));
    s(Company::MUN1EMP, form.MUN1EMP);
    s(Company::SIU1EMP, form.states.value(form.SIU1EMP));
    s(Company::CODIBGE, form.mun.VCODIBGE);
    s(Company::CGC1EMP, form.CGC1EMP);
    s(Company::INE1EMP, form.INE1EMP);
    s(Company::INSCMUN, form.INSCMUN);
    s(Company::CAE_EMP, form.CAE_EMP);
    s(Company::NRJUCEP, form.NRJUCEP);
    s(Company::DTJUCEP, punctuated(form.DTJUCEP));
    // The profile index is clamped to 0..2 so that it always falls inside "ABC".
    s(Company::INDPERF, QString(QLatin1Char("ABC"[std::clamp(form.INDPERF, 0, 2)])));
    s(Company::CODIATI, form.CODIATI == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    s(Company::CORREIO, form.CORREIO);
    // The CPF is looked up by the chosen name. Insert's blank first entry, or a name not found,
    // stores an empty CPF.
    s(Company::CONTCPF, accountantCpf(cont, form.accountants.value(form.contador)));
    // With a valid choice, the regime's first two characters are stored, e.g. "03" for Simples;
    // with -1, the stored text is written back unchanged.
    if (form.regime >= 0 && form.regime < form.regimes.size())
        s(Company::PLANECF, form.regimes[form.regime].left(2));
    else
        s(Company::PLANECF, form.storedRegime);
    // The clear password field is always blanked; only the hash from passwordToStore is kept.
    s(Company::SENHAEM, QString());
    s(Company::SENHAHS, hash);
    s(Company::NOMESOC, form.NOMESOC);
    s(Company::CPFSOCI, form.CPFSOCI);
    s(Company::CODISOC, form.CODISOC);
    s(Company::QUALISC, form.QUALISC);
    s(Company::EMAILSI, form.EMAILSI.toUpper());
    s(Company::TELEFSI, form.TELEFSI);
    engine::storeCompany(emp, values);
}

// The Insert or Alter dialog. `reservation`: the Insert's (its number field is open
// until a number is reserved, `numberRule` checking it); null on Alter, which shows the
// number as text. `ok` runs on "&Ok": true closes.
int companyDialog(const QString& title, CompanyForm& form, xbase::Table& cont, Reservation* reservation,
                  const std::function<bool()>& numberRule, const std::function<bool(kit::Dialog&)>& ok)
{
    // Rows are laid out top to bottom, y advancing by step. Each get and combo is named after its
    // caption so it can be found by name later, as Alter does for the password and for the combos.
    kit::Dialog dlg(title, 660, 510);
    int y = 12;
    const int step = 28;
    auto cap = [&](int col, const QString& text, int w) { dlg.say(y, col, text, w, 18); };
    auto field = [&](int col, QString& var, int width, const QString& picture, int w, const char* name) -> kit::Get& {
        kit::Get& g = dlg.get(y, col, kit::bind(var, width), picture, w, 20);
        g.setName(QString::fromUtf8(name));
        return g;
    };

    // 1: number
    cap(15, QStringLiteral("Número"), 80);
    const bool insert = reservation != nullptr;
    if (insert) {
        kit::Get& n = field(100, form.NUMREMP, 2, QStringLiteral("99"), 30, "Número");
        // Once a number is reserved (ADDSIM), the field no longer takes focus. Leaving it runs
        // numberRule, which on Insert is GERAEMPCOD.
        n.when = [reservation] { return !reservation->ADDSIM; };
        n.valid = numberRule;
        dlg.say(y, 140, QStringLiteral("Tecle Enter para gerar o próximo código"), 300, 18);
    } else {
        dlg.say(y, 100, form.NUMREMP, 30, 18).setName(QStringLiteral("Número"));
    }
    // 2, 3: names
    y += step;
    cap(15, QStringLiteral("Razão"), 80);
    // Leaving Razão copies it into Fantasia, overwriting whatever was typed there.
    field(100, form.RASOEMP, 50, QStringLiteral("@!"), 400, "Razão").valid = [&form] { return REPAPELI(form); };
    y += step;
    cap(15, QStringLiteral("Fantasia"), 80);
    field(100, form.FANTASI, 50, QStringLiteral("@!"), 400, "Fantasia");
    // 4: street, number
    y += step;
    cap(15, QStringLiteral("Endereço"), 80);
    field(100, form.END1EMP, 40, QStringLiteral("@!"), 320, "Endereço");
    cap(440, QStringLiteral("N.º"), 30);
    field(475, form.NUMEROS, 8, QStringLiteral("@!"), 70, "N.º");
    // 5: district, complement
    y += step;
    cap(15, QStringLiteral("Bairro"), 80);
    field(100, form.BAI1EMP, 40, QStringLiteral("@!"), 250, "Bairro");
    cap(365, QStringLiteral("Complemento"), 80);
    field(450, form.COMPLEM, 20, QStringLiteral("@!"), 170, "Complemento");
    // 6: CEP, telephone, fax
    y += step;
    cap(15, QStringLiteral("Cep"), 80);
    field(100, form.CEP1EMP, 8, QStringLiteral("@R 99999-999"), 80, "Cep");
    cap(200, QStringLiteral("Telefone"), 60);
    field(265, form.FON1EMP, 13, QStringLiteral("(99)9999-9999"), 110, "Telefone");
    cap(390, QStringLiteral("Fax"), 30);
    field(425, form.FAX1EMP, 13, QStringLiteral("(99)9999-9999"), 110, "Fax");
    // 7: city
    y += step;
    cap(15, QStringLiteral("Cidade"), 80);
    field(100, form.MUN1EMP, 40, QStringLiteral("@!"), 320, "Cidade");
    // 8: state, IBGE municipality
    y += step;
    cap(15, QStringLiteral("Uf"), 80);
    kit::Combo& uf = dlg.combo(y, 100, form.states, &form.SIU1EMP, 50, 22);
    uf.setName(QStringLiteral("Uf"));
    // The municipality field always works on the screen's own table, replacing the pointer
    // loadForm stored.
    form.mun.mun = g_mun;
    ibgeField(dlg, y, 165, form.mun, 210, 30);
    if (insert) {
        // The city and the state chosen fill the IBGE code and the name beside it.
        auto fill = [&form] {
            form.mun.TMUN1EMP = form.MUN1EMP;
            form.mun.VSIU1EMP = form.states.value(form.SIU1EMP);
            CHECKIBG1(form.mun);
        };
        uf.onChange = [fill, &form](int i) {
            form.SIU1EMP = i;
            fill();
        };
        // Enter or Tab on the state combo also fills the IBGE fields and moves on, so the state
        // already shown is confirmed even without a change. Other keys, and keys on other
        // controls, are passed on by returning false.
        dlg.onKey = [fill, &dlg, &uf](int key, Qt::KeyboardModifiers) {
            if (dlg.focused() != &uf || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab))
                return false;
            fill();
            dlg.moveFocus(+1);
            return true;
        };
    }
    // 9: CNPJ, state registration
    y += step;
    cap(15, QStringLiteral("Cnpj N°"), 80);
    field(100, form.CGC1EMP, 14, QStringLiteral("@R 99.999.999/9999-99"), 150, "Cnpj N°");
    cap(270, QStringLiteral("Inscrição Estadual"), 120);
    field(395, form.INE1EMP, 9, QStringLiteral("@!"), 100, "Inscrição Estadual");
    // 10: municipal registration, activity code
    y += step;
    cap(15, QStringLiteral("Inscrição Municipal"), 120);
    field(140, form.INSCMUN, 20, QStringLiteral("@!"), 170, "Inscrição Municipal");
    cap(330, QStringLiteral("Cae"), 30);
    field(365, form.CAE_EMP, 7, QString(), 70, "Cae");
    // 11: commercial board
    y += step;
    cap(15, QStringLiteral("Nº Jucep"), 80);
    field(100, form.NRJUCEP, 20, QString(), 170, "Nº Jucep");
    cap(290, QStringLiteral("Data Jucep"), 70);
    field(365, form.DTJUCEP, 10, QStringLiteral("99/99/9999"), 90, "Data Jucep");
    // 12: profile, activity indicator
    y += step;
    dlg.group(y, 15, 200, 75, QStringLiteral("Perfil de Apresentação"));
    kit::Radio& perf = dlg.radio(y + 18, 25, kProfiles, form.INDPERF, 180, 54);
    perf.setName(QStringLiteral("Perfil de Apresentação"));
    perf.onChange = [&form](int i) { form.INDPERF = i; };
    dlg.group(y, 230, 400, 75, QStringLiteral("Indicador Tipo Atividade"));
    kit::Radio& ati = dlg.radio(y + 18, 240, kActivities, form.CODIATI, 380, 36);
    ati.setName(QStringLiteral("Indicador Tipo Atividade"));
    ati.onChange = [&form](int i) { form.CODIATI = i; };
    // 13: e-mail
    y += 80;
    cap(15, QStringLiteral("E-Mail"), 80);
    field(100, form.CORREIO, 40, QString(), 320, "E-Mail");
    // 14: accountant, regime
    y += step;
    cap(15, QStringLiteral("Contador"), 80);
    dlg.combo(y, 100, form.accountants, &form.contador, 260, 22).setName(QStringLiteral("Contador"));
    cap(380, QStringLiteral("Regime"), 50);
    dlg.combo(y, 435, form.regimes, &form.regime, 190, 22).setName(QStringLiteral("Regime"));
    // 15: password
    y += step;
    cap(15, QStringLiteral("Senha de Acesso"), 100);
    dlg.password(y, 120, kit::bind(form.SENHAEM, 10), QStringLiteral("@!"), 100, 20)
        .setName(QStringLiteral("Senha de Acesso"));

    y += step + 8;
    // The dialog ends with IdOk only when ok accepts; otherwise it stays open with everything
    // typed so far.
    dlg.okButton(y, 170, [&] {
        if (ok(dlg))
            dlg.end(kit::IdOk);
    }, 80, 28);
    dlg.cancelButton(y, 280, {}, 80, 28);
    // SOCIO edits this same form, so the signatory fields are written with the rest when Ok is
    // accepted.
    kit::Button& socio = dlg.button(y, 390, QStringLiteral("&Socio"), 80, 28, [&form, &cont] { SOCIO(form, cont); });
    socio.setTooltip(QStringLiteral("Sócio/Signatario"));
    return dlg.exec();
}

const RegisterSearch* searchOf(RegisterScreen& s, int order)
{
    // Finds the search whose order equals the screen's current order. It returns null when there
    // is none.
    for (const auto& x : s.layout().searches)
        if (x.order == order)
            return &x;
    return nullptr;
}

} // namespace

CompanyForm::CompanyForm()
{
    // Every text field starts as spaces of its edit width, the same widths loadForm pads to.
    auto b = [](int n) { return QString(n, QLatin1Char(' ')); };
    RASOEMP = b(50), FANTASI = b(50), END1EMP = b(40), NUMEROS = b(8), BAI1EMP = b(40), COMPLEM = b(20);
    CEP1EMP = b(8), FON1EMP = b(13), FAX1EMP = b(13), MUN1EMP = b(40);
    CGC1EMP = b(14), INE1EMP = b(9), INSCMUN = b(20), CAE_EMP = b(7), NRJUCEP = b(20), DTJUCEP = b(10);
    CORREIO = b(40), SENHAEM = b(10);
    NOMESOC = b(40), CPFSOCI = b(11), CODISOC = b(3), QUALISC = b(40), EMAILSI = b(60), TELEFSI = b(11);
    states = companyStates();
    regimes = insertRegimes();
}

const QStringList& companyStates()
{
    // SIU1EMP is an index into this list. The table stores the two-letter text, and loadForm
    // appends a stored state that is not listed here.
    static const QStringList l = {"PB", "PE", "SP", "DF", "RJ", "GO", "RN", "MG", "ES", "PR", "CE", "BA", "SC", "PI",
                                  "AM", "RS", "SE", "AL", "AC", "MA", "MT", "PA", "RO", "RR", "MS", "TO", "EX"};
    return l;
}

const QStringList& insertRegimes()
{
    // Insert offers "00 - Outros" as its third choice. Alter lists "03 - Simples" instead, and
    // loadForm reads a stored code as an index into Alter's list.
    static const QStringList l = {QStringLiteral("01 - Lucro Presumido"), QStringLiteral("02 - Lucro Real"),
                                  QStringLiteral("00 - Outros")};
    return l;
}

const QStringList& alterRegimes()
{
    static const QStringList l = {QStringLiteral("01 - Lucro Presumido"), QStringLiteral("02 - Lucro Real"),
                                  QStringLiteral("03 - Simples")};
    return l;
}

// Ten U+2022 bullets shown in place of a stored password. passwordToStore treats exactly this text
// as "keep the stored password".
QString companyPasswordPlaceholder() { return QString(10, QChar(0x2022)); }

bool REPAPELI(CompanyForm& form)
{
    // Always accepts after copying the legal name into the trade name.
    form.FANTASI = form.RASOEMP;
    return true;
}

bool GERAEMPCOD(xbase::Table& emp, QString& TNUMREMP, Reservation& r)
{
    // Once the reservation holds, leaving the field accepts at once and nothing is reserved again.
    if (r.ADDSIM)
        return true;
    QString c;
    // A blank field takes the next free number from the number tag. A typed one is padded by
    // padCode and must come out as two digits other than "00". The field receives the code only
    // after reserveCode succeeds, so a refused number leaves it as typed.
    if (TNUMREMP.trimmed().isEmpty()) {
        c = nextCode(emp, kNumberTag, engine::fieldName(Company::NUMREMP), 2);
        if (c.isEmpty()) {
            kit::MsgInfo(kNoFreeCompanyNumber, kInfo);
            return false;
        }
    } else {
        c = padCode(TNUMREMP, 2);
        if (c.size() != 2 || !base::isDigits(c) || c == QStringLiteral("00")) {
            kit::MsgInfo(kBadCompanyNumber, kInfo);
            return false;
        }
    }
    if (!reserveCode(emp, kNumberTag, engine::fieldName(Company::NUMREMP), c, r))
        return false;
    TNUMREMP = c;
    return true;
}

bool SOCIO(CompanyForm& form, xbase::Table& cont)
{
    // Edits the signatory fields of the form through bound gets. The dialog's result is not
    // checked, and true is always returned.
    kit::Dialog dlg(QStringLiteral("Sócio / Signatario"), 520, 260);
    int y = 15;
    auto line = [&](const QString& caption, QString& var, int width, const QString& picture, int w) -> kit::Get& {
        dlg.say(y, 15, caption, 150, 18);
        kit::Get& g = dlg.get(y, 170, kit::bind(var, width), picture, w, 20);
        g.setName(caption);
        y += 30;
        return g;
    };
    line(QStringLiteral("Nome"), form.NOMESOC, 40, QStringLiteral("@!"), 320);
    kit::Get& cpf = line(QStringLiteral("CPF"), form.CPFSOCI, 11, QStringLiteral("@R 999.999.999-99"), 120);
    SignatoryCpf check;
    check.cont = &cont;
    check.OCPFSOCI = &cpf;
    // Each time the CPF field is left, the typed value goes through check into CHECKCO2, together
    // with the accountant table and the get itself.
    cpf.valid = [&] {
        check.VCPFSOCI = form.CPFSOCI;
        return CHECKCO2(check);
    };
    line(QStringLiteral("Codigo do Assinante"), form.CODISOC, 3, QStringLiteral("999"), 40);
    line(QStringLiteral("Qualificação do Assinante"), form.QUALISC, 40, QStringLiteral("@!"), 320);
    line(QStringLiteral("E-Mail Signatário"), form.EMAILSI, 60, QStringLiteral("@!"), 320);
    line(QStringLiteral("Telefone Signatário"), form.TELEFSI, 11, QStringLiteral("@!"), 100);
    dlg.okButton(y + 5, 220, {}, 80, 28);
    dlg.exec();
    return true;
}

bool SOCIOV(const xbase::Table& emp)
{
    // A read-only view of the record's signatory fields, with the qualification cut to 30
    // characters.
    kit::Dialog dlg(QStringLiteral("Sócio / Signatario"), 520, 260);
    int y = 15;
    auto line = [&](const QString& caption, const QString& value) {
        kit::Say& c = dlg.say(y, 15, caption, 150, 18);
        c.font = kit::Font{QStringLiteral("Arial"), 0, true};
        dlg.say(y, 170, value, 330, 18).setName(caption);
        y += 28;
    };
    line(QStringLiteral("Nome"), f(emp, Company::NOMESOC));
    line(QStringLiteral("CPF"), f(emp, Company::CPFSOCI));
    line(QStringLiteral("Codigo do Assinante"), f(emp, Company::CODISOC));
    line(QStringLiteral("Qualificação do Assinante"), f(emp, Company::QUALISC).left(30));
    line(QStringLiteral("E-Mail Signatário"), f(emp, Company::EMAILSI));
    line(QStringLiteral("Telefone Signatário"), f(emp, Company::TELEFSI));
    kit::Button& b = dlg.button(y + 5, 220, QStringLiteral("&Sair"), 80, 28, [&dlg] { dlg.end(kit::IdOk); });
    b.bitmap = QStringLiteral("RES_SAIDA");
    b.cancel = true;
    dlg.exec();
    return true;
}

void CAIXAEMP1INC(RegisterScreen& s)
{
    xbase::Table& emp = s.table();
    xbase::Table& cont = *g_cont;
    CompanyForm form;
    // The blank first accountant entry lets a company be saved without an accountant.
    form.accountants = QStringList{QString()} + accountantNames(cont);
    QString hash;
    bool saved = false;
    InsertSpec spec;
    spec.relock = false;  // written under the append's lock
    spec.dialog = [&](Reservation& r) {
        auto rule = [&] { return GERAEMPCOD(emp, form.NUMREMP, r); };
        return companyDialog(QStringLiteral("Cadastro de Empresas - Incluir"), form, cont, &r, rule,
                             [&](kit::Dialog&) {
                                 try {
                                     // The hash is made against an empty StoredPassword, so the
                                     // placeholder cannot mean "keep", and a blank field stores no
                                     // hash. When hashing fails, the dialog stays open.
                                     hash = passwordToStore(form.SENHAEM, {});
                                 } catch (const std::runtime_error&) {
                                     kit::MsgStop(QStringLiteral("Não foi possível gravar a senha. Tente novamente."),
                                                  kAttention);
                                     return false;
                                 }
                                 return true;
                             }) == kit::IdOk;
    };
    spec.store = [&](xbase::Table& t) {
        // The record is selected again after storeForm so that the insert finishes on the record
        // it appended.
        const uint32_t rec = t.recNo();
        storeForm(form, t, cont, hash);
        t.goTo(rec);
        saved = true;
    };
    s.insert(spec);
    // saved is set only when store ran, so a cancelled insert leaves the list where it was.
    if (saved) {
        emp.goTop();
        s.refreshList();
    }
}

void CAIXAEMP1ALT(RegisterScreen& s)
{
    xbase::Table& emp = s.table();
    xbase::Table& cont = *g_cont;
    if (emp.eof())
        return;
    // The record number, a byte image of the record and its number are taken before the dialog, so
    // that checkAlter can compare them with what is stored when Ok is pressed.
    const uint32_t NREC = emp.recNo();
    std::string image = recordImage(emp);
    const QString code = number(emp);
    CompanyForm form;
    loadForm(form, emp, cont, *g_mun);
    emp.goTo(NREC);
    StoredPassword stored = storedPassword(emp);
    // A stored password shows only as the placeholder; without one the field is ten spaces.
    form.SENHAEM = stored.any() ? companyPasswordPlaceholder() : QString(10, QLatin1Char(' '));
    bool confirmed = false;
    companyDialog(QStringLiteral("Cadastro de Empresas - Alterar"), form, cont, nullptr, {}, [&](kit::Dialog& dlg) {
        // Changing or removing a stored password takes the current one.
        if (stored.any() && form.SENHAEM != companyPasswordPlaceholder() && !confirmCurrentPassword(stored)) {
            if (auto* g = dlg.findAs<kit::Get>(QStringLiteral("Senha de Acesso")))
                dlg.setFocus(*g);
            return false;
        }
        QString hash;
        try {
            hash = passwordToStore(form.SENHAEM, stored);
        } catch (const std::runtime_error&) {
            kit::MsgStop(QStringLiteral("Não foi possível gravar a senha. Tente novamente."), kAttention);
            return false;
        }
        // confirmed means Ok got past the password checks; only the Changed branch clears it
        // again.
        confirmed = true;
        switch (checkAlter(emp, NREC, image, code)) {
        // On Dropped the dialog closes without writing anything.
        case AlterCheck::Dropped:
            return true;
        // The stored record no longer matches the image. The form is rebuilt from the stored
        // record, every control reloads, and the dialog stays open for another Ok, discarding what
        // was typed.
        case AlterCheck::Changed: {
            const QStringList states = form.states;
            loadForm(form, emp, cont, *g_mun);
            emp.goTo(NREC);
            stored = storedPassword(emp);
            form.SENHAEM = stored.any() ? companyPasswordPlaceholder() : QString(10, QLatin1Char(' '));
            form.mun.VMUNICIP = municipName(*g_mun, form.mun.VCODIBGE);
            // Gets reload their bound text. Combos receive fresh item lists, since loadForm may
            // append a state and rebuilds the accountant list. Radios pick their index according
            // to their name.
            for (const auto& c : dlg.controls()) {
                if (auto* g = dynamic_cast<kit::Get*>(c.get()))
                    g->load();
                else if (auto* cb = dynamic_cast<kit::Combo*>(c.get())) {
                    if (cb->name() == QStringLiteral("Contador"))
                        cb->setItems(form.accountants, form.contador);
                    else if (cb->name() == QStringLiteral("Regime"))
                        cb->setItems(form.regimes, form.regime);
                    else if (cb->name() == QStringLiteral("Uf"))
                        cb->setItems(form.states, form.SIU1EMP);
                } else if (auto* r = dynamic_cast<kit::Radio*>(c.get())) {
                    r->choose(r->name() == QStringLiteral("Perfil de Apresentação") ? form.INDPERF : form.CODIATI);
                }
            }
            dlg.refresh();
            confirmed = false;
            return false;
        }
        case AlterCheck::Write:
            break;
        }
        // Only on Write is the record stored, saved to the table and unlocked.
        storeForm(form, emp, cont, hash);
        emp.goTo(NREC);
        engine::saveRecord(emp);
        emp.unlock();
        return true;
    });
    if (!confirmed)
        kit::toneOk();  // left with "&Cancela" or Esc
    emp.goTo(NREC);
    // If the record was deleted meanwhile, the list starts from the top instead.
    if (emp.isDeleted())
        emp.goTop();
    s.refreshList();
}

void CAIXAEMP1VIS(RegisterScreen& s)
{
    // A read-only view taken straight from the record. Without g_mun or g_cont, the IBGE name and
    // the accountant stay empty. An empty profile, or any letter other than A to C, shows profile
    // A.
    s.view([](xbase::Table& t) {
        const uint32_t rec = t.recNo();
        const QString ibge = g_mun ? municipName(*g_mun, f(t, Company::CODIBGE)).left(30) : QString();
        const QString contName = g_cont ? accountantName(*g_cont, f(t, Company::CONTCPF)) : QString();
        const int perf = std::max<int>(0, QStringLiteral("ABC").indexOf(f(t, Company::INDPERF).left(1)));
        const QString perfText = f(t, Company::INDPERF).isEmpty() ? kProfiles[0] : kProfiles[perf];
        const QString atiText = f(t, Company::CODIATI) == QStringLiteral("1") ? kActivities[1] : kActivities[0];
        kit::Dialog dlg(QStringLiteral("Cadastro de Empresas - Visualizar"), 600, 560);
        int y = 12;
        auto line = [&](const QString& caption, const QString& value) {
            kit::Say& c = dlg.say(y, 15, caption, 150, 18);
            c.font = kit::Font{QStringLiteral("Arial"), 0, true};
            dlg.say(y, 170, value, 410, 18).setName(caption);
            y += 24;
        };
        line(QStringLiteral("Número"), number(t));
        line(QStringLiteral("Razão"), legalName(t));
        line(QStringLiteral("Fantasia"), f(t, Company::FANTASI));
        line(QStringLiteral("Endereço"), f(t, Company::END1EMP));
        line(QStringLiteral("N.º"), f(t, Company::NUMEROS));
        line(QStringLiteral("Bairro"), f(t, Company::BAI1EMP));
        line(QStringLiteral("Complemento"), f(t, Company::COMPLEM));
        line(QStringLiteral("Cep"), f(t, Company::CEP1EMP));
        line(QStringLiteral("Telefone"), f(t, Company::FON1EMP));
        line(QStringLiteral("Fax"), f(t, Company::FAX1EMP));
        line(QStringLiteral("Cidade"), f(t, Company::MUN1EMP));
        line(QStringLiteral("Uf"), f(t, Company::SIU1EMP));
        line(QStringLiteral("Municipio IBGE"), ibge);
        line(QStringLiteral("Cnpj N°"), f(t, Company::CGC1EMP));
        line(QStringLiteral("Inscrição Estadual"), f(t, Company::INE1EMP));
        line(QStringLiteral("Inscrição Municipal"), f(t, Company::INSCMUN));
        line(QStringLiteral("Cae"), f(t, Company::CAE_EMP));
        line(QStringLiteral("Nº Jucep"), f(t, Company::NRJUCEP));
        line(QStringLiteral("Data Jucep"), f(t, Company::DTJUCEP));
        line(QStringLiteral("Perfil de Apresentação"), perfText);
        line(QStringLiteral("Indicador Tipo Atividade"), atiText);
        line(QStringLiteral("E-Mail"), f(t, Company::CORREIO));
        line(QStringLiteral("Contador"), contName);
        kit::Button& so = dlg.button(y + 8, 200, QStringLiteral("&Socio"), 80, 28, [&t] { SOCIOV(t); });
        so.setTooltip(QStringLiteral("Sócio/Signatario"));
        kit::Button& b = dlg.button(y + 8, 310, QStringLiteral("&Sair"), 80, 28, [&dlg] { dlg.end(kit::IdOk); });
        b.bitmap = QStringLiteral("RES_SAIDA");
        b.cancel = true;
        // The record is selected again before and after exec, so the screen is left on the record
        // that was shown.
        t.goTo(rec);
        dlg.exec();
        t.goTo(rec);
    });
}

void CAIXAEMP1EXC(RegisterScreen& s)
{
    xbase::Table& emp = s.table();
    if (emp.eof())
        return;
    const uint32_t recno = emp.recNo();
    const QString code = number(emp);
    // The confirmation comes before the stored record is checked.
    if (!kit::MsgYesNo(QStringLiteral("Deseja excluir este registro ?"), QStringLiteral("Confirmação")))
        return;
    // Deleted only while it is stored as the list showed it; one changed meanwhile stays in
    // sight, as stored.
    const AlterCheck check = s.checkDelete(recno, code);
    if (check == AlterCheck::Changed)
        return;
    core::ScreenNotices notices;
    // Only Write deletes. Dropped falls through to the refresh, and the tone sounds only when
    // deleteCompany reports Done.
    if (check == AlterCheck::Write && engine::deleteCompany(emp, notices) == engine::RecordWrite::Done)
        kit::toneOk();
    emp.goTop();
    s.refreshList();
}

void CAIXAEMP1ORD(const QString& caption, RegisterScreen& s) { s.setOrder(caption); }

void CAIXAEMP1PES(RegisterScreen& s)
{
    // Goes to the top, then runs the search defined for the current order; with none defined, only
    // the move to the top happens.
    s.table().goTop();
    if (const RegisterSearch* x = searchOf(s, s.order()))
        s.search(*x);
}

void CAIXAEMP1REL(RegisterScreen& s)
{
    xbase::Table& emp = s.table();
    // The report starts from the first record and runs the listing hook, if one is set.
    s.report([&] {
        emp.goTop();
        if (const auto& hook = listingHook())
            hook(emp);
    });
}

void CONSUEMP1()
{
    // Each table opens only after the one before it did. Any failure shows the in-use message,
    // releases whatever was opened and closes all tables.
    core::TablePtr emp = core::USE(core::SEMPRE09(), false);
    core::TablePtr mun = emp ? core::USE(core::MUNICIP(), false) : nullptr;
    core::TablePtr cont = mun ? core::USE(core::CONTADOR(), false) : nullptr;
    if (!emp || !mun || !cont) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        emp.reset();
        mun.reset();
        cont.reset();
        core::CLOSEALL();
        return;
    }
    RegisterLayout lay;
    lay.title = QStringLiteral("Caixa de Empresas");
    lay.width = 560;
    lay.height = 380;
    // The orders use tag 1 for the number and tag 2 for the name. The searches' order values 0 and
    // 1 are positions in lay.orders, which searchOf compares with s.order().
    lay.columns = {{QStringLiteral("Nº Empresa"), 60, number}, {QStringLiteral("Nome"), 320, legalName}};
    lay.orders = {{QStringLiteral("Nº Empresa"), kNumberTag}, {QStringLiteral("Nome"), kNameTag}};
    lay.startOrder = 0;
    lay.searchForm = RegisterLayout::SearchForm::A;
    lay.searches = {
        {{}, {}, 0, QStringLiteral("Digite o Nº da Empresa"), numberKey,
         QStringLiteral("O Nº da Empresa não foi encontrado !!!"), true},
        {{}, {}, 1, QStringLiteral("Digite o Nome"), nameKey, QStringLiteral("Nome não Localizado !!!"), true},
    };
    lay.reportCaption = QStringLiteral("Relá&torios");
    lay.reportTooltip = QStringLiteral("Relátorios do Caixa");
    lay.exitCaption = QStringLiteral("Sai&r");
    lay.onInsert = CAIXAEMP1INC;
    lay.onAlter = CAIXAEMP1ALT;
    lay.onView = CAIXAEMP1VIS;
    lay.onDelete = CAIXAEMP1EXC;
    lay.onSearch = CAIXAEMP1PES;
    lay.onOrder = [](RegisterScreen& s, const QString& caption) { CAIXAEMP1ORD(caption, s); };
    lay.onReport = CAIXAEMP1REL;
    // The globals are set only for the screen's lifetime and are cleared on every exit, an
    // exception included, before the tables are released. They therefore never point at tables
    // this function has closed.
    g_mun = mun.get();
    g_cont = cont.get();
    try {
        RegisterScreen screen(*emp, std::move(lay));
        screen.exec();
    } catch (...) {
        g_mun = g_cont = nullptr;
        throw;
    }
    g_mun = g_cont = nullptr;
    emp.reset();
    mun.reset();
    cont.reset();
    core::CLOSEALL();
}

// Replaces the listing run by the report button. An empty function makes the report do nothing
// after going to the top.
void setCompanyListing(CompanyListing fn) { listingHook() = std::move(fn); }
const CompanyListing& companyListing() { return listingHook(); }

} // namespace pemk::registers
