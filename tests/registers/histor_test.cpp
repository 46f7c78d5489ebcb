// The standard texts register: Insert with its reserved code (also against a second
// station), the validator and lookup of the entry screens, and the listing on both roads.
#include "histor_fixture.h"

#include "base/codepage.h"
#include "base/date.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/histor.h"
#include "reports/histlisting.h"
#include "support/listingenv.h"
#include "support/textpage.h"

#include <QDir>

using namespace pemk;
using namespace pemk::registers;
using pemk::test::HistorRoot;

namespace {

class Histor : public HistorRoot {
protected:
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            CADHIS1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
};

TEST_F(Histor, InsertProposesTheNextCodeAndSavesTheText)
{
    addNumbered(24);
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("Código", "")
        .expectValue("Código", "025")
        .type("Nome", "aluguel pago")
        .press("&Ok")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "025"); })
        .press("&Sair");
    run(sb);
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_TRUE(hasTone(sb, "1000/1 2000/1"));
    ASSERT_EQ(stored().size(), 25u);
    EXPECT_EQ(stored().back(), "025 ALUGUEL PAGO");
    ASSERT_GE(sb.records().size(), 2u);
    EXPECT_EQ(sb.records()[0].toLine(), "dialog \"Cadastro de Históricos\" \"\"");
    EXPECT_EQ(sb.records()[1].toLine(), "dialog \"Cadastro de Histórico - Incluir\" \"\"");
}

TEST_F(Histor, TypedCodeIsPaddedAndAnExistingOneKeepsTheFocus)
{
    add({{"001", "A"}, {"007", "B"}});
    kit::ScriptBackend sb;
    sb.press("&Incluir")
        .type("Código", "7")
        .expectMessage("Informação", kCodeExists)
        .expectFocus("Código")
        .type("Código", "12")
        .expectValue("Código", "012")
        .press("&Ok")
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"001 A", "007 B", "012 "}));
}

TEST_F(Histor, CancelRemovesTheReservedRecord)
{
    add({{"001", "A"}});
    kit::ScriptBackend sb;
    sb.press("&Incluir").type("Código", "").call([this](kit::Dialog&) {
        // The reservation is in the table while the dialog is open.
        EXPECT_EQ(stored(), (std::vector<QString>{"001 A", "002 "}));
    });
    sb.press("&Cancela").call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "001"); }).press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"001 A"}));
    EXPECT_TRUE(hasTone(sb, "2000/1 1000/1"));
}

TEST_F(Histor, CodeRuleStopsAt999)
{
    add({{"999", "ULTIMO"}});
    kit::ScriptBackend sb;
    sb.press("&Incluir").type("Código", "").expectMessage("Informação", kNoFreeCode).press("&Cancela").press("&Sair");
    run(sb);
    EXPECT_EQ(stored(), (std::vector<QString>{"999 ULTIMO"}));
}

TEST_F(Histor, ASecondStationSeesTheReservationAndCannotTakeTheCode)
{
    addNumbered(24);
    test::HelperProcess other("registers_histor", {"insert", dir.path(), ""});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "reserved 025");
    EXPECT_EQ(stored().back(), "025 ");

    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) { EXPECT_TRUE(listed(d).contains("025")); })
        .press("&Incluir")
        .type("Código", "25")
        .expectMessage("Informação", kCodeExists)
        .press("&Cancela")
        .press("&Sair");
    run(sb);
    EXPECT_EQ(stored().size(), 25u);

    // The other station cancels: its reservation goes.
    other.send("go");
    EXPECT_EQ(other.line(), "done");
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(stored().size(), 24u);
}

TEST_F(Histor, SearchesGiveTheirMessagesAndReturnToTheRecordBefore)
{
    add({{"001", "BANCO"}, {"002", "ALUGUEL"}, {"003", "CAIXA"}});
    kit::ScriptBackend sb;
    sb.pick(1)
        .press("&Pesquisar").answer("7")
        .expectMessage("Informação", "Codigo não Localizado !!!")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "002"); })
        .press("&Pesquisar").answer("3")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "003"); })
        .order("Nome")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "002"); })  // ALUGUEL first
        .press("&Pesquisar").answer(" ca ")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "003"); })
        .press("&Pesquisar").answer("zz")
        .expectMessage("Informação", "Nome não Localizado !!!")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "003"); })
        .press("&Pesquisar").answerCancel()  // cancelling the box changes nothing
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "003"); })
        .press("&Sair");
    run(sb);
    int prompts = 0;
    for (const auto& m : sb.messages())
        if (m.kind == "input") {
            ++prompts;
            EXPECT_EQ(m.title, "Procura");
            EXPECT_EQ(m.text, prompts <= 2 ? "Digite o Codigo" : "Digite o Nome");
        }
    EXPECT_EQ(prompts, 5);
    int infos = 0;
    for (const auto& m : sb.messages())
        infos += m.kind == "info";
    EXPECT_EQ(infos, 2);
}

TEST_F(Histor, ExclusiveOpenElsewhereKeepsTheScreenShut)
{
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(hisPath()), "exclusive"});
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    run(sb);
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, kInUseExclusive);
    EXPECT_EQ(sb.messages()[0].title, "Informação");
    EXPECT_EQ(locker.release(), 0);
}

// ---- validator and lookup ----

class HistorLookup : public HistorRoot {
protected:
    void open()
    {
        his = core::USE(core::HISTOR(), false);
        ASSERT_TRUE(his);
        pick.his = his.get();
    }
    core::TablePtr his;
    HistorPick pick;
};

TEST_F(HistorLookup, TypedCodeIsPaddedAndFound)
{
    add({{"001", "BANCO"}, {"007", "JUROS PAGOS"}});
    open();
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    pick.VH_CODIGO = "7  ";
    EXPECT_TRUE(CHECKHIS(pick));
    EXPECT_TRUE(sb.records().empty());
    EXPECT_EQ(pick.VH_CODIGO, "007");
    EXPECT_EQ(pick.VH_DESCRI, "JUROS PAGOS");
}

TEST_F(HistorLookup, UnknownCodeOpensTheLookupAndLeavingGivesTheFirstByCode)
{
    add({{"005", "ALUGUEL"}, {"002", "CAIXA"}});
    open();
    kit::ScriptBackend sb;
    sb.expectValue("Ordem", "Codigo").press("&Sair");
    kit::ScopedBackend scope(sb);
    pick.VH_CODIGO = "42";
    EXPECT_TRUE(CHECKHIS(pick));
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Atenção, Código não localizado !!!");
    EXPECT_EQ(sb.messages()[0].title, "Informação");
    EXPECT_EQ(sb.records().back().toLine(), "dialog \"Consulta de Historicos\" \"\"");
    EXPECT_EQ(pick.VH_CODIGO, "002");
    EXPECT_EQ(pick.VH_DESCRI, "CAIXA");
}

TEST_F(HistorLookup, BlankCodeOpensTheLookupWithoutCallingItUnknown)
{
    add({{"005", "ALUGUEL"}, {"002", "CAIXA"}});
    open();
    kit::ScriptBackend sb;
    sb.press("&Sair");
    kit::ScopedBackend scope(sb);
    pick.VH_CODIGO = "   ";
    EXPECT_TRUE(CHECKHIS(pick));
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_EQ(sb.records().back().toLine(), "dialog \"Consulta de Historicos\" \"\"");
    EXPECT_EQ(pick.VH_CODIGO, "002");
}

TEST_F(HistorLookup, EmptyTableHandsBackBlanks)
{
    open();
    kit::ScriptBackend sb;
    sb.press("&Sair");
    kit::ScopedBackend scope(sb);
    pick.VH_CODIGO = "1";
    EXPECT_TRUE(CHECKHIS(pick));
    EXPECT_EQ(pick.VH_CODIGO, "   ");
    EXPECT_EQ(pick.VH_DESCRI, "");
}

TEST_F(HistorLookup, SearchesThenEnterPicksIntoTheCallersFields)
{
    add({{"001", "BANCO"}, {"002", "ALUGUEL"}, {"003", "CAIXA"}});
    open();
    // The caller's entry dialog: its code field runs CHECKHIS.
    kit::Dialog entry("Lançamento", 300, 100);
    entry.say(10, 10, "Histórico:");
    kit::Get& field = entry.get(10, 80, kit::bind(pick.VH_CODIGO), "999", 40, 20);
    kit::Say& shown = entry.say(10, 130, QString(), 150, 20);
    entry.say(40, 10, "Outro:");
    QString other = "  ";
    entry.get(40, 80, kit::bind(other), "99", 40, 20);
    pick.OH_CODIGO = &field;
    pick.OH_DESCRI = &shown;
    field.valid = [&] { return CHECKHIS(pick); };
    entry.okButton(70, 100);

    kit::ScriptBackend sb;
    sb.type("Histórico", "9")
        // in the lookup: each order from its first record
        .pick("Codigo", "002")
        .order("Nome")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "002"); })  // ALUGUEL
        .order("Codigo")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "001"); })
        .press("&Codigo").answer("9")
        .expectMessage("Informação", "Codigo não Localizado !!!")
        .press("&Nome").answer("cai")
        .expectValue("Ordem", "Nome")
        .activate()
        // back in the entry dialog
        .expectValue("Histórico", "003")
        .press("&Ok");
    kit::ScopedBackend scope(sb);
    EXPECT_EQ(entry.exec(), kit::IdOk);
    EXPECT_EQ(pick.VH_CODIGO, "003");
    EXPECT_EQ(pick.VH_DESCRI, "CAIXA");
    EXPECT_EQ(shown.text(), "CAIXA");
    EXPECT_TRUE(hasTone(sb, "1000/1 2000/1"));
}

// ---- the listing ----

class HistorListing : public HistorRoot, protected test::ListingEnv {
protected:
    void SetUp() override
    {
        HistorRoot::SetUp();
        startListing();
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        reports::installHistorListing();
    }
    void TearDown() override
    {
        setHistorListing({});
        endListing();
        HistorRoot::TearDown();
    }
};

using test::TextPage;

std::string cp850(const QString& s) { return base::toCp850(s); }

TEST_F(HistorListing, TextRoadInCodeOrder)
{
    add({{"010", "BANCO"}, {"001", "ÁGUA E ESGOTO"}, {"002", "ALUGUEL PAGO"}});
    printers.answer("Matricial");
    kit::ScopedPrinterSystem ps(printers);
    QByteArray bytes;
    kit::ScriptBackend sb;
    sb.order("Nome")
        .press("&Relátorios").answerNo()
        .call([&](kit::Dialog&) { bytes = spooled(); })
        .press("Exit")
        .call([](kit::Dialog& d) {
            // the code order stays, from its first record
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Codigo");
            EXPECT_EQ(highlighted(d), "001");
        })
        .press("&Sair");
    {
        kit::ScopedBackend scope(sb);
        CADHIS1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);

    const std::string dashes(78, '-');
    const QString today = base::Date::today().dtoc();
    std::string want = "\x12\r\n EMPRESA TESTE\x0F";
    TextPage p;
    p.at(2, 1, "PEMK");
    p.at(2, 105, "Pagina:   1");
    p.at(3, 1, "HISTORICO PADRAO");
    p.at(3, 105, "Data:" + today.toStdString());
    p.at(5, 1, dashes);
    p.at(6, 1, "CODIGO   DESCRICAO");
    p.at(7, 1, dashes);
    p.at(8, 1, "001");
    p.at(8, 10, cp850("ÁGUA E ESGOTO"));
    p.at(9, 1, "002");
    p.at(9, 10, "ALUGUEL PAGO");
    p.at(10, 1, "010");
    p.at(10, 10, "BANCO");
    p.at(11, 1, dashes);
    for (size_t r = 2; r < p.rows.size(); ++r)
        want += "\r\n" + p.rows[r];
    want += "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
    EXPECT_TRUE(spooled() == "no single file") << "the preview erases its file";
}

TEST_F(HistorListing, TextRoadBreaksPagesAfterLine60)
{
    addNumbered(60);
    printers.answer("Matricial");
    kit::ScopedPrinterSystem ps(printers);
    QByteArray bytes;
    kit::ScriptBackend sb;
    sb.press("&Relátorios").answerNo().call([&](kit::Dialog&) { bytes = spooled(); }).press("Exit").press("&Sair");
    {
        kit::ScopedBackend scope(sb);
        CADHIS1();
    }
    const std::string all = bytes.toStdString();
    ASSERT_EQ(std::count(all.begin(), all.end(), '\x0C'), 2);
    const std::string second = all.substr(all.find('\x0C') + 1);
    const std::string first = all.substr(0, all.find('\x0C') + 1);
    // rows 8 to 60 hold 53 texts; the 54th opens page 2
    EXPECT_NE(first.find("\r\n 053      TEXTO 053\x0C"), std::string::npos);
    EXPECT_EQ(first.find("054"), std::string::npos);
    EXPECT_NE(second.find("Pagina:   2"), std::string::npos);
    EXPECT_NE(second.find("\r\n 054      TEXTO 054\r\n"), std::string::npos);
    EXPECT_NE(second.find(" 060      TEXTO 060\r\n " + std::string(78, '-') + "\x0C"), std::string::npos);
}

TEST_F(HistorListing, GraphicRoadInAlphabeticalOrder)
{
    add({{"001", "CAIXA"}, {"002", "ALUGUEL"}, {"003", "BANCO"}});
    printers.answer("Laser");
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    sb.press("&Relátorios")
        .answerYes()
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.findAs<kit::Combo>("Ordem")->currentText(), "Nome");
            EXPECT_EQ(listed(d), (QStringList{"002", "003", "001"}));
            EXPECT_EQ(highlighted(d), "002");
        })
        .press("&Sair");
    {
        kit::ScopedBackend scope(sb);
        CADHIS1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    bool asked = false;
    for (const auto& m : sb.messages())
        asked = asked || (m.kind == "yesno" && m.title == "Pergunta" && m.text == "Deseja Imprimir em ordem alfabetica");
    EXPECT_TRUE(asked);

    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "HISTORICO PADRAO");
    ASSERT_EQ(rec.pages, 1);
    kit::Printer ref;
    kit::PrinterFont courier;
    courier.family = "Courier New";
    const QString today = base::Date::today().dtoc();
    struct Want {
        int row, col;
        QString text, family;
    } const want[] = {
        {1, 2, "EMPRESA TESTE", "Britannic Bold"},
        {1, 55, "Página:   1", "Times New Roman"},
        {2, 55, "Data:" + today, "Times New Roman"},
        {3, 2, "PEMK", "Times New Roman"},
        {4, 2, "HISTORICO PADRAO", "Times New Roman"},
        // the listing's columns 1 and 10, counted from the first column of the printable area
        {5, 2, QString(78, '_'), "Courier New"},
        {6, 2, "CÓDIGO   DESCRIÇÃO", "Courier New"},
        {6, 2, QString(78, '_'), "Courier New"},
        {7, 2, "002", "Courier New"},
        {7, 11, "ALUGUEL", "Courier New"},
        {8, 2, "003", "Courier New"},
        {8, 11, "BANCO", "Courier New"},
        {9, 2, "001", "Courier New"},
        {9, 11, "CAIXA", "Courier New"},
    };
    const auto& ops = rec.content.at(0).ops;
    ASSERT_EQ(ops.size(), std::size(want));
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* t = std::get_if<kit::TextOp>(&ops[i]);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, want[i].text);
        EXPECT_EQ(t->font.family, want[i].family);
        kit::PrinterFont f;
        f.family = want[i].family;
        EXPECT_EQ(t->row, ref.rowPos(want[i].row, f));
        EXPECT_EQ(t->col, ref.colPos(want[i].col, f));
    }
}

TEST_F(HistorListing, CancelledPrintDialogPrintsNothing)
{
    add({{"001", "A"}});
    kit::ScopedPrinterSystem ps(printers);
    printers.answerCancel();
    kit::ScriptBackend sb;
    sb.press("&Relátorios").answerNo().press("&Sair");
    {
        kit::ScopedBackend scope(sb);
        CADHIS1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    for (const auto& r : sb.records())
        EXPECT_NE(r.kind, "waitdialog");
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_EQ(spooled(), "no single file");
}

} // namespace
