#include "core/opening.h"

#include "base/paths.h"
#include "base/settings.h"
#include "base/text.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/enginescreen.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/menu.h"
#include "core/netcheck.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QUrl>

namespace pemk::core {

namespace {

const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
const QString kInfo = QStringLiteral("Informação");
const QString kBlankNumber = QStringLiteral("Numero está em branco, selecione uma empresa para acessar !!!");
const QString kNoRegime = QStringLiteral("É necessario preenchar o regime da empresa no cadastro do sistema!");

// A run of the company that was interrupted is put back before its tables are checked.
// False when it could not be (told once, naming the file that stopped it): the company is
// not opened, and the next opening tries again.
bool putBackInterrupted()
{
    ScreenNotices notices;
    return engine::putBackInterrupted(App::get().session(), notices);
}

TablePtr openRegister()
{
    TablePtr emp = USE(SEMPRE09(), false);
    if (!emp)
        kit::MsgInfo(kInUse, kInfo);
    return emp;
}

// A number that may become part of the company folder's name.
bool usableNumber(const QString& n)
{
    return n.size() == 2 && base::isDigits(n);
}

// The company's tax regime code from the register's record of the number ("" when
// there is none).
QString regimeOf(xbase::Table& emp, const QString& number)
{
    emp.setOrder(1);
    return emp.seek(number.toStdString()) ? fieldText(emp, engine::fieldName(engine::Company::PLANECF)) : QString();
}

// Takes the tax regime code into VPLANECF; an empty one gets its alert.
void takeRegime(const QString& regime)
{
    App& a = App::get();
    a.VPLANECF = regime;
    if (a.VPLANECF.trimmed().isEmpty())
        kit::MsgAlert(kNoRegime, kInfo);
}

// Reopens the register and reads the company's tax regime code into VPLANECF. False
// when the register could not be opened (message shown, tables closed).
bool readRegime(const QString& number)
{
    CLOSEALL();
    TablePtr emp = openRegister();
    if (!emp) {
        CLOSEALL();
        return false;
    }
    takeRegime(regimeOf(*emp, number));
    return true;
}

// The leaving rule of the company-number field: the validator for a typed number,
// the lookup for an empty one. The field is always accepted.
bool leaveNumber(CompanyPick& pick)
{
    auto& h = companyLookupHooks();
    if (!pick.number.trimmed().isEmpty()) {
        if (h.check)
            h.check(pick);
    } else if (h.lookup) {
        h.lookup(pick, true);
    }
    return true;
}

void openLookup(CompanyPick& pick)
{
    if (companyLookupHooks().lookup)
        companyLookupHooks().lookup(pick, true);
}

struct CompanyFields {
    kit::Get& number;
    kit::Say& name;
};

// The company-number field with its lookup button inside it and the company-name
// label, as both company dialogs show them.
CompanyFields companyFields(kit::Dialog& dlg, CompanyPick& pick, kit::Rect field, kit::Rect button, kit::Rect label)
{
    kit::Get& number = dlg.get(field.row, field.col, kit::bind(pick.number, 2), QStringLiteral("99"), field.width,
                               field.height);
    number.setName(QStringLiteral("Empresa"));
    number.valid = [&pick] { return leaveNumber(pick); };
    kit::Button& lupa = dlg.button(button.row, button.col, QStringLiteral("..."), button.width, button.height,
                                   [&pick] { openLookup(pick); });
    lupa.bitmap = QStringLiteral("RES_lupa2");
    lupa.setName(QStringLiteral("Pesquisar"));
    lupa.cancel = true;
    lupa.tabStop = false;  // it sits inside the number field
    kit::Say& name = dlg.say(label.row, label.col, QString(), label.width, label.height);
    name.setName(QStringLiteral("Razão Social"));
    name.source = [&pick] { return pick.name; };
    return {number, name};
}

} // namespace

CompanyLookupHooks& companyLookupHooks()
{
    static CompanyLookupHooks hooks;
    return hooks;
}

std::function<void()>& runMainWindow()
{
    static std::function<void()> fn = [] { MENU1(); };
    return fn;
}

std::function<void(const QString&)>& retitleMainWindow()
{
    static std::function<void(const QString&)> fn = [](const QString& t) { setMainWindowTitle(t); };
    return fn;
}

QString openingTitle()
{
    const App& a = App::get();
    return a.SIS + QStringLiteral(" - Corvalentia Informatica - Versão:") + a.TVER;
}

std::function<bool()>& socketsLayerStarts()
{
    static std::function<bool()> fn = [] {
        QUdpSocket probe;
        return probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    };
    return fn;
}

QString TCPIP()
{
    if (!socketsLayerStarts()()) {
        kit::MsgInfo(QStringLiteral("Erro na Autenticação de TCP/IP"), kInfo);
        return QStringLiteral("#Error");
    }
    QString ip;
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& addr : info.addresses()) {
        if (addr.protocol() == QAbstractSocket::IPv4Protocol) {
            ip = addr.toString();
            break;
        }
    }
    return ip.leftJustified(15, QLatin1Char(' '));
}

void ENTRADA(xbase::Table& emp, const QString& number, bool& hasPassword)
{
    if (!hasPassword)
        return;
    for (;;) {
        QString typed(10, QLatin1Char(' '));
        kit::Dialog dlg(QStringLiteral("Empresa com Senha na Abertura"), 300, 160);
        dlg.group(10, 10, 280, 90);
        dlg.say(30, 30, QStringLiteral("Digite a Senha"), 120, 20);
        kit::Get& field = dlg.password(55, 30, kit::bind(typed, 10), QStringLiteral("@!"), 130, 22);
        field.setName(QStringLiteral("Senha"));
        field.password = true;
        dlg.button(115, 40, QStringLiteral(" &Ok "), 80, 28, [&] {
            hasPassword = true;
            dlg.end(kit::IdOk);
        });
        dlg.button(115, 170, QStringLiteral(" &Sair "), 80, 28, [&] {
            hasPassword = false;
            dlg.end(kit::IdCancel);
        });
        dlg.exec();
        if (!hasPassword)
            throw ProgramExit{0};
        // Esc counts as " &Ok ": the text in the field is compared.
        emp.setOrder(1);
        if (emp.seek(number.toStdString()) && verifyCompanyPassword(emp, field.buffer()))
            return;
        kit::toneOk();
        kit::MsgInfo(QStringLiteral("Senha digitada não confere !!! "), QStringLiteral("informação"));
    }
}

void ENTRADA()
{
    App& a = App::get();
    if (!a.TEMSENHA)
        return;
    TablePtr emp = USE(SEMPRE09(), false);
    if (!emp) {
        kit::MsgInfo(kInUse, kInfo);
        throw ProgramExit{0};
    }
    ENTRADA(*emp, a.VNUMREMP, a.TEMSENHA);
}

void ABERTURA1()
{
    App& a = App::get();
    a.SIS = QStringLiteral("Pemk - Sistema Contabil");
    a.TSIS = a.SIS;
    a.USUARIO = QStringLiteral("Operador");
    a.TEMSENHA = false;
    a.VPLANECF.clear();
    a.VNUMREMP = QStringLiteral("  ");
    a.VRASOEMP = QStringLiteral(" ");
    a.SRASOEMP = netHooks().setting ? netHooks().setting(QString::fromLatin1(base::keys::OfficeName)) : QString();
    a.NPAG = 0;
    a.VPERIODO.clear();
    a.VDATAPER = QDate::currentDate();

    CRIADBFE();
    // An index rebuild that failed has said so: the opening ends (and with it the program).
    if (!CRIACDX()) {
        CLOSEALL();
        return;
    }
    CLOSEALL();

    TablePtr emp = openRegister();
    if (!emp)
        return;

    CompanyPick pick;
    pick.emp = emp.get();
    bool sound = false, noUpdate = false;

    const kit::Font tahoma{QStringLiteral("Tahoma"), 14, true};
    const kit::Font courier{QStringLiteral("Courier New"), 0, true};
    kit::Dialog dlg(openingTitle(), 560, 440);
    dlg.background = QColor(255, 255, 255);
    dlg.picture(10, 10, 540, 200, QStringLiteral("ABERTURA1"));
    dlg.group(220, 10, 540, 70, QStringLiteral("Informe Nº da Empresa:")).font = tahoma;
    auto [number, name] = companyFields(dlg, pick, {248, 25, 40, 24}, {248, 68, 26, 24}, {248, 105, 430, 24});
    number.font = courier;
    name.fore = QColor(0, 0, 0);
    name.back = QColor(255, 255, 255);
    name.font = courier;
    pick.numberField = &number;
    pick.nameLabel = &name;
    dlg.check(300, 25, QStringLiteral("Som de Abertura"), sound, 200, 22).font = tahoma;
    dlg.check(300, 250, QStringLiteral("Não Verificar Atualização"), noUpdate, 250, 22).font = tahoma;
    dlg.okButton(390, 250, {}, 70, 30).font = tahoma;

    // The maker's social-network page, as a link to the desktop's browser, shown only
    // when it is configured and its host resolves.
    const QString social = netHooks().setting
        ? netHooks().setting(QString::fromLatin1(base::keys::WebSocialUrl)).trimmed() : QString();
    const QUrl socialUrl(social);
    kit::Button& web = dlg.button(340, 25, social, 500, 22, [socialUrl] {
        if (netHooks().openUrl)
            netHooks().openUrl(socialUrl);
    });
    web.setName(QStringLiteral("web"));
    web.styled = false;
    web.setVisible(false);
    dlg.onInit = [&web, socialUrl] {
        const bool show = socialUrl.isValid() && !socialUrl.host().isEmpty() && ISCONNECTED(socialUrl.host());
        web.setVisible(show);
    };

    if (dlg.exec() != kit::IdOk) {
        CLOSEALL();
        return;
    }
    if (pick.number.trimmed().isEmpty() || !usableNumber(pick.number)) {
        kit::MsgInfo(kBlankNumber, kInfo);
        CLOSEALL();
        return;
    }
    a.VNUMREMP = pick.number;
    a.VRASOEMP = pick.name;
    a.TEMSENHA = pick.hasPassword;

    ENTRADA(*emp, a.VNUMREMP, a.TEMSENHA);

    a.TEMP = QStringLiteral("EMP") + a.VNUMREMP;
    bool ready = putBackInterrupted();
    if (ready) {
        CRIADBFF();
        ready = CRIACDXEMP();
    }
    if (!ready) {
        CLOSEALL();
        return;
    }
    readCompanyMask();

    emp.reset();
    if (!readRegime(a.VNUMREMP))
        return;
    CLOSEALL();

    // The menu item and the bar button "Mudar Empresa de Trabalho".
    registerEntryRoutine(QStringLiteral("ABERTURA2"), [] { ABERTURA2(); });
    if (runMainWindow())
        runMainWindow()();
    CLOSEALL();
}

void selectCompany(const QString& number)
{
    App& a = App::get();
    a.VNUMREMP = number;
    a.TEMP = QStringLiteral("EMP") + number;
    a.VRASOEMP = QStringLiteral(" ");
    a.TEMSENHA = false;
    readCompanyMask();
    // Read through in record order: nothing is built or repaired on the way.
    const std::string path = tablePath(SEMPRE09());
    try {
        if (!xbase::Table::exists(path))
            return;
        auto r = xbase::Table::open(path, xbase::OpenMode::Shared);
        if (!r)
            return;
        xbase::Table& emp = *r.table;
        using engine::Company;
        // Named through the register's field list; an older register may lack a field.
        const char* const numberField = engine::fieldName(Company::NUMREMP);
        const char* const nameField = engine::fieldName(Company::RASOEMP);
        const char* const ecfField = engine::fieldName(Company::PLANECF);
        if (emp.fieldPos(numberField) == 0 || emp.fieldPos(nameField) == 0)
            return;
        for (emp.goTop(); !emp.eof(); emp.skip()) {
            if (!base::exactEquals(fieldText(emp, numberField), number))
                continue;
            a.VRASOEMP = fieldText(emp, nameField);
            a.TEMSENHA = companyHasPassword(emp);
            if (emp.fieldPos(ecfField) != 0)
                a.VPLANECF = fieldText(emp, ecfField);
            return;
        }
    } catch (const xbase::XbaseError&) {
    }
}

void ABERTURA2()
{
    App& a = App::get();
    a.TEMSENHA = false;
    CLOSEALL();
    TablePtr emp = openRegister();
    if (!emp)
        return;

    CompanyPick pick;
    pick.emp = emp.get();

    // Laid out on the double scale of the original pixel grid so that the controls
    // fill the 600 x 400 dialog.
    kit::Dialog dlg(openingTitle(), 600, 400);
    dlg.bitmap = QStringLiteral("RES_Abertura");
    dlg.group(340, 10, 580, 50,
              QStringLiteral("Digite o Nº da Empresa") + QString(36, QLatin1Char(' ')) +
                  QStringLiteral("Nº Ip da Maquina:") + TCPIP());
    auto [number, name] = companyFields(dlg, pick, {364, 20, 30, 20}, {366, 52, 20, 18}, {364, 90, 360, 20});
    pick.numberField = &number;
    pick.nameLabel = &name;
    dlg.okButton(352, 544, {}, 40, 32);

    if (dlg.exec() != kit::IdOk) {
        CLOSEALL();
        return;
    }
    if (pick.number.trimmed().isEmpty() || !usableNumber(pick.number)) {
        kit::MsgInfo(kBlankNumber, kInfo);
        CLOSEALL();
        return;
    }

    ENTRADA(*emp, pick.number, pick.hasPassword);

    // The regime is read while the register is still open, so the new company
    // never goes on with the old company's regime code.
    const QString regime = regimeOf(*emp, pick.number);
    // Kept to stay on the company that was open when the new one's index cannot be made.
    const QString oldNumber = a.VNUMREMP, oldName = a.VRASOEMP, oldFolder = a.TEMP;
    const bool oldPassword = a.TEMSENHA;
    a.VNUMREMP = pick.number;
    a.VRASOEMP = pick.name;
    a.TEMSENHA = pick.hasPassword;
    a.TEMP = QStringLiteral("EMP") + a.VNUMREMP;
    emp.reset();
    bool ready = putBackInterrupted();
    if (ready) {
        CRIADBFF();
        ready = CRIACDXEMP();
    }
    if (!ready) {
        a.VNUMREMP = oldNumber;
        a.VRASOEMP = oldName;
        a.TEMP = oldFolder;
        a.TEMSENHA = oldPassword;
        CLOSEALL();
        return;
    }
    readCompanyMask();
    takeRegime(regime);

    if (retitleMainWindow())
        retitleMainWindow()(a.SIS + QStringLiteral(" - ") + a.VNUMREMP + QLatin1Char(' ') + a.VRASOEMP);
    CLOSEALL();
}

} // namespace pemk::core
