// The municipalities register: Insert with its reserved code as typed, the searches,
// Alter, View and Delete; the validator and lookups the company and accountant dialogs
// use; and the listing.
#include "histor_fixture.h"

#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/municip.h"
#include "reports/munlisting.h"
#include "support/pdfwords.h"

#include <QRegularExpression>

using namespace pemk;
using namespace pemk::registers;
using pemk::test::HistorRoot;

namespace {

// MunicipRoot builds on HistorRoot with helpers that seed the municipalities table, read it back
// straight from the file, and drive the CONSUMUN1 screen with a scripted backend. The tests then
// check both what the screen showed and what ended up on disk.
class MunicipRoot : public HistorRoot {
protected:
    // The path is used in two places: stored() opens the file through the raw xbase layer, and the
    // exclusive test passes it to the locker helper process.
    std::string munPath() const { return core::tablePath(core::MUNICIP()); }

    // Mun is one row to seed: the IBGE code, name, state and federal code. addMun writes these
    // exactly as given, with no padding and no change of case.
    struct Mun {
        QString code, name, uf, fede;
    };
    // addMun appends through the application's own table layer and commits after each row, so
    // every row is written before the next append. A failed ASSERT only returns from this helper,
    // but the test is still marked as failed.
    void addMun(const std::vector<Mun>& v)
    {
        core::TablePtr mun = core::USE(core::MUNICIP(), false);
        ASSERT_TRUE(mun);
        for (const auto& m : v) {
            ASSERT_TRUE(mun->append());
            core::setFieldText(*mun, "CODIBGE", m.code);
            core::setFieldText(*mun, "MUNICIP", m.name);
            core::setFieldText(*mun, "ESTA_DO", m.uf);
            core::setFieldText(*mun, "CODFEDE", m.fede);
            mun->commit();
        }
    }
    void addSample()
    {
        // The four rows are in neither name order (CAMPINA GRANDE, CAMPINAS, JOAO PESSOA, SAO
        // PAULO) nor code order (2504009, 2507507, 3509502, 3550308). This lets each test tell
        // which order the screen is using.
        addMun({{"2507507", "JOAO PESSOA", "PB", "2051"},
                {"3550308", "SAO PAULO", "SP", "7107"},
                {"2504009", "CAMPINA GRANDE", "PB", "1981"},
                {"3509502", "CAMPINAS", "SP", "6291"}});
    }
    // Live records as "code|name|uf" (raw code with its blanks), in record order.
    std::vector<QString> stored() const
    {
        std::vector<QString> out;
        // A separate shared handle lets a script step see the rows the screen has reserved or
        // committed while its dialog is still open.
        auto r = xbase::Table::open(munPath(), xbase::OpenMode::Shared);
        // If the file cannot be opened the list is empty, and the size checks that follow report
        // the problem.
        if (!r.table)
            return out;
        xbase::Table& t = *r.table;
        // Order 0 is set before goTop so the walk follows record order, which puts appended rows,
        // such as the one Insert reserves, at the end.
        t.setOrder(0);
        // A reserved row still has an empty name and state, so it reads "1234567||".
        for (t.goTop(); !t.eof(); t.skip())
            out.push_back(QString::fromStdString(t.raw("CODIBGE")) + "|" + core::fieldText(t, "MUNICIP") + "|"
                          + core::fieldText(t, "ESTA_DO"));
        return out;
    }
    // The backend is installed only around CONSUMUN1. When the screen returns, any script step it
    // never reached shows up as a pending count above zero.
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            CONSUMUN1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    // Only "info" messages are kept, as "title: text" in the order shown, so input prompts and
    // yes/no questions drop out of the comparison.
    static std::vector<QString> infos(const kit::ScriptBackend& sb)
    {
        std::vector<QString> out;
        for (const auto& m : sb.messages())
            if (m.kind == "info")
                out.push_back(m.title + ": " + m.text);
        return out;
    }
};

using Municip = MunicipRoot;

// The screen opens in name order. The listed codes 2504009, 3509502, 2507507 and 3550308 are
// CAMPINA GRANDE, CAMPINAS, JOAO PESSOA and SAO PAULO.
TEST_F(Municip, OpensInNameOrderWithItsColumnsAndButtons)
{
    addSample();
    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) {
          EXPECT_EQ(d.title(), "Cadastro de Municipios do IBGE");
          EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Nome");
          EXPECT_EQ(listed(d), (QStringList{"2504009", "3509502", "2507507", "3550308"}));
          // Captions are looked up with their ampersand mnemonics, and streaming c into the
          // failure names whichever one is missing.
          for (const char* c : {"&Incluir", "&Alterar", "&Excluir", "&Visualizar", "Relá&torios", "Sai&r", "&Nome",
                                "&Codigo", "Selecione a Ordem", "Pesquisas - ALT+Letra"})
              EXPECT_TRUE(d.find(c)) << c;
      })
        .press("Sai&r");
    run(sb);
}

// An empty code or a five-digit code keeps the focus in Código and reserves nothing. A full
// seven-digit code reserves a blank row at once, before name and state are typed. Name and state
// refuse empty input. Afterwards a code search for "12345" reports not found, while the full code
// is highlighted.
TEST_F(Municip, InsertTakesOnlyAWholeSevenDigitCode)
{
    addSample();
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("Código", "")
        .expectFocus("Código")  // cannot be left empty
        .type("Código", "12345")
        .expectFocus("Código")  // a short code would be stored with blanks that no search finds
        .call([this](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Municipios do IBGE - Incluir");
            EXPECT_EQ(stored().size(), 4u) << "nothing reserved";
        })
        .type("Código", "1234567")
        .call([this](kit::Dialog&) {
            const std::vector<QString> now = stored();
            EXPECT_TRUE(std::find(now.begin(), now.end(), "1234567||") != now.end());  // reserved
        })
        .type("Nome", "")
        .expectFocus("Nome")
        .type("Nome", "nova cidade")
        .type("UF", "")
        .expectFocus("UF")
        .type("UF", "pb")
        .press("&Ok")
        .press("&Codigo").answer("12345")
        .expectMessage("Informação", "Codigo não localizado !!!")
        .press("&Codigo").answer("1234567")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "1234567");
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Codigo");  // kept after the search
        })
        .press("Sai&r");
    run(sb);
    // A saved insert is expected to sound "1000/1 2000/1". The cancelled paths below expect the
    // same two tones in reverse order.
    EXPECT_TRUE(hasTone(sb, "1000/1 2000/1"));
    // There are five rows: the four samples plus the reserved row, which Ok filled in rather than
    // appending a second one.
    ASSERT_EQ(stored().size(), 5u);
    // What was typed is stored in capitals: "nova cidade" and "pb" become NOVA CIDADE and PB.
    EXPECT_EQ(stored().back(), "1234567|NOVA CIDADE|PB");
}

// Typing an existing code shows kCodeExists and keeps the focus. A new code then reserves a fifth
// row, and Cancela deletes that reservation, leaving four.
TEST_F(Municip, ExistingCodeKeepsTheFocusAndCancelRemovesTheReservation)
{
    addSample();
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("Código", "3550308")
        .expectMessage("Informação", kCodeExists)
        .expectFocus("Código")
        .type("Código", "1100015")
        .call([this](kit::Dialog&) { EXPECT_EQ(stored().size(), 5u); })
        .press("&Cancela")
        .press("Sai&r");
    run(sb);
    EXPECT_EQ(stored().size(), 4u);
    EXPECT_TRUE(hasTone(sb, "2000/1 1000/1"));
}

// Code searches pad short input with leading zeros to seven digits: "42" finds 0000042, while
// "12345" in the Insert test became a miss. A missed search leaves the row that was highlighted
// before. Name searches ignore case and surrounding blanks, match the beginning of a name, and
// switch the order to Nome.
TEST_F(Municip, SearchesPadShortCodesAndReturnToTheRowBeforeWhenNotFound)
{
    addMun({{"0000042", "PEQUENA", "AC", ""}, {"1100015", "ALTA FLORESTA", "RO", ""}, {"3550308", "SAO PAULO", "SP", ""}});
    kit::ScriptBackend sb;
    sb.pick(2)  // SAO PAULO in name order
        .press("&Codigo").answer("42")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "0000042"); })
        .press("&Codigo").answer("9999999")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "0000042"); })
        .press("&Nome").answer(" alta ")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "1100015");
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Nome");
        })
        .press("&Nome").answer("zz")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "1100015"); })
        .press("Sai&r");
    run(sb);
    // There is exactly one info box per miss. Each search prompt appears once per press, so the
    // list holds two code prompts and two name prompts.
    EXPECT_EQ(infos(sb), (std::vector<QString>{"Informação: Codigo não localizado !!!",
                                               "Informação: Nome não localizado !!!"}));
    QStringList prompts;
    for (const auto& m : sb.messages())
        if (m.kind == "input")
            prompts << m.title + ":" + m.text;
    EXPECT_EQ(prompts, (QStringList{"Procura:Digite o Codigo", "Procura:Digite o Codigo", "Procura:Digite o Nome",
                                    "Procura:Digite o Nome"}));
}

TEST_F(Municip, AlterViewAndDelete)
{
    addSample();
    // The user name set here is appended to the delete question, which is checked below as "Deseja
    // excluir este registro ? ANA ".
    core::App::get().USUARIO = "ANA";
    kit::ScriptBackend sb;
    // Alter shows the code and saves the name in capitals. A cancelled Alter keeps JOAO PESSOA.
    // Visualizar shows name and state as read-only Say controls. Deleting 3550308, the last row in
    // code order, moves the highlight to 2504009, the first row in code order.
    sb.pick("Codigo", "3509502")
        .press("&Alterar")
        .expectValue("Código", "3509502")
        .type("Nome", "campinas novo")
        .press("&Ok")
        .pick("Codigo", "2507507")
        .press("&Alterar")
        .type("Nome", "NAO GRAVA")
        .press("&Cancela")
        .pick("Codigo", "2507507")
        .press("&Visualizar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Cadastro de Municipios do IBGE - Visualizar");
            EXPECT_EQ(d.findAs<kit::Say>("Nome")->text(), "JOAO PESSOA");
            EXPECT_EQ(d.findAs<kit::Say>("UF")->text(), "PB");
        })
        .press("&Sair")
        .pick("Codigo", "3550308")
        .press("&Excluir")
        .answerYes()
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "2504009"); })
        .press("Sai&r");
    run(sb);
    // Because stored() is in record order, the deleted SAO PAULO is simply missing and CAMPINAS
    // NOVO keeps its place at the end.
    EXPECT_EQ(stored(), (std::vector<QString>{"2507507|JOAO PESSOA|PB", "2504009|CAMPINA GRANDE|PB",
                                              "3509502|CAMPINAS NOVO|SP"}));
    EXPECT_TRUE(hasTone(sb, "2000/1 1000/1"));  // Alter left with "&Cancela"
    bool asked = false;
    // The whole message list is scanned because other messages are recorded too; the check passes
    // if any entry is the delete confirmation.
    for (const auto& m : sb.messages())
        asked = asked || (m.kind == "yesno" && m.title == "Confirmação" && m.text == "Deseja excluir este registro ? ANA ");
    EXPECT_TRUE(asked);
}

// While another process holds the table exclusively, the screen shows only kInUseExclusive and
// opens no dialog, so the empty script has no steps left over.
TEST_F(Municip, ExclusiveOpenElsewhereKeepsTheScreenShut)
{
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(munPath()), "exclusive"});
    // Waiting for "ready" makes sure the lock is held before the screen tries to open the table.
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    run(sb);
    EXPECT_EQ(infos(sb), (std::vector<QString>{"Informação: " + kInUseExclusive}));
    EXPECT_EQ(locker.release(), 0);
}

// ---- validator and lookups ----

class MunicipLookupTest : public MunicipRoot {
protected:
    // pick keeps only a raw pointer to the table, so the TablePtr member is what keeps the table
    // open for the rest of the test.
    void open()
    {
        mun = core::USE(core::MUNICIP(), false);
        ASSERT_TRUE(mun);
        pick.mun = mun.get();
    }
    core::TablePtr mun;
    MunicipPick pick;
};

// A registered code passes CHECKMUN2 with nothing recorded on the backend, and the name is filled
// in from the table.
TEST_F(MunicipLookupTest, RegisteredCodeIsTakenWithoutAWord)
{
    addSample();
    open();
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    pick.VCODIBGE = "3550308";
    EXPECT_TRUE(CHECKMUN2(pick));
    EXPECT_TRUE(sb.records().empty());
    EXPECT_EQ(pick.VMUNICIP, "SAO PAULO");
}

// A code prefix padded with blanks does not match. CHECKMUN2 then reports not found and opens the
// lookup in code order. Leaving with Sair hands back the highlighted row, the first in code order
// (2504009, CAMPINA GRANDE), and the call still returns true.
TEST_F(MunicipLookupTest, UnknownCodeOpensTheLookupAndSairHandsBackTheHighlightedOne)
{
    addSample();
    open();
    kit::ScriptBackend sb;
    sb.expectValue("Ordem", "Codigo").press("&Sair");
    kit::ScopedBackend scope(sb);
    pick.VCODIBGE = "35503  ";  // the beginning of a code is no code
    EXPECT_TRUE(CHECKMUN2(pick));
    EXPECT_EQ(infos(sb), (std::vector<QString>{"Informação: Atenção, Código não localizado !!!"}));
    // The last recorded step is the lookup dialog itself, so the not-found message came before it.
    EXPECT_EQ(sb.records().back().toLine(), "dialog \"Cadastro de Municipios do IBGE\" \"\"");
    EXPECT_EQ(pick.VCODIBGE, "2504009");
    EXPECT_EQ(pick.VMUNICIP, "CAMPINA GRANDE");
}

TEST_F(MunicipLookupTest, DialogFieldEmptyOpensTheLookupThenSearchesAndEnterPick)
{
    addSample();
    open();
    kit::Dialog dlg("Cadastro de Contador - Incluir", 500, 120);
    IbgeField f = ibgeField(dlg, 10, 10, pick);
    dlg.say(50, 10, "Outro");
    QString other = "  ";
    dlg.get(50, 110, kit::bind(other), "99", 30, 20);
    dlg.okButton(80, 200);

    kit::ScriptBackend sb;
    // An empty field opens the lookup, and leaving it without a pick is accepted. "1" is unknown.
    // Inside the lookup, a code search for "99" fails with a message spelled "Localizado". A name
    // search for "campinas" switches to name order, and activating the row fills in code 3509502,
    // the name and federal code 6291.
    sb.type("Municipio IBGE", "")
        // the lookup: left without a pick, the empty field is accepted
        .press("&Sair")
        .expectValue("Municipio IBGE", "")
        .call([&](kit::Dialog&) { EXPECT_FALSE(f.button->isEnabled()); })
        .type("Municipio IBGE", "1")
        .expectMessage("Informação", "Atenção, Código não localizado !!!")
        .press("&Codigo").answer("99")
        .expectMessage("Informação", "Codigo não Localizado !!!")
        .press("&Nome").answer("campinas")
        .expectValue("Ordem", "Nome")
        .activate()
        .expectValue("Municipio IBGE", "3509502")
        .press("&Ok");
    kit::ScopedBackend scope(sb);
    // exec returns IdOk only if the scripted Ok was reached after the field's check passed.
    EXPECT_EQ(dlg.exec(), kit::IdOk);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(pick.VCODIBGE, "3509502");
    EXPECT_EQ(pick.VMUNICIP, "CAMPINAS");
    EXPECT_EQ(pick.VCODFEDE, "6291");
    EXPECT_EQ(f.name->text(), "CAMPINAS");
}

TEST_F(MunicipLookupTest, LookupButtonPicksIntoTheFieldAndShowsTheStoredName)
{
    addSample();
    open();
    pick.VCODIBGE = "3550308";  // as an Alter dialog loads it
    kit::Dialog dlg("Cadastro de Contador - Alterar", 500, 120);
    // Loading the dialog with a stored code shows its name straight away, before exec runs.
    IbgeField f = ibgeField(dlg, 10, 10, pick);
    dlg.okButton(80, 200);
    EXPECT_EQ(f.name->text(), "SAO PAULO");

    kit::ScriptBackend sb;
    // The LupaIbge button opens the same lookup. Activating 2507507 writes the code into the field
    // and the name into NomeIbge.
    sb.press("LupaIbge")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.title(), "Cadastro de Municipios do IBGE"); })
        .pick("Codigo", "2507507")
        .activate()
        .expectValue("Municipio IBGE", "2507507")
        .expectValue("NomeIbge", "JOAO PESSOA")
        .press("&Ok");
    kit::ScopedBackend scope(sb);
    EXPECT_EQ(dlg.exec(), kit::IdOk);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(pick.VCODIBGE, "2507507");
}

TEST_F(MunicipLookupTest, CityAndStateMustMatchWhole)
{
    addSample();
    addMun({{"3304557", "RIO DE JANEIRO", "RJ", ""}});
    open();
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    // CHECKIBG1 matches the whole city, ignoring case, together with the state. When nothing
    // matches, it writes seven blanks as the code and an empty name.
    struct Case {
        QString city, uf, code, name;
    } const cases[] = {
        {"Campinas", "SP", "3509502", "CAMPINAS"},
        {"CAMPINA GRANDE", "PB", "2504009", "CAMPINA GRANDE"},
        {"CAMPINA", "PB", "       ", ""},           // the beginning of a name is not the name
        {"CAMPINAS", "PB", "       ", ""},          // another state
        {"SÃO PAULO", "SP", "       ", ""},         // spelled without the accent in the register
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.city.toStdString());
        // These presets make a miss visible, because they must be overwritten even when no row
        // matches.
        pick.VCODIBGE = "9999999";
        pick.VMUNICIP = "X";
        // The city is padded to 40 characters, like a fixed-width field loaded from a record.
        pick.TMUN1EMP = c.city.leftJustified(40);
        pick.VSIU1EMP = c.uf;
        // The return value is true for a miss as well, so the outcome is read from the code and
        // name.
        EXPECT_TRUE(CHECKIBG1(pick));
        EXPECT_EQ(pick.VCODIBGE, c.code);
        EXPECT_EQ(pick.VMUNICIP, c.name);
    }
}

// ---- the listing ----

class MunicipListingTest : public MunicipRoot {
protected:
    // Each test gets its own empty config directory and company name. The listing is installed,
    // and earlier previews are cleared so recordedPreviews holds only this test's.
    void SetUp() override
    {
        MunicipRoot::SetUp();
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        core::App::get().SRASOEMP = "ESCRITORIO MODELO";
        reports::installMunicipListing();
        kit::clearRecordedPreviews();
    }
    // This undoes SetUp in reverse before the base teardown: the listing is set to nothing and the
    // variable is removed.
    void TearDown() override
    {
        setMunicipListing({});
        qunsetenv("PEMK_CONFIG_DIR");
        MunicipRoot::TearDown();
    }
    // The config directory lives as long as the test; the WithoutPrinters test also writes its PDF
    // there.
    test::TempDir config;
    kit::FakePrinterSystem printers;
};

TEST_F(MunicipListingTest, ListsEveryMunicipalityInTheOrderInForce)
{
    addSample();
    printers.add("Laser", 600).answer("Laser");
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    // Code order is chosen so rows print in code order. pick(2) moves off the first row, which
    // shows that the report returns the highlight to the first row.
    sb.order("Codigo").pick(2).press("Relá&torios")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "2504009"); })  // back to the first
        .press("Sai&r");
    run(sb);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Listagem Cadastro de Municipios do IBGE");
    ASSERT_EQ(rec.pages, 1);
    QStringList texts;
    // Only text operations are collected; other drawing operations are ignored.
    for (const auto& op : rec.content.at(0).ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op))
            texts << t->text;
    const QStringList want = {"Página:  1", "DATE", " ESCRITORIO MODELO ", "Cadastro de Municipios do IBGE",
                              "Código", "Nome", "UF",
                              "2504009", "CAMPINA GRANDE", "PB", "2507507", "JOAO PESSOA", "PB",
                              "3509502", "CAMPINAS", "SP", "3550308", "SAO PAULO", "SP"};
    // The title is expected in Arial size 10 with the true flag. The row codes are expected in
    // Arial size 8, right-aligned.
    for (const auto& op : rec.content.at(0).ops) {
        const auto* t = std::get_if<kit::TextOp>(&op);
        if (!t)
            continue;
        if (t->text == "Cadastro de Municipios do IBGE") {
            EXPECT_EQ(t->font, kit::PrinterFont::make("Arial", 0, 10, true));
        }
        if (t->text == "2504009") {
            EXPECT_EQ(t->font, kit::PrinterFont::make("Arial", 0, 8));
            EXPECT_EQ(t->align, kit::Align::Right);
        }
    }
    QStringList got = texts;
    // Empty text operations are removed before comparing, so positions line up with want.
    got.removeAll(QString());
    ASSERT_EQ(got.size(), want.size()) << got.join(" | ").toStdString();
    for (int i = 0; i < want.size(); ++i) {
        // Date and time vary from run to run, so for the DATE entry only the shape
        // "Data:dd/mm/yyyy Hora:hh:mm:ss" is matched.
        if (want[i] == "DATE") {
            EXPECT_TRUE(QRegularExpression("^Data:\\d\\d/\\d\\d/\\d{4} Hora:\\d\\d:\\d\\d:\\d\\d$").match(got[i]).hasMatch())
                << got[i].toStdString();
        } else {
            EXPECT_EQ(got[i], want[i]);
        }
    }
}

// With no printer installed the print dialog still comes first and offers the PDF file;
// only a chosen printer that is not there is refused; a cancel prints nothing.
TEST_F(MunicipListingTest, WithoutPrintersThePrintDialogComesFirst)
{
    addSample();
    kit::ScopedPrinterSystem ps(printers);  // no printer installed
    // The chosen PDF file goes into the config directory, which is removed with the test.
    const QString pdf = config.file("municipios.pdf");
    printers.answerPdf(pdf);
    kit::ScriptBackend toPdf;
    toPdf.press("Relá&torios").press("Sai&r");
    run(toPdf);
    EXPECT_EQ(infos(toPdf), (std::vector<QString>{"Informação: Arquivo PDF gravado:\n" + pdf}));
    // The file must begin with the "%PDF" header. Its text is read back only when a PDF text tool
    // is available.
    EXPECT_TRUE(test::readAll(pdf).startsWith("%PDF"));
    if (test::havePdfText()) {
        const QStringList lines = test::pdfLines(test::pdfWords(pdf));
        EXPECT_TRUE(lines.contains("2504009 CAMPINA GRANDE PB")) << lines.join('\n').toStdString();
    }

    printers.answer("Laser");  // gone since it was chosen
    kit::ScriptBackend gone;
    gone.press("Relá&torios").press("Sai&r");
    run(gone);
    EXPECT_EQ(infos(gone), (std::vector<QString>{"Informação: Impressora não esta preparada"}));

    printers.answerCancel();
    kit::ScriptBackend cancelled;
    cancelled.press("Relá&torios").press("Sai&r");
    run(cancelled);
    EXPECT_TRUE(infos(cancelled).empty());
    // There are three runs and three print dialogs, so the dialog opens even with no printer
    // installed and before anything is refused.
    EXPECT_EQ(printers.dialogs().size(), 3u);
    // None of the three runs reaches the preview recorder.
    EXPECT_TRUE(kit::recordedPreviews().empty());
}

TEST(MunicipListingHeader, PageDateAndTime)
{
    // Page 7 prints as "Página:  7". The date 5 March 2026 and the time 9:04:03 are zero-padded to
    // "05/03/2026" and "09:04:03".
    EXPECT_EQ(reports::registerListingHeader(7, QDate(2026, 3, 5), QTime(9, 4, 3)),
              (QStringList{"Página:  7", "Data:05/03/2026 Hora:09:04:03"}));
}

} // namespace
