// The accountants register: Insert with its field rules and stored forms, Alter of one
// accountant, the searches, the signatory CPF check, the listing.
#include "histor_fixture.h"

#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/contador.h"
#include "reports/contlisting.h"
#include "support/scriptlog.h"
#include "support/storedrecords.h"

using namespace pemk;
using namespace pemk::registers;
using pemk::test::HistorRoot;

namespace {

class Contador : public HistorRoot {
protected:
    void SetUp() override
    {
        HistorRoot::SetUp();
        addTwoMunicipalities();
    }
    std::string contPath() const { return core::tablePath(core::CONTADOR()); }

    // Accountants as (CPF, name, CRC), other fields blank but the sequence number.
    void addCont(const std::vector<std::tuple<QString, QString, QString>>& v)
    {
        core::TablePtr cont = core::USE(core::CONTADOR(), false);
        ASSERT_TRUE(cont);
        for (const auto& [c, n, r] : v) {
            ASSERT_TRUE(cont->append());
            core::setFieldText(*cont, "CONTCPF", c);
            core::setFieldText(*cont, "CONTNOM", n);
            core::setFieldText(*cont, "CONTCRC", r);
            core::setFieldText(*cont, "NSEQCRC", "SP/2011/00" + r.right(1));
            cont->commit();
        }
    }
    void addSample()
    {
        addCont({{"33333333333", "CARLOS", "SP1"}, {"11111111111", "BEATRIZ", "SP2"}, {"55555555555", "ANA", "SP3"},
                 {"44444444444", "DANIEL", "SP4"}});
    }
    // Every record's fields "NAME=value" (trailing blanks removed), in record order.
    std::vector<std::map<std::string, std::string>> records() const { return test::storedRecords(contPath()); }
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            CONTADOR1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    static std::vector<QString> msgs(const kit::ScriptBackend& sb) { return test::shownMessages(sb); }
};

TEST_F(Contador, InsertStoresEveryFieldInItsForm)
{
    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) {
          EXPECT_EQ(d.title(), "Cadastro de Contadores");
          EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "CPF");
      })
        .press("&Incluir")
        .type("CPF", "")
        .expectFocus("CPF")
        .type("CPF", "12345678901")
        .type("CNPJ", "11222333000182")
        .expectMessage("Validação", "Cnpj Inválido")
        .expectFocus("CNPJ")
        .type("CNPJ", "11222333000181")
        .type("Nome", "maria contadora")
        .type("CRC", "pb012345o6")
        .type("UF CRC", "pb")
        .type("NºSeq.Ex:PB/2012/001", "PB2012001")
        .type("Val.CRC", "31/12/2027")
        .type("Endereço", "rua das flores")
        .type("N.º", "10a")
        .type("Complemento", "sala 2")
        .type("CEP", "58000123")
        .type("Bairro", "centro")
        .type("Telefone", "8332221234")
        .type("Fax", "")
        .type("Municipio IBGE", "2507507")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.findAs<kit::Say>("NomeIbge")->text(), "JOAO PESSOA"); })
        .type("E-Mail", "maria@exemplo.com.br")
        .type("Cod.CVM", "123")
        .type("Nome Auditor", "auditor x")
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Validação: Cnpj Inválido"}));
    bool tones = false;
    for (const auto& r : sb.records())
        tones = tones || (r.kind == "tone" && r.text == "1000/1 2000/1");
    EXPECT_TRUE(tones);
    ASSERT_EQ(records().size(), 1u);
    auto m = records()[0];
    EXPECT_EQ(m["CONTCPF"], "12345678901");
    EXPECT_EQ(m["CNPJCPF"], "11222333000181");
    EXPECT_EQ(m["CONTNOM"], "MARIA CONTADORA");
    EXPECT_EQ(m["CONTCRC"], "PB012345O6");
    EXPECT_EQ(m["NRCRCUF"], "PB");
    EXPECT_EQ(m["NSEQCRC"], "PB/2012/001");
    EXPECT_EQ(m["DTCRCVA"], "20271231");
    EXPECT_EQ(m["CONTEND"], "RUA DAS FLORES");
    EXPECT_EQ(m["CONTNUM"], "10A");
    EXPECT_EQ(m["COMPLEM"], "SALA 2");
    EXPECT_EQ(m["CONTCEP"], "58000123");
    EXPECT_EQ(m["CONTBAI"], "CENTRO");
    EXPECT_EQ(m["CONTFON"], "(83)3222-1234");
    EXPECT_EQ(m["CODIBGE"], "2507507");
    EXPECT_EQ(m["COEMAIL"], "maria@exemplo.com.br");
    EXPECT_EQ(m["CODIAUD"], "123");
    EXPECT_EQ(m["NOMEAUD"], "AUDITOR X");
    EXPECT_EQ(m["CONTVER"], "");
}

TEST_F(Contador, ExistingCpfKeepsTheFocusAndCancelAddsNothing)
{
    addSample();
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("CPF", "11111111111")
        .expectMessage("Informação", kCodeExists)
        .expectFocus("CPF")
        .type("CPF", "1111111111")  // the beginning of a CPF is another CPF
        .type("CNPJ", "")             // an empty CNPJ passes
        .expectFocus("Nome")
        .press("&Cancela")
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: " + kCodeExists}));
    EXPECT_EQ(records().size(), 4u);
    for (const auto& r : sb.records())
        EXPECT_NE(r.kind, "tone");
}

TEST_F(Contador, AlteringTheThirdInCpfOrderChangesOnlyItAndShowsTheSequenceWithoutSlashes)
{
    addSample();
    const auto before = records();
    kit::ScriptBackend sb;
    sb.pick(2)  // 11111111111, 33333333333, 44444444444
        .press("&Alterar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Contador - Alterar");
            EXPECT_EQ(d.findAs<kit::Say>("CONTCPF")->text(), "44444444444");
            EXPECT_EQ(d.findAs<kit::Get>("NSEQCRC")->value().toString(), "SP2011004");
        })
        .type("Nome", "daniel souza")
        .type("Municipio IBGE", "3550308")
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    EXPECT_TRUE(msgs(sb).empty());
    for (const auto& r : sb.records())
        EXPECT_NE(r.kind, "tone");
    auto after = records();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3]["CONTNOM"], "DANIEL SOUZA");
    EXPECT_EQ(after[3]["CODIBGE"], "3550308");
    EXPECT_EQ(after[3]["NSEQCRC"], "SP/2011/004");
    EXPECT_EQ(after[3]["CONTCPF"], "44444444444");
}

TEST_F(Contador, AlterWhoseLockIsRefusedDropsTheEdits)
{
    addSample();
    const auto before = records();
    // record 2 is BEATRIZ, first in CPF order
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(contPath()), "shared", "record", "2"});
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    sb.pick(0).press("&Alterar").type("Nome", "OUTRO NOME").press("&Ok").press("Sai&r");
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Atenção: Registro em Uso Na Rede"}));
    EXPECT_EQ(records(), before);
    EXPECT_EQ(locker.release(), 0);
}

TEST_F(Contador, AlterShowsAChangeMadeElsewhereInsteadOfOverwritingIt)
{
    addSample();
    kit::ScriptBackend sb;
    sb.pick(0)
        .press("&Alterar")
        .type("Bairro", "centro")
        .call([this](kit::Dialog&) {
            // another station renames BEATRIZ meanwhile
            auto r = xbase::Table::open(contPath(), xbase::OpenMode::Shared);
            ASSERT_TRUE(r.table);
            r.table->goTo(2);
            ASSERT_TRUE(r.table->lockRecord(2));
            r.table->setStr("CONTNOM", "BEATRIZ LIMA");
            r.table->commit();
        })
        .press("&Ok")
        .expectMessage("Atenção", changedElsewhere("11111111111"))
        .expectValue("Nome", "BEATRIZ LIMA")
        .type("Bairro", "centro")
        .press("&Ok")
        .press("Sai&r");
    run(sb);
    auto after = records();
    EXPECT_EQ(after[1]["CONTNOM"], "BEATRIZ LIMA");
    EXPECT_EQ(after[1]["CONTBAI"], "CENTRO");
}

TEST_F(Contador, SearchesLeaveTheListInTheirOrder)
{
    addSample();
    kit::ScriptBackend sb;
    sb.order("Nome")
        .press("&Codigo").answer("55555555555 ")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "55555555555");
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "CPF");
        })
        .press("&Codigo").answer("999")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "55555555555"); })
        .press("&Nome").answer(" bea")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "11111111111");
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Nome");
        })
        .press("&Nome").answer("zeca")
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: Codigo não Localizado !!!",
                                              "Informação: Nome não Localizado !!!"}));
    QStringList prompts;
    for (const auto& m : sb.messages())
        if (m.kind == "input")
            prompts << m.text;
    EXPECT_EQ(prompts, (QStringList{"Digite o CPF", "Digite o CPF", "Digite o Nome", "Digite o Nome"}));
}

TEST_F(Contador, ViewAndDelete)
{
    addSample();
    core::App::get().USUARIO = "ANA";
    kit::ScriptBackend sb;
    sb.pick(0)
        .press("&Visualizar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Contador - Visualizar");
            EXPECT_EQ(d.findAs<kit::Say>("Nome")->text(), "BEATRIZ");
            EXPECT_EQ(d.findAs<kit::Say>("CRC")->text(), "SP2");
            EXPECT_FALSE(d.find("UF CRC"));
        })
        .press("&Sair")
        .press("&Excluir")
        .answerYes()
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Confirmação: Deseja excluir este registro ? ANA "}));
    ASSERT_EQ(records().size(), 3u);  // BEATRIZ gone
}

TEST_F(Contador, MunicipalitiesHeldExclusivelyElsewhereKeepTheScreenShut)
{
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(core::tablePath(core::MUNICIP())), "exclusive"});
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    run(sb);
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: " + kInUseExclusive}));
    EXPECT_EQ(locker.release(), 0);
}

TEST_F(Contador, SignatoryCannotTakeAnAccountantsCpf)
{
    addSample();
    core::TablePtr cont = core::USE(core::CONTADOR(), false);
    ASSERT_TRUE(cont);
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    SignatoryCpf s;
    s.cont = cont.get();
    s.VCPFSOCI = "33333333333";
    EXPECT_FALSE(CHECKCO2(s));
    s.VCPFSOCI = "33333333334";
    EXPECT_TRUE(CHECKCO2(s));
    s.VCPFSOCI = "           ";
    EXPECT_FALSE(CHECKCO2(s));
    EXPECT_EQ(msgs(sb), (std::vector<QString>{"Informação: " + kCodeExists}));
}

TEST(ContadorSequence, StoredWithSlashesShownWithout)
{
    EXPECT_EQ(seqCrcStored("PB2012001"), "PB/2012/001");
    EXPECT_EQ(seqCrcStored("         "), "");
    EXPECT_EQ(seqCrcShown("PB/2012/001"), "PB2012001");
    EXPECT_EQ(seqCrcShown("PB2012001"), "PB2012001");
    EXPECT_EQ(seqCrcShown(""), "");
}

TEST_F(Contador, LookupHandsTheCpfBack)
{
    addSample();
    core::TablePtr cont = core::USE(core::CONTADOR(), false);
    ASSERT_TRUE(cont);
    ContadorPick p;
    p.cont = cont.get();
    kit::ScriptBackend sb;
    sb.expectValue("Ordem", "CPF").press("&Nome").answer("carl").activate();
    kit::ScopedBackend scope(sb);
    EXPECT_TRUE(PESQCON(p));
    EXPECT_EQ(p.VCONTCPF, "33333333333");
}

class ContadorListingTest : public Contador {
protected:
    void SetUp() override
    {
        Contador::SetUp();
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        core::App::get().SRASOEMP = "ESCRITORIO";
        reports::installContadorListing();
        kit::clearRecordedPreviews();
    }
    void TearDown() override
    {
        setContadorListing({});
        qunsetenv("PEMK_CONFIG_DIR");
        Contador::TearDown();
    }
    test::TempDir config;
    kit::FakePrinterSystem printers;
};

TEST_F(ContadorListingTest, ListsInTheOrderInForce)
{
    addSample();
    printers.add("Laser", 600).answer("Laser");
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    sb.order("Nome").press("Relá&torios").press("Sai&r");
    run(sb);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Listagem de Contadores");
    QStringList texts;
    for (const auto& op : rec.content.at(0).ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op); t && !t->text.isEmpty())
            texts << t->text;
    ASSERT_GE(texts.size(), 7);
    EXPECT_EQ(texts.mid(2, 5), (QStringList{" ESCRITORIO ", "Cadastro de Contadores", "CPF", "Nome", "CRC"}));
    EXPECT_EQ(texts.mid(7), (QStringList{"55555555555", "ANA", "SP3", "11111111111", "BEATRIZ", "SP2", "33333333333",
                                         "CARLOS", "SP1", "44444444444", "DANIEL", "SP4"}));
}

// With no printer installed the print dialog comes first: the listing goes to the PDF file.
TEST_F(ContadorListingTest, WithoutPrintersThePdfFileIsOffered)
{
    addSample();
    const QString pdf = config.file("contadores.pdf");
    printers.answerPdf(pdf);
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    sb.press("Relá&torios").press("Sai&r");
    run(sb);
    EXPECT_EQ(printers.dialogs().size(), 1u);
    EXPECT_TRUE(test::readAll(pdf).startsWith("%PDF"));
    for (const auto& m : sb.messages())
        EXPECT_NE(m.text, "Impressora não esta preparada");
}

} // namespace
