// The companies register: the number rule with its reserved record, the Insert dialog's
// field rules and stored forms, Alter (trade name, regime, accountant, password), the
// searches, Delete, View and the signatory dialog.
#include "histor_fixture.h"

#include "base/codepage.h"
#include "base/date.h"
#include "core/password.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/qtbackend.h"
#include "registers/company.h"
#include "reports/complisting.h"
#include "support/listingenv.h"
#include "support/pdfwords.h"
#include "support/scriptlog.h"
#include "support/storedrecords.h"
#include "support/textpage.h"

#include <QDir>
#include <QLineEdit>
#include <algorithm>
#include <map>
#include <tuple>

using namespace pemk;
using namespace pemk::registers;
using pemk::test::HistorRoot;

namespace {

// Before each test: two municipalities, two accountants and an empty companies table, with every
// table closed before the screen runs.
class Company : public HistorRoot {
protected:
    void SetUp() override
    {
        HistorRoot::SetUp();
        addTwoMunicipalities();
        // addTwoMunicipalities can fail with an ASSERT that returns only from itself, so SetUp
        // stops here rather than seed more.
        if (HasFatalFailure())
            return;
        core::TablePtr cont = core::USE(core::CONTADOR(), false);
        ASSERT_TRUE(cont);
        // The record order is CARLOS then BEATRIZ, while the accountant lists on screen come
        // sorted by name.
        for (auto [c, n] : {std::pair{"33333333333", "CARLOS"}, std::pair{"11111111111", "BEATRIZ"}}) {
            ASSERT_TRUE(cont->append());
            core::setFieldText(*cont, "CONTCPF", c);
            core::setFieldText(*cont, "CONTNOM", n);
            cont->commit();
        }
        cont.reset();
        // The register starts without the demonstration company the creator puts in it.
        core::TablePtr emp = core::USE(core::SEMPRE09(), true);
        ASSERT_TRUE(emp);
        emp->zap();
        emp.reset();
        // Every table is closed so the screen opens them itself.
        core::CLOSEALL();
    }
    std::string empPath() const { return core::tablePath(core::SEMPRE09()); }

    // Companies as (number, legal name, further fields).
    void addEmp(const QString& num, const QString& name, const std::map<QString, QString>& more = {})
    {
        core::TablePtr emp = core::USE(core::SEMPRE09(), false);
        ASSERT_TRUE(emp);
        ASSERT_TRUE(emp->append());
        core::setFieldText(*emp, "NUMREMP", num);
        core::setFieldText(*emp, "RASOEMP", name);
        // Only the named fields are set; the rest stay blank.
        for (const auto& [k, v] : more)
            core::setFieldText(*emp, k.toLatin1().constData(), v);
        emp->commit();
    }
    void addNumbered(int n)
    {
        // Numbers are zero-padded to two digits (01, 02, ...) with names EMPRESA 1, EMPRESA 2 and
        // so on.
        for (int i = 1; i <= n; ++i)
            addEmp(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("EMPRESA %1").arg(i));
    }
    // Every live record's fields (trailing blanks removed), in record order.
    std::vector<std::map<std::string, std::string>> records() const { return test::storedRecords(empPath()); }
    std::vector<std::string> numbers() const
    {
        std::vector<std::string> out;
        for (auto& m : records())
            out.push_back(m["NUMREMP"]);
        return out;
    }
    // Zero pending steps means the screen used every scripted step, so a step that never happened
    // fails the test.
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            CONSUEMP1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    static std::vector<QString> msgs(const kit::ScriptBackend& sb) { return test::shownMessages(sb); }
    // The text of each recorded tone, in order, compared as it stands.
    static std::vector<QString> tones(const kit::ScriptBackend& sb)
    {
        std::vector<QString> out;
        for (const auto& r : sb.records())
            if (r.kind == "tone")
                out.push_back(r.text);
        return out;
    }
};

TEST_F(Company, InsertProposesTheNextNumberAndStoresEveryFieldInItsForm)
{
    // Seven companies, 01 to 07, so the next free number is 08.
    addNumbered(7);
    kit::ScriptBackend sb;
    // The first dialog is the browse box, ordered by number.
    sb.call([](kit::Dialog& d) {
          EXPECT_EQ(d.title(), "Caixa de Empresas");
          EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Nº Empresa");
      })
        .pick(3)
        .press("&Incluir")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Empresas - Incluir");
            EXPECT_EQ(d.findAs<kit::Combo>("Uf")->currentText(), "PB");
            EXPECT_EQ(d.findAs<kit::Combo>("Regime")->items(), insertRegimes());
            EXPECT_EQ(d.findAs<kit::Combo>("Contador")->items(), (QStringList{"", "BEATRIZ", "CARLOS"}));
        })
        .type("Número", "")
        .expectValue("Número", "08")
        .call([this](kit::Dialog& d) {
            // reserved at once, and the number field is closed
            EXPECT_EQ(numbers().back(), "08");
            EXPECT_FALSE(d.find("Número")->isEnabled());
        })
        .type("Razão", "comercio silva ltda")
        .expectValue("Fantasia", "COMERCIO SILVA LTDA")
        .type("Fantasia", "silva")
        .type("Endereço", "rua a")
        .type("N.º", "12")
        .type("Bairro", "centro")
        .type("Complemento", "loja 1")
        .type("Cep", "58000123")
        .type("Telefone", "8332221234")
        .type("Fax", "")
        .type("Cidade", "sao paulo")
        .choose("Uf", "SP")
        .expectValue("Municipio IBGE", "3550308")
        .expectValue("NomeIbge", "SAO PAULO")
        .type("Cnpj N°", "11222333000181")
        .type("Inscrição Estadual", "16012345")
        .type("Inscrição Municipal", "m1")
        .type("Cae", "4711302")
        .type("Nº Jucep", "2520000001")
        .type("Data Jucep", "01022003")
        .choose("Perfil de Apresentação", "B - Perfil B")
        .choose("Indicador Tipo Atividade", "1 - Outros")
        .type("E-Mail", "contato@silva.com.br")
        .choose("Contador", "CARLOS")
        .choose("Regime", "02 - Lucro Real")
        .press("&Socio")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Sócio / Signatario"); })
        .type("Nome", "jose silva")
        .type("CPF", "")
        .expectFocus("CPF")  // cannot be left empty
        .type("CPF", "11111111111")
        .expectMessage("Informação", kCodeExists)
        .expectFocus("CPF")
        .type("CPF", "22222222222")
        .type("Codigo do Assinante", "205")
        .type("Qualificação do Assinante", "socio administrador")
        .type("E-Mail Signatário", "jose@silva.com.br")
        .type("Telefone Signatário", "83999990000")
        .press("&Ok")
        .press("&Ok")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "01"); })
        .press("Sai&r");
    run(sb);
    // The only message is the refusal of the signatory CPF 11111111111, the CPF given to an
    // accountant in SetUp.
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: " + kCodeExists}));
    EXPECT_EQ(tones(sb), (std::vector<QString>{"1000/1 2000/1"}));
    auto all = records();
    // Eight records: the seven seeded plus the reserved 08, filled in rather than added again.
    ASSERT_EQ(all.size(), 8u);
    auto m = all.back();
    // The stored forms are: names and addresses in capitals; Fantasia following Razão until typed;
    // the phone as (83)3222-1234; the date with slashes; the accountant as CARLOS's CPF; the
    // regime as its two-digit number; the company e-mail as typed but the signatory's in capitals;
    // and no password.
    const std::map<std::string, std::string> want = {
        {"NUMREMP", "08"}, {"RASOEMP", "COMERCIO SILVA LTDA"}, {"FANTASI", "SILVA"}, {"END1EMP", "RUA A"},
        {"NUMEROS", "12"}, {"BAI1EMP", "CENTRO"}, {"COMPLEM", "LOJA 1"}, {"CEP1EMP", "58000123"},
        {"FON1EMP", "(83)3222-1234"}, {"FAX1EMP", ""}, {"MUN1EMP", "SAO PAULO"}, {"SIU1EMP", "SP"},
        {"CODIBGE", "3550308"}, {"CGC1EMP", "11222333000181"}, {"INE1EMP", "16012345"}, {"INSCMUN", "M1"},
        {"CAE_EMP", "4711302"}, {"NRJUCEP", "2520000001"}, {"DTJUCEP", "01/02/2003"}, {"INDPERF", "B"},
        {"CODIATI", "1"}, {"CORREIO", "contato@silva.com.br"}, {"CONTCPF", "33333333333"}, {"PLANECF", "02"},
        {"SENHAEM", ""}, {"SENHAHS", ""}, {"NOMESOC", "JOSE SILVA"}, {"CPFSOCI", "22222222222"},
        {"CODISOC", "205"}, {"QUALISC", "SOCIO ADMINISTRADOR"}, {"EMAILSI", "JOSE@SILVA.COM.BR"},
        {"TELEFSI", "83999990000"}};
    for (const auto& [k, v] : want)
        EXPECT_EQ(m[k], v) << k;
}

TEST_F(Company, CancelledInsertDeletesItsReservationOnly)
{
    // Cancel deletes the reserved 08. Typed 3 and "5 " are taken as 03 and 05 and refused as
    // existing, 00 is refused as a bad number, and 9 becomes 09.
    addNumbered(7);
    kit::ScriptBackend sb;
    sb.pick(2)
        .press("&Incluir")
        .type("Número", "")
        .expectValue("Número", "08")
        .press("&Cancela")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "03"); })
        .press("&Incluir")
        .type("Número", "3")
        .expectMessage("Informação", kCodeExists)
        .expectFocus("Número")
        .type("Número", "00")
        .expectMessage("Informação", kBadCompanyNumber)
        .press("&Cancela")
        .press("&Incluir")
        .type("Número", "5 ")
        .expectMessage("Informação", kCodeExists)
        .type("Número", "9")
        .expectValue("Número", "09")
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(tones(sb), (std::vector<QString>{"2000/1 1000/1", "1000/1 2000/1"}));
    // 08 is gone and 09 is saved; nothing is renumbered.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "09"}));
}

TEST_F(Company, NumberRuleOnEmptyAndFullRegisters)
{
    kit::ScriptBackend sb;
    // An empty register proposes 01.
    sb.press("&Incluir").type("Número", "").expectValue("Número", "01").press("&Ok").press("Sai&r");
    run(sb);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"01"}));

    // With 99 present nothing is proposed, though 02 to 98 are free: the proposal follows the
    // highest number and does not fill gaps.
    addEmp("99", "ULTIMA");
    kit::ScriptBackend sb2;
    sb2.press("&Incluir")
        .type("Número", "")
        .expectMessage("Informação", kNoFreeCompanyNumber)
        .expectFocus("Número")
        .type("Número", "50")
        .press("&Ok")
        .press("Sai&r");
    run(sb2);
    // Record order, so 50 comes after 99.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"01", "99", "50"}));
}

TEST_F(Company, StateListFillsOrClearsTheIbgeCode)
{
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("Número", "")
        .type("Cidade", "joao pessoa")
        .focus("Uf")
        .key("Enter")  // PB stays: the pair is registered
        .expectValue("Municipio IBGE", "2507507")
        .expectValue("NomeIbge", "JOAO PESSOA")
        .expectFocus("Municipio IBGE")
        .choose("Uf", "SP")  // no such pair
        .expectValue("Municipio IBGE", "")
        .expectValue("NomeIbge", "")
        .press("&Ok")
        // leaving the emptied code field opens the municipality lookup
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Cadastro de Municipios do IBGE"); })
        .press("&Sair")
        .press("Sai&r");
    run(sb);
    // The record is saved though its IBGE code stays empty after the lookup is left. The defaults
    // are no accountant, profile A, activity 0 and regime 01.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["CODIBGE"], "");
    EXPECT_EQ(records()[0]["CONTCPF"], "");  // no accountant chosen
    EXPECT_EQ(records()[0]["INDPERF"], "A");
    EXPECT_EQ(records()[0]["CODIATI"], "0");
    EXPECT_EQ(records()[0]["PLANECF"], "01");
}

TEST_F(Company, MunicipalityNameBesideTheCodeIsCutToThirtyCharacters)
{
    const QString longName = "SAO JOSE DOS CAMPOS DO NORTE DE MINAS"; // 37 characters
    {
        core::TablePtr mun = core::USE(core::MUNICIP(), false);
        ASSERT_TRUE(mun && mun->append());
        core::setFieldText(*mun, "CODIBGE", "3100104");
        core::setFieldText(*mun, "MUNICIP", longName);
        core::setFieldText(*mun, "ESTA_DO", "MG");
        mun->commit();
    }
    core::CLOSEALL();
    addEmp("01", "PRIMEIRA", {{"CODIBGE", "3100104"}});
    kit::ScriptBackend sb;
    // In Alter and in Insert, the name beside the code is its first 30 characters; typing another
    // code and back refreshes it.
    sb.pick(0)
        .press("&Alterar")
        .expectValue("NomeIbge", longName.left(30))
        .type("Municipio IBGE", "2507507")
        .expectValue("NomeIbge", "JOAO PESSOA")
        .type("Municipio IBGE", "3100104")
        .expectValue("NomeIbge", longName.left(30))
        .press("&Cancela")
        .press("&Incluir")
        .type("Número", "")
        .type("Municipio IBGE", "3100104")
        .expectValue("NomeIbge", longName.left(30))
        .press("&Cancela")
        .press("Sai&r");
    run(sb);
}

TEST_F(Company, AlterLoadsTheRecordAndWritesItBack)
{
    addEmp("01", "PRIMEIRA");
    // Company 02 carries BEATRIZ's CPF, regime 02, state SP with its IBGE code, profile C,
    // activity 1 and a signatory CPF.
    addEmp("02", "SEGUNDA LTDA",
           {{"FANTASI", "OUTRO NOME"}, {"PLANECF", "02"}, {"CONTCPF", "11111111111"}, {"SIU1EMP", "SP"},
            {"CODIBGE", "3550308"}, {"INDPERF", "C"}, {"CODIATI", "1"}, {"CPFSOCI", "22222222222"}});
    // Regime 00 is not among those the Alter list offers.
    addEmp("03", "TERCEIRA", {{"PLANECF", "00"}});
    const auto before = records();
    kit::ScriptBackend sb;
    sb.pick(1)
        .press("&Alterar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Empresas - Alterar");
            EXPECT_EQ(d.findAs<kit::Say>("Número")->text(), "02");
            EXPECT_EQ(d.findAs<kit::Combo>("Regime")->currentText(), "02 - Lucro Real");
            EXPECT_EQ(d.findAs<kit::Combo>("Regime")->items(), alterRegimes());
            // In Alter the first item is the record's own accountant, BEATRIZ here, where Insert
            // starts with an empty one; the sorted names follow.
            EXPECT_EQ(d.findAs<kit::Combo>("Contador")->items(), (QStringList{"BEATRIZ", "BEATRIZ", "CARLOS"}));
            EXPECT_EQ(d.findAs<kit::Combo>("Uf")->currentText(), "SP");
            EXPECT_EQ(d.findAs<kit::Say>("NomeIbge")->text(), "SAO PAULO");
            // Profile C is the third option, index 2.
            EXPECT_EQ(d.findAs<kit::Radio>("Perfil de Apresentação")->current(), 2);
            EXPECT_EQ(d.findAs<kit::Radio>("Indicador Tipo Atividade")->current(), 1);
            // The password field starts empty for a company without one.
            EXPECT_EQ(d.findAs<kit::Get>("Senha de Acesso")->buffer().trimmed(), "");
        })
        .type("Razão", "segunda sa")
        .expectValue("Fantasia", "SEGUNDA SA")
        .choose("Contador", "CARLOS")
        .press("&Ok")
        // a regime outside the Alter list is kept
        .pick(2)
        .press("&Alterar")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.findAs<kit::Combo>("Regime")->current(), -1); })
        .press("&Ok")
        .pick(0)
        .press("&Alterar")
        .press("&Cancela")
        .press("Sai&r");
    run(sb);
    EXPECT_TRUE(msgs(sb).empty());
    EXPECT_EQ(tones(sb), (std::vector<QString>{"1000/1 2000/1"}));  // the cancelled Alter only
    auto after = records();
    ASSERT_EQ(after.size(), 3u);
    // Only company 02 changed. Typing Razão replaced the Fantasia OUTRO NOME, CARLOS's CPF
    // replaced BEATRIZ's, and untouched fields kept their values.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1]["RASOEMP"], "SEGUNDA SA");
    EXPECT_EQ(after[1]["FANTASI"], "SEGUNDA SA");
    EXPECT_EQ(after[1]["CONTCPF"], "33333333333");
    EXPECT_EQ(after[1]["PLANECF"], "02");
    EXPECT_EQ(after[1]["SIU1EMP"], "SP");
    EXPECT_EQ(after[1]["CODIBGE"], "3550308");
    EXPECT_EQ(after[1]["INDPERF"], "C");
    EXPECT_EQ(after[1]["CPFSOCI"], "22222222222");
    // The regime outside the list, shown as no selection, is written back unchanged.
    EXPECT_EQ(after[2]["PLANECF"], "00");
}

TEST_F(Company, PasswordsAreStoredAsHashRecordsOnly)
{
    // A clear password in the earlier field, as an older record holds it.
    addEmp("01", "ANTIGA", {{"SENHAEM", "SEGREDO"}});
    kit::ScriptBackend sb;
    // Insert with a password in small letters, and one without.
    sb.press("&Incluir").type("Número", "").type("Senha de Acesso", "abc12").press("&Ok");
    sb.press("&Incluir").type("Número", "").press("&Ok");
    // The clear password of the earlier form becomes its hash record.
    sb.pick(0)
        .press("&Alterar")
        .expectValue("Senha de Acesso", companyPasswordPlaceholder())
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    EXPECT_TRUE(msgs(sb).empty());
    auto all = records();
    ASSERT_EQ(all.size(), 3u);
    // Each record ends with SENHAEM empty and, where there is a password, an argon2id hash in
    // SENHAHS.
    const QString h1 = QString::fromStdString(all[0]["SENHAHS"]);
    EXPECT_EQ(all[0]["SENHAEM"], "");
    EXPECT_TRUE(h1.startsWith("$argon2id$"));
    EXPECT_TRUE(core::verifyCompanyPassword("segredo", h1, {}));
    EXPECT_FALSE(core::verifyCompanyPassword("outra", h1, {}));
    const QString h2 = QString::fromStdString(all[1]["SENHAHS"]);
    EXPECT_EQ(all[1]["SENHAEM"], "");
    // The password typed in small letters verifies in either case.
    EXPECT_TRUE(core::verifyCompanyPassword("ABC12", h2, {}));
    EXPECT_TRUE(core::verifyCompanyPassword("abc12", h2, {}));
    EXPECT_EQ(all[2]["SENHAHS"], "");
    // No hash and no clear password means no password.
    EXPECT_FALSE(core::companyHasPassword(QString(), QString()));
}

// What the password field shows on the screen: stars only for a password that is
// there; saved untouched, what was stored stays.
TEST_F(Company, PasswordFieldShowsStarsOnlyForAStoredPassword)
{
    addEmp("01", "SEM SENHA");
    addEmp("02", "COM SENHA", {{"SENHAHS", core::hashCompanyPassword("VELHA")}});
    addEmp("03", "SENHA ANTIGA", {{"SENHAEM", "SEGREDO"}});
    // The hash is kept to show that an untouched save leaves it byte for byte.
    const QString hash = QString::fromStdString(records()[1]["SENHAHS"]);
    // The field as the Qt back-end draws it.
    auto shown = [](const QString& want, const char* what) {
        return [want, what](kit::Dialog& d) {
            // With the dialog laid out through the Qt back-end, the Get's widget is a QLineEdit
            // whose displayText is what is drawn.
            kit::DialogLayout laid(d);
            auto* le = qobject_cast<QLineEdit*>(d.findAs<kit::Get>("Senha de Acesso")->widget);
            ASSERT_TRUE(le) << what;
            EXPECT_EQ(le->displayText(), want) << what;
        };
    };
    // Ten stars, whatever the stored password's length.
    const QString stars(10, QLatin1Char('*'));
    kit::ScriptBackend sb;
    sb.press("&Incluir").call(shown("", "a new company")).type("Número", "").press("&Ok");
    sb.pick(0).press("&Alterar").call(shown("", "no password")).press("&Ok");
    sb.pick(1).press("&Alterar").call(shown(stars, "a hash record")).press("&Ok");
    sb.pick(2).press("&Alterar").call(shown(stars, "a clear password of the earlier form")).press("&Ok");
    sb.press("Sai&r");
    run(sb);
    EXPECT_TRUE(msgs(sb).empty());
    auto all = records();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]["SENHAHS"], "");
    EXPECT_EQ(all[0]["SENHAEM"], "");
    // Saved untouched, the hash is the same, and the third record's clear password became a hash
    // of SEGREDO.
    EXPECT_EQ(QString::fromStdString(all[1]["SENHAHS"]), hash);
    EXPECT_TRUE(core::verifyCompanyPassword("SEGREDO", QString::fromStdString(all[2]["SENHAHS"]), {}));
    EXPECT_EQ(all[3]["SENHAHS"], "");
    EXPECT_EQ(all[3]["SENHAEM"], "");
}

TEST_F(Company, ChangingOrRemovingAPasswordAsksForTheCurrentOne)
{
    addEmp("01", "COM SENHA", {{"SENHAHS", core::hashCompanyPassword("VELHA")}});
    const QString old = QString::fromStdString(records()[0]["SENHAHS"]);
    kit::ScriptBackend sb;
    sb.press("&Alterar")
        .type("Senha de Acesso", "nova")
        .press("&Ok")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), kPasswordTitle); })
        .type("Senha", "errada")
        .press("&Ok")
        .expectMessage("Atenção", kPasswordWrong)
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Cadastro de Empresas - Alterar"); })
        .press("&Ok")
        .press("&Cancela")  // the current-password box cancelled: nothing written
        .press("&Ok")
        .type("Senha", "velha")
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    const QString h = QString::fromStdString(records()[0]["SENHAHS"]);
    // The current password typed as velha was accepted for VELHA, and the new hash verifies NOVA.
    EXPECT_NE(h, old);
    EXPECT_TRUE(core::verifyCompanyPassword("NOVA", h, {}));

    // Removing: the field emptied, the current password given.
    kit::ScriptBackend sb2;
    // Emptying the field also asks for the current password, now nova.
    sb2.press("&Alterar")
        .type("Senha de Acesso", "")
        .press("&Ok")
        .type("Senha", "nova")
        .press("&Ok")
        .press("Sai&r");
    run(sb2);
    // Both password fields end empty.
    EXPECT_EQ(records()[0]["SENHAHS"], "");
    EXPECT_EQ(records()[0]["SENHAEM"], "");
}

TEST_F(Company, AlterShowsAChangeMadeElsewhereAndARefusedLockDropsTheEdits)
{
    addEmp("01", "PRIMEIRA", {{"PLANECF", "01"}});
    addEmp("02", "SEGUNDA");
    // A second shared handle plays the other station and is driven from inside the scripted steps.
    auto other = xbase::Table::open(empPath(), xbase::OpenMode::Shared);
    ASSERT_TRUE(other.table);
    kit::ScriptBackend sb;
    sb.press("&Alterar")
        .type("Fantasia", "MINHA")
        .call([&](kit::Dialog&) {
            // another station changes the regime meanwhile
            other.table->goTo(1);
            // Locked, changed and unlocked while the Alter dialog is still open. On Ok the record
            // is reloaded, so the typed Fantasia is lost and must be typed again.
            ASSERT_TRUE(other.table->lockRecord());
            core::setFieldText(*other.table, "PLANECF", "03");
            other.table->commit();
            other.table->unlock();
        })
        .press("&Ok")
        .expectMessage("Atenção", changedElsewhere("01"))
        .expectValue("Regime", "03 - Simples")
        .expectValue("Fantasia", "")
        .type("Fantasia", "MINHA")
        .press("&Ok")
        // the other station holds the second company: the edits are dropped
        .call([&](kit::Dialog&) {
            // This lock is held to the end of the test, so the Alter of company 02 is refused and
            // its edits dropped.
            other.table->goTo(2);
            ASSERT_TRUE(other.table->lockRecord());
        })
        .pick(1)
        .press("&Alterar")
        .type("Fantasia", "OUTRA")
        .press("&Ok")
        .expectMessage("Atenção", "Registro em Uso Na Rede")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Caixa de Empresas"); })
        .press("Sai&r");
    run(sb);
    ASSERT_EQ(records().size(), 2u);
    // The first company has both its own edit and the other station's regime; the second is
    // untouched.
    EXPECT_EQ(records()[0]["FANTASI"], "MINHA");
    EXPECT_EQ(records()[0]["PLANECF"], "03");
    EXPECT_EQ(records()[1]["FANTASI"], "");
}

TEST_F(Company, SearchesSeekTheTypedKeyAndFailToTheFirstRecord)
{
    // The companies are added out of name order, so number order and name order differ.
    addEmp("03", "CARAMBOLA");
    addEmp("05", "BANANA");
    addEmp("50", "ABACAXI");
    // A search for 5 does not match 05. A miss puts the cursor on the first record of the order in
    // force: 03 by number, ABACAXI (50) by name. The name search with a leading blank and small
    // letters still reaches BANANA.
    kit::ScriptBackend sb;
    sb.press("&Pesquisar").answer("05")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "05"); })
        .press("&Pesquisar").answer("5")
        .expectMessage("Informação", "O Nº da Empresa não foi encontrado !!!")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "03"); })
        .order("Nome")
        .press("&Pesquisar").answer(" ban")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "05"); })
        .press("&Pesquisar").answer("zz")
        .expectMessage("Informação", "Nome não Localizado !!!")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "50"); })
        .press("Sai&r");
    run(sb);
    QStringList prompts;
    for (const auto& m : sb.messages())
        if (m.kind == "input")
            prompts << m.title + ": " + m.text;
    // Each search prompts for the key of the order in force: the number twice, then the name
    // twice.
    EXPECT_EQ(prompts, (QStringList{"Procura: Digite o Nº da Empresa", "Procura: Digite o Nº da Empresa",
                                    "Procura: Digite o Nome", "Procura: Digite o Nome"}));
}

TEST_F(Company, DeleteAsksThePlainQuestionAndARefusedLockGoesToTheFirstRecord)
{
    addNumbered(3);
    kit::ScriptBackend sb;
    // The first answer, no, keeps 02; the second, yes, deletes it, and the cursor goes to 01.
    sb.pick(1).press("&Excluir").answerNo().pick(1).press("&Excluir").answerYes()
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "01"); })
        .press("Sai&r");
    run(sb);
    ASSERT_GE(sb.messages().size(), 2u);
    EXPECT_EQ(sb.messages()[0].title, "Confirmação");
    EXPECT_EQ(sb.messages()[0].text, "Deseja excluir este registro ?");
    EXPECT_EQ(numbers(), (std::vector<std::string>{"01", "03"}));

    // Another station holds the record.
    auto other = xbase::Table::open(empPath(), xbase::OpenMode::Shared);
    ASSERT_TRUE(other.table);
    // Record 3 is company 03: the deleted 02 still holds record 2, so the second live row is
    // record 3.
    other.table->goTo(3);
    ASSERT_TRUE(other.table->lockRecord());
    kit::ScriptBackend sb2;
    sb2.pick(1).press("&Excluir").answerYes()
        .expectMessage("Atenção", "Registro em Uso Na Rede")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "01"); })
        .press("Sai&r");
    run(sb2);
    // The delete is refused with the lock message, the cursor goes back to 01 and no record is
    // deleted.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"01", "03"}));
}

TEST_F(Company, ViewShowsTextsAndTheSignatory)
{
    // The record holds a hash, a long qualification and no profile or activity, which show as A
    // and 0.
    addEmp("04", "VISTA LTDA",
           {{"CONTCPF", "33333333333"}, {"CODIBGE", "2507507"}, {"CGC1EMP", "11222333000181"},
            {"CEP1EMP", "58000123"}, {"SENHAHS", "$argon2id$x"}, {"NOMESOC", "JOSE"},
            {"QUALISC", "ADMINISTRADOR E SOCIO MAJORITARIO DA EMPRESA"}});
    kit::ScriptBackend sb;
    sb.press("&Visualizar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Empresas - Visualizar");
            EXPECT_EQ(d.findAs<kit::Say>("Número")->text(), "04");
            // The IBGE field shows the municipality's name, not its code.
            EXPECT_EQ(d.findAs<kit::Say>("Municipio IBGE")->text(), "JOAO PESSOA");
            EXPECT_EQ(d.findAs<kit::Say>("Cnpj N°")->text(), "11222333000181");
            EXPECT_EQ(d.findAs<kit::Say>("Cep")->text(), "58000123");
            EXPECT_EQ(d.findAs<kit::Say>("Perfil de Apresentação")->text(), "A - Perfil A");
            EXPECT_EQ(d.findAs<kit::Say>("Indicador Tipo Atividade")->text(),
                      "0 - Industrial ou equiparado a industrial");
            EXPECT_EQ(d.findAs<kit::Say>("Contador")->text(), "CARLOS");
            // No label may show any part of the stored hash.
            for (const auto& c : d.controls()) {
                if (auto* s = dynamic_cast<kit::Say*>(c.get())) {
                    EXPECT_FALSE(s->text().contains("argon")) << s->text().toStdString();
                }
            }
        })
        .press("&Socio")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Sócio / Signatario");
            EXPECT_EQ(d.findAs<kit::Say>("Nome")->text(), "JOSE");
            // The qualification is cut to 30 characters.
            EXPECT_EQ(d.findAs<kit::Say>("Qualificação do Assinante")->text(), "ADMINISTRADOR E SOCIO MAJORITA");
        })
        .press("&Sair")
        .press("&Sair")
        .press("Sai&r");
    run(sb);
    EXPECT_TRUE(msgs(sb).empty());
}

TEST_F(Company, ExclusiveOpenElsewhereKeepsTheScreenShut)
{
    // Another process holds the register exclusively before the screen starts. No steps are
    // scripted, so the screen must end after its one message.
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(empPath()), "exclusive"});
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: " + kInUseExclusive}));
    EXPECT_EQ(locker.release(), 0);
}

// ---- the listing ----

class CompanyListingTest : public Company, protected test::ListingEnv {
protected:
    // The listing fixture builds on the register fixture. The office name and the system name set
    // here appear in the page header.
    void SetUp() override
    {
        Company::SetUp();
        startListing();
        auto& app = core::App::get();
        app.SRASOEMP = "ESCRITORIO MODELO";
        app.VRASOEMP = "OUTRA EMPRESA";
        app.TSIS = "PEMK";
        reports::installCompanyListing();
    }
    void TearDown() override
    {
        // The listing hook is cleared before the listing environment ends, the reverse of SetUp.
        setCompanyListing({});
        endListing();
        Company::TearDown();
    }
    // Runs the listing from the screen; the text road's bytes.
    QByteArray print(const QString& printer, const QString& order = "Nº Empresa")
    {
        // The printer is chosen in the print dialog. For Matricial, the spooled bytes are taken
        // while its window is open, then it is left with Exit; other printers return no bytes.
        printers.answer(printer);
        kit::ScopedPrinterSystem ps(printers);
        QByteArray bytes;
        kit::ScriptBackend sb;
        sb.order(order).press("Relá&torios");
        if (printer == "Matricial")
            sb.call([&](kit::Dialog&) { bytes = spooled(); }).press("Exit");
        sb.call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Caixa de Empresas"); }).press("Sai&r");
        run(sb);
        return bytes;
    }
};

using test::TextPage;

TEST_F(CompanyListingTest, TextRoadSevenLinesPerCompanyInTheOrderInForce)
{
    addEmp("02", "ALFA LTDA", {{"END1EMP", "RUA B"}, {"BAI1EMP", "CENTRO"}, {"CEP1EMP", "58000123"},
                               {"MUN1EMP", "JOAO PESSOA"}, {"SIU1EMP", "PB"}, {"CGC1EMP", "11222333000181"},
                               {"INE1EMP", "160123456"}, {"CAE_EMP", "4711302"}});
    addEmp("01", "ÁGUIA SA");
    const QByteArray bytes = print("Matricial", "Nome");
    // 130-character rule lines close the header and each company.
    const std::string dashes(130, '-');
    const std::string today = base::Date::today().dtoc().toStdString();
    // Row 1 is the office name after one blank, set between printer control bytes.
    std::string want = "\x12\r\n ESCRITORIO MODELO\x0F";
    TextPage p;
    p.at(2, 55, "Data:" + today);
    p.at(3, 2, "PEMK");
    p.at(4, 2, "Cadastro de Empresas");
    p.at(5, 1, dashes);
    // name order: "ALFA" before "ÁGUIA" (the index compares the stored bytes)
    p.at(6, 1, "Numero:02 Razao:ALFA LTDA");
    p.at(7, 1, "Endereco:RUA B");
    p.at(8, 1, "Bairro:CENTRO");
    // The stored 58000123 prints as 58000-123. For the empty company below, the Cep and CNPJ masks
    // keep their punctuation around blanks.
    p.at(8, 50, "Cep:58000-123");
    p.at(9, 1, "Cidade:JOAO PESSOA");
    p.at(9, 50, "Uf:PB");
    p.at(10, 1, "Cnpj Nr:11.222.333/0001-81");
    p.at(10, 50, "I.Estadual:160123456");
    p.at(11, 1, "Cae:4711302");
    p.at(12, 1, dashes);
    // Text-road bytes are in code page 850.
    p.at(13, 1, "Numero:01 Razao:" + base::toCp850("ÁGUIA SA"));
    p.at(14, 1, "Endereco:");
    p.at(15, 1, "Bairro:");
    p.at(15, 50, "Cep:     -   ");
    p.at(16, 1, "Cidade:");
    p.at(16, 50, "Uf:");
    p.at(17, 1, "Cnpj Nr:  .   .   /    -  ");
    p.at(17, 50, "I.Estadual:");
    p.at(18, 1, "Cae:");
    p.at(19, 1, dashes);
    // row 1 follows the office name on the same line
    want += std::string(55 - 1 - 17, ' ') + "Pagina:   1";
    // Row 1 pads with 37 blanks (55 less the blank and the 17 characters of ESCRITORIO MODELO).
    // Rows from 2 on each follow a CR LF, and the page ends with a form feed.
    for (size_t r = 2; r < p.rows.size(); ++r)
        want += "\r\n" + p.rows[r];
    want += "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
}

TEST_F(CompanyListingTest, TextRoadStartsANewPageBeforeACompanyBeyondLine60)
{
    addNumbered(9);
    const std::string all = print("Matricial").toStdString();
    // Two form feeds, one ending each page.
    ASSERT_EQ(std::count(all.begin(), all.end(), '\x0C'), 2);
    const std::string first = all.substr(0, all.find('\x0C') + 1);
    const std::string second = all.substr(all.find('\x0C') + 1);
    // companies start on rows 6, 13, ..., 55 (eight of them); the ninth would start on 62
    EXPECT_NE(first.find("Numero:08 Razao:EMPRESA 8"), std::string::npos);
    EXPECT_EQ(first.find("Numero:09"), std::string::npos);
    EXPECT_NE(second.find("Pagina:   2"), std::string::npos);
    EXPECT_NE(second.find("\r\n Numero:09 Razao:EMPRESA 9\r\n"), std::string::npos);
}

TEST_F(CompanyListingTest, GraphicRoadRowsAndFonts)
{
    addEmp("01", "ALFA", {{"CEP1EMP", "58000123"}, {"SIU1EMP", "PB"}});
    // Laser takes the graphic road, which is recorded as a preview.
    print("Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Cadastro de Empresas");
    ASSERT_EQ(rec.pages, 1);
    const auto& ops = rec.content.at(0).ops;
    QStringList texts;
    for (const auto& op : ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op))
            texts << t->text;
    const QString today = base::Date::today().dtoc();
    // Sixteen texts: five for the header, the rule, nine body texts and the closing rule.
    ASSERT_EQ(texts.size(), 16);
    // The rule's length depends on font and page, so it is taken from the output and checked
    // below.
    const QString rule = texts[5];
    EXPECT_EQ(texts, (QStringList{"ESCRITORIO MODELO", "Página:   1", "Data:" + today, "PEMK", "Cadastro de Empresas",
                                  rule, "Número:01 Razao:ALFA", "Endereço:", "Bairro:", "Cep:58000-123",
                                  "Cidade:", "Uf:PB", "Cnpj Nr:  .   .   /    -  ", "I.Estadual:", "Cae:", rule}));
    const auto* office = std::get_if<kit::TextOp>(&ops[0]);
    const auto* page = std::get_if<kit::TextOp>(&ops[1]);
    const auto* body = std::get_if<kit::TextOp>(&ops[6]);
    const auto* ruled = std::get_if<kit::TextOp>(&ops[5]);
    ASSERT_TRUE(office && page && body && ruled);
    kit::Printer ref;
    // The rule: underscores across the page that end as far in from its right edge as
    // they start from its left (cut one underscore short of passing that).
    EXPECT_EQ(rule, QString(rule.size(), '_'));
    EXPECT_LE(rule.size(), 140);
    const int margin = ref.colPos(2, ruled->font);
    EXPECT_EQ(ruled->col, margin);
    EXPECT_LE(margin + ref.textWidth(rule, ruled->font), ref.horzRes() - margin);
    if (rule.size() < 140) {
        EXPECT_GT(margin + ref.textWidth(rule + '_', ruled->font), ref.horzRes() - margin);
    }
    EXPECT_EQ(office->font.family, "Britannic Bold");
    EXPECT_EQ(body->font.family, "Times New Roman");
    // The office name's font is two width units wider than the body's.
    EXPECT_EQ(office->font.width, body->font.width + 2);
    EXPECT_EQ(page->align, kit::Align::Right);  // ends at column 55, counted from the printable area's first
    // Right alignment is anchored at column 56's position, which is where column 55 ends.
    EXPECT_EQ(page->col, ref.colPos(56, page->font));
}

// Printed to a PDF, on a printer of 300 or 600 dots per inch or as the PDF file itself,
// the listing reads back field by field, about 82 characters across the page, nothing
// left of the printable area.
TEST_F(CompanyListingTest, GraphicRoadReadsBackAbout82CharactersAcrossOnAnyPrinter)
{
    if (!test::havePdfText())
        GTEST_SKIP() << "pdftotext not installed";
    addEmp("01", "ALFA LTDA", {{"END1EMP", "RUA B"}, {"BAI1EMP", "CENTRO"}, {"CEP1EMP", "58000123"},
                               {"MUN1EMP", "JOAO PESSOA"}, {"SIU1EMP", "PB"}, {"CGC1EMP", "11222333000181"},
                               {"INE1EMP", "160123456"}, {"CAE_EMP", "4711302"}});
    // Two scripted printers of 300 and 600 dpi; the empty name selects printing straight to a PDF
    // file.
    kit::ScriptedPrinterSystem fakes({{"Jato", 300, false, false}, {"Laser", 600, false, true}});
    for (const QString printer : {"Jato", "Laser", ""}) {
        SCOPED_TRACE(printer.isEmpty() ? "PDF file" : printer.toStdString());
        const QString pdf = spool.file("empresas" + printer + ".pdf");
        kit::ScriptBackend sb;
        if (printer.isEmpty()) {
            printers.answerPdf(pdf);
            kit::ScopedPrinterSystem ps(printers);
            sb.press("Relá&torios").press("Sai&r");
            run(sb);
        } else {
            kit::ScopedPrinterSystem ps(fakes);
            sb.press("Relá&torios").printer(printer, pdf).press("Sai&r");
            run(sb);
        }
        const std::vector<test::PdfWord> words = test::pdfWords(pdf);
        ASSERT_FALSE(words.empty());
        const QStringList lines = test::pdfLines(words);
        int at = 0;
        // The lines must appear in this order, each search starting after the previous find.
        for (const QString want : {"Número:01 Razao:ALFA LTDA", "Endereço:RUA B", "Bairro:CENTRO Cep:58000-123",
                                   "Cidade:JOAO PESSOA Uf:PB", "Cnpj Nr:11.222.333/0001-81 I.Estadual:160123456"}) {
            const int found = lines.indexOf(want, at);
            EXPECT_GE(found, at) << want.toStdString() << " in\n" << lines.join('\n').toStdString();
            // A miss gives -1, so max keeps the search from moving back.
            at = std::max(at, found + 1);
        }
        const double page = test::pdfPageWidth(pdf);
        EXPECT_NEAR(page, 595.3, 0.5);  // A4 in points
        for (const test::PdfWord& w : words) {
            if (w.text == "Cep:58000-123") {  // column 50 of about 82 across
                // Measured as a share of the page width, so the check holds at any resolution.
                EXPECT_NEAR(w.xMin / page, 0.69, 0.06) << w.xMin;
            }
        }
        // Nothing left of the printable area, nothing past the sheet's right edge
        // (the rules of underscores included).
        EXPECT_GT(test::pdfLeftmost(words), 3.0);
        EXPECT_EQ(test::pdfPastRightEdge(words, page).join("; ").toStdString(), "");
    }
}

TEST_F(CompanyListingTest, CancelledPrintDialogPrintsNothing)
{
    addNumbered(2);
    // The print dialog answers cancel.
    printers.answerCancel();
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    sb.press("Relá&torios").press("Sai&r");
    run(sb);
    EXPECT_TRUE(kit::recordedPreviews().empty());
    // No preview is recorded and nothing is spooled.
    EXPECT_EQ(spooled(), "no single file");
}

} // namespace
