// The chart of accounts screen: its actions over a real chart, the whole screen through
// the scripted back-end, and the open refusals with a second process.
#include "base/codepage.h"
#include "base/date.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "registers/chart.h"
#include "reports/chartlisting.h"
#include "chart_fixture.h"
#include "support/listingenv.h"
#include "support/testsupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::registers;

namespace {

// Seven accounts in classified-code order. The last, 21, has the lowest reduced code, 000012, so
// ordering by code and ordering by classified code place it differently.
class ChartActions : public test::ChartFixture {
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        add("1", "000019", "ATIVO");
        add("11", "000027", "ATIVO CIRCULANTE");
        add("110", "000035", "DISPONIVEL");
        add("1101", "000043", "CAIXA GERAL");
        add("12", "000051", "REALIZAVEL A LONGO PRAZO");
        add("2", "000060", "PASSIVO");
        add("21", "000012", "FORNECEDORES NACIONAIS");
        // Order and position are reset after the adds, leaving the chart on its first account in
        // order plano3.
        pla->setOrder("plano3");
        pla->goTop();
    }

    // A small screen with the grid and buttons for the actions under test; the script
    // runs in it and it is closed with "&Sair". Returns the recorded lines.
    std::vector<std::string> screen(kit::ScriptBackend& sb)
    {
        // The grid source reads pla through the fixture mask, and ChartGrid ties chart, source and
        // browse together for the search and delete actions bound to the buttons.
        ChartGridSource src(*pla, mask);
        kit::Dialog dlg(QStringLiteral("Plano"), 800, 400);
        kit::Browse& grid = dlg.browse(5, 5, 700, 300, src);
        grid.addColumn("Código").addColumn("Conta").addColumn("Nome da Conta");
        ChartGrid g{*pla, src, grid};
        dlg.button(320, 5, "&Codigo", 60, 20, [&] { PSQPLA1COD(g); });
        dlg.button(320, 70, "&Conta", 60, 20, [&] { PSQPLA1CON(g); });
        dlg.button(320, 135, "&Nome", 60, 20, [&] { PSQPLA1NOM(g); });
        dlg.button(320, 200, "&Trec&ho", 60, 20, [&] { PSQPLA1TRE(g); });
        dlg.button(320, 265, "&Excluir", 60, 20, [&] { CONSUPLA1EXC(g, core::App::get().USUARIO); });
        dlg.button(320, 330, "&Sair", 60, 20, [&] { dlg.end(); });
        // Queued after the caller's steps, so the dialog closes only once they have run;
        // pendingSteps then shows that every step was consumed.
        sb.press("&Sair");
        {
            // The scripted back-end is installed only while the dialog runs.
            kit::ScopedBackend use(sb);
            dlg.exec();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        return lines(sb);
    }

    // A step that checks the account the chart stands on (its classified code; "EOF").
    std::function<void(kit::Dialog&)> on(const std::string& codcta)
    {
        // The classified code is read when the step runs, not when it is queued.
        return [this, codcta](kit::Dialog&) { EXPECT_EQ(pla->eof() ? "EOF" : pla->str("P_CODCTA"), codcta); };
    }

    void setBalance(const char* codcta, const char* field, int64_t cents)
    {
        pla->setOrder("plano3");
        // The plano3 key is the classified code padded with spaces to 15 characters, for example
        // 12 followed by 13 spaces. A failed seek stops the test here.
        ASSERT_TRUE(pla->seek(std::string(codcta).append(15 - std::strlen(codcta), ' ')));
        pla->lockRecord();
        pla->setScaled(field, cents);
        pla->commit();
        pla->unlock();
    }

    std::string groups()
    {
        // Pairs the classified code with the group of each account, for example 1=01 11=04, with
        // each pair followed by a space.
        std::string out;
        for (const std::string& a : accounts()) {
            const auto parts = QString::fromStdString(a).split('|');
            out += parts[1].toStdString() + "=" + parts[4].toStdString() + " ";
        }
        return out;
    }
};

// Start of an input line; each expectation appends the prompt and the closing quote.
const char* const kInput = R"(input "Procura" ")";

TEST_F(ChartActions, CodeSearchPadsTheNumberAndReturnsToThePreviousAccountWhenMissing)
{
    kit::ScriptBackend sb;
    // 12 is looked up as reduced code 000012 and lands on 21. 99 finds nothing, so the chart goes
    // back to 110, where the account search left it.
    sb.press("&Codigo").answer("12").call(on("21"))
        .press("&Conta").answer("110").call(on("110"))
        .press("&Codigo").answer("99").call(on("110"));
    // A search that finds nothing records its message and no tones, as the last two lines show.
    EXPECT_EQ(screen(sb), (std::vector<std::string>{
                              std::string(kInput) + "Digite o Codigo:\"", test::kTones,
                              std::string(kInput) + "Digite a Conta:\"", test::kTones,
                              std::string(kInput) + "Digite o Codigo:\"",
                              R"(info "Informação" "Codigo não Localizado !!!")"}));
    // Order 2 is the one the code search leaves in force.
    EXPECT_EQ(pla->order(), 2);
}

TEST_F(ChartActions, AccountAndNameSearchesAndWhereTheyLeaveTheChart)
{
    kit::ScriptBackend sb;
    // A name is trimmed and matched without regard to case, since " caixa " finds CAIXA GERAL. A
    // name that is not found, or a cancelled input, leaves the chart on 1101.
    sb.press("&Conta").answer("11").call(on("11"))
        .press("&Conta").answer("1.1").call(on("1"))  // stored codes hold digits only: back to the first
        .press("&Nome").answer(" caixa ").call(on("1101"))
        .press("&Nome").answer("ZZZ").call(on("1101"))
        .press("&Nome").answerCancel().call(on("1101"));
    const auto out = screen(sb);
    // Only the 1.1 search and the ZZZ search give a message; the cancelled input gives none.
    EXPECT_EQ(std::count(out.begin(), out.end(), R"(info "Informação" "Conta não Localizada !!!")"), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), R"(info "Informação" "Nome da conta não Localizado !!!")"), 1);
    // Order 1 is the one the name search leaves in force.
    EXPECT_EQ(pla->order(), 1);
}

TEST_F(ChartActions, FragmentScanFindsTheLastAccountAndGoesOnOrStops)
{
    kit::ScriptBackend sb;
    // ativo matches ATIVO and then ATIVO CIRCULANTE, and after two yes answers nothing else
    // matches. XYZ leaves the chart at EOF with an alert. A fragment of blanks also leaves it at
    // EOF, but without an alert, since the alert is counted only once.
    sb.press("&Trec&ho").answer("nacionais").answerNo().call(on("21"))
        .press("&Trec&ho").answer("ativo").answerYes().answerYes().call(on("11"))  // no third: back to the last found
        .press("&Trec&ho").answer("XYZ").call(on("EOF"))
        .press("&Trec&ho").answer("   ").call(on("EOF"));
    const auto out = screen(sb);
    // The third recorded line is the question for the first match, naming the account and its
    // reduced code.
    EXPECT_EQ(out[2], R"(yesno "Informação" "Localizado:FORNECEDORES NACIONAIS - Código:000012 Continuar Pesquisa ?")");
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         R"(alert "Aviso" "Nenhum Trecho Localizado para a Pesquisa Informada !!!")"),
              1);
}

TEST_F(ChartActions, DeleteOnlyAccountsWithoutBalances)
{
    // A single cent in one opening balance is enough for the delete to be refused.
    setBalance("12", "P07SI", 1);  // one month's opening balance only
    pla->goTop();
    kit::ScriptBackend sb;
    // 12 is refused because of its balance. 2 is kept on a no answer and deleted on a yes, after
    // which the chart stands on 1.
    sb.press("&Conta").answer("12").press("&Excluir").answerYes()
        .press("&Conta").answer("2").press("&Excluir").answerNo()
        .press("&Conta").answer("2").press("&Excluir").answerYes().call(on("1"));
    const auto out = screen(sb);
    const std::string question = R"(yesno "Confirmação" "Deseja excluir este registro ? ANA ")";
    // The first two lines, from the first account search, are skipped. Each later search records
    // an input and tones, and the delete that goes through ends with tones.
    EXPECT_EQ(std::vector<std::string>(out.begin() + 2, out.end()),
              (std::vector<std::string>{question,
                                        R"(info "Informação" "Conta não pode ser excluida por haver movimento nesta conta !!!")",
                                        std::string(kInput) + "Digite a Conta:\"", test::kTones, question,
                                        std::string(kInput) + "Digite a Conta:\"", test::kTones, question,
                                        test::kTones}));
    EXPECT_EQ(accounts().size(), 6u);
    // Account 2 is gone and no other group has changed.
    EXPECT_EQ(groups(), "1=01 11=01 110=01 1101=01 12=01 21=01 ");
}

TEST_F(ChartActions, DeleteOfAnAccountLockedElsewhereChangesNothing)
{
    // Record 6 is PASSIVO, the sixth account appended; the helper holds its lock in shared mode
    // until it is released.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::PLANO())), "shared", "record", "6"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    sb.press("&Conta").answer("2").press("&Excluir").answerYes();
    const auto out = screen(sb);
    // A delete that cannot lock the record ends with a stop message, and the chart keeps all seven
    // accounts.
    EXPECT_EQ(out.back(), R"(stop "Atenção" "Registro em Uso Na Rede")");
    other.release();
    EXPECT_EQ(accounts().size(), 7u);
}

TEST_F(ChartActions, GroupAdjustmentGivesTheGroupToTheBranch)
{
    struct Case {
        const char* code;
        const char* group;
        const char* want;
    };
    // 11 gives its group to itself and to every account under it. 3, which is not in the chart,
    // changes nothing. An empty code gives the group to the whole chart.
    const Case cases[] = {
        {"11", "04 - Contas de Resultado", "1=01 11=04 110=04 1101=04 12=01 2=01 21=01 "},
        {"3", "04 - Contas de Resultado", "1=01 11=01 110=01 1101=01 12=01 2=01 21=01 "},
        {"", "09 - Outras", "1=09 11=09 110=09 1101=09 12=09 2=09 21=09 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Every group is set back to 01 before each case, so no case sees another's changes.
        for (pla->goTop(); !pla->eof(); pla->skip()) {
            pla->lockRecord();
            pla->setStr("P_GRUPO", "01");
            pla->commit();
            pla->unlock();
        }
        kit::ScriptBackend sb;
        sb.type("Conta", c.code).choose("Grupo da Conta", c.group).press("&Ok");
        kit::WaitBox box(QStringLiteral("Aguarde..."));
        {
            kit::ScopedBackend use(sb);
            EXPECT_TRUE(CONSUPLA1GRU_PARA_CONTA(box, *pla));
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(groups(), c.want);
        // The adjustment leaves the chart in order 3 on the first account, and for 11 its wait box
        // names the last account it handled.
        EXPECT_EQ(pla->order(), 3);
        EXPECT_EQ(pla->str("P_CODCTA"), "1");
        if (std::string(c.code) == "11") {
            EXPECT_EQ(box.text(), "Grupo de Conta - 1101");
        }
    }
    kit::ScriptBackend sb;
    // Cancelling the dialog makes the adjustment return false; the back-end stays installed until
    // the end of the test.
    sb.type("Conta", "1").press("&Cancela");
    kit::WaitBox box(QStringLiteral("Aguarde..."));
    kit::ScopedBackend use(sb);
    EXPECT_FALSE(CONSUPLA1GRU_PARA_CONTA(box, *pla));
}

TEST_F(ChartActions, CellEditsStoreTheCodeWithItsLevelAndTheReferentialCodesAsTyped)
{
    ChartGridSource src(*pla, mask);
    pla->setOrder("plano3");
    pla->goTop();
    // Only the classified code and the two referential codes are editable, checked here against
    // columns 0, 2 and 7.
    ASSERT_TRUE(src.canEdit(1) && src.canEdit(5) && src.canEdit(6));
    EXPECT_FALSE(src.canEdit(0) || src.canEdit(2) || src.canEdit(7));
    // Row 6 in plano3 order: 1, 11, 110, 1101, 12, 2, 21.
    const int row = 6;  // 21 FORNECEDORES
    EXPECT_EQ(src.cell(row, 0), "000012");
    // The edit moves the account to its new place, so later edits use currentRow rather than row.
    // The masked 1.1.01 is stored as the digits 1101, with the level that FUN_GRAU gives it.
    EXPECT_TRUE(src.setCell(row, 1, "1.1.01"));
    EXPECT_TRUE(src.setCell(src.currentRow(), 5, "9.99"));  // no look-up in the referential chart
    EXPECT_TRUE(src.setCell(src.currentRow(), 6, "x"));
    pla->setOrder("plano2");
    ASSERT_TRUE(pla->seek("000012"));
    EXPECT_EQ(pla->str("P_CODCTA"), "1101");  // a second 1101: no duplicate check here
    EXPECT_EQ(pla->str("P_GRAU"), FUN_GRAU("1101", mask).toStdString());
    EXPECT_EQ(pla->str("P_CODREF"), "9.99");
    EXPECT_EQ(pla->str("P_CODECF"), "x");

    // Locked elsewhere: nothing is written, without a message.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::PLANO())), "shared",
                                               "record", QString::number(pla->recNo())});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    // While the helper holds the record, setCell returns false, and the value read back afterwards
    // is still the one written before.
    EXPECT_FALSE(src.setCell(src.currentRow(), 5, "1"));
    other.release();
    EXPECT_TRUE(sb.records().empty());
    pla->goTo(pla->recNo());
    EXPECT_EQ(pla->str("P_CODREF"), "9.99");
}

TEST_F(ChartActions, GridCellsShowMaskedCodesAndBalances)
{
    // A negative balance on 1101, row 3, shows in column 17 through the grid's money picture. The
    // unset opening balance in column 7 shows zero in the same picture.
    setBalance("1101", "P03CR", -123456789);
    ChartGridSource src(*pla, mask);
    pla->setOrder("plano3");
    pla->goTop();
    src.reload();
    EXPECT_EQ(src.cell(3, 1).trimmed(), "1.1.01");
    EXPECT_EQ(src.cell(3, 17), base::transform(base::Money::fromCents(-123456789), u"@E 999999999.99"));
    EXPECT_EQ(src.cell(3, 7), base::transform(base::Money::fromCents(0), u"@E 999999999.99"));
}

// The grid reads the chart once and writes a balance in its picture only for a cell shown:
// opening a chart of any size costs the one reading, not twelve months of pictures a row.
TEST_F(ChartActions, GridPutsOnlyTheBalancesShownInTheirPicture)
{
    // P12SF shows in column 7 + 47, the one headed Final 12 on the full screen. Column 7 + 48 lies
    // past the last column and is empty.
    setBalance("110", "P12SF", 98765);
    ChartGridSource src(*pla, mask);
    ASSERT_EQ(src.rowCount(), 7);
    // Reading the chart and showing a code or a name formats no balance; only reading a balance
    // cell adds one to the count.
    EXPECT_EQ(src.cellsFormatted(), 0);
    EXPECT_EQ(src.cell(2, 0), "000035");
    EXPECT_EQ(src.cell(2, 2).trimmed(), "DISPONIVEL");
    EXPECT_EQ(src.cellsFormatted(), 0);
    EXPECT_EQ(src.cell(2, 7 + 47), base::transform(base::Money::fromCents(98765), u"@E 999999999.99"));
    EXPECT_EQ(src.cellsFormatted(), 1);
    EXPECT_EQ(src.cell(2, 7 + 48), "");
}

TEST_F(ChartActions, ListingAsksTheOrderAndHandsTheChartOver)
{
    std::vector<std::string> seen;
    // The listing is replaced by a recorder of the order and the first account handed over, and
    // the hook is emptied again after the loop.
    setChartListing([&](xbase::Table& t, const engine::Mask&) { seen.push_back(std::to_string(t.order()) + ":" + t.str("P_CODCTA")); });
    for (bool alpha : {true, false}) {
        kit::ScriptBackend sb;
        // A yes answer asks for alphabetical order, seen as order 1; a no gives order 3, the
        // classified code.
        alpha ? sb.answerYes() : sb.answerNo();
        kit::ScopedBackend use(sb);
        CONSUPLA1REL(*pla, mask);
        EXPECT_EQ(lines(sb), (std::vector<std::string>{R"(yesno "Pergunta" "Deseja Imprimir em ordem alfabetica")"}));
    }
    setChartListing({});
    EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "3:1"}));  // ATIVO first by name too
}

// ---- the listing on both roads ----

class ChartListingRoads : public ChartActions, protected test::ListingEnv {
protected:
    void SetUp() override
    {
        ChartActions::SetUp();
        // The listing environment is started after the chart is filled, and the company and system
        // names are set for the page heading.
        startListing();
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        reports::installChartListing();
        pla->setOrder("plano3");
        pla->goTop();
        pla->lockRecord();  // ATIVO: level, group and referential code shown
        pla->setStr("P_GRAU", "0");
        pla->setStr("P_CODREF", "1");
        pla->commit();
        pla->unlock();
    }
    void TearDown() override
    {
        // The hook is cleared before the listing environment ends and the fixture closes the
        // chart.
        setChartListing({});
        endListing();
        ChartActions::TearDown();
    }
};

TEST_F(ChartListingRoads, TextRoadInCodeOrder)
{
    // The text printer takes the text road. The spool is read inside the script, after the no
    // answer and before Exit is pressed.
    printers.answer("Matricial");
    kit::ScopedPrinterSystem ps(printers);
    QByteArray bytes;
    kit::ScriptBackend sb;
    sb.answerNo().call([&](kit::Dialog&) { bytes = spooled(); }).press("Exit");
    {
        kit::ScopedBackend use(sb);
        CONSUPLA1REL(*pla, mask);
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // The listing leaves the chart back on its first account.
    EXPECT_EQ(pla->str("P_CODCTA"), "1");

    const std::string today = base::Date::today().dtoc().toStdString();
    const std::string dashes(74, '-');
    std::string want = "\x12\x12\r\n EMPRESA TESTE\x0F";
    // Pagina: and Data: both start at column 105: " PEMK" is 5 characters plus 100 spaces, and "
    // Plano de Contas" is 16 characters plus 89.
    want += "\r\n PEMK" + std::string(100, ' ') + "Pagina:   1";
    want += "\r\n Plano de Contas" + std::string(104 - 15, ' ') + "Data:" + today;
    want += "\x12\r\n\r\n " + dashes;
    want += "\r\n CONTA          COD.RED    NOME DA CONTA                         GRAU GRUPO";
    want += "\r\n " + dashes;
    // Each row places the reduced code after a leading space, the masked code from column 8 and
    // the name from column 25, then level and group from columns 68 and 73 when either is set. For
    // example, row("000019", "1", "ATIVO", "0", "01") is " 000019" padded to 8, then "1" padded to
    // 25, then ATIVO padded to 68, then "0" padded to 73, then "01".
    const auto row = [](std::string red, std::string conta, std::string name, std::string grau, std::string grupo) {
        std::string l = " " + red;
        l.resize(8, ' ');
        l += conta;
        l.resize(25, ' ');
        l += name;
        if (!grau.empty() || !grupo.empty()) {
            l.resize(68, ' ');
            l += grau;
            l.resize(73, ' ');
            l += grupo;
        }
        return "\r\n" + l;
    };
    want += row("000019", "1", "ATIVO", "0", "01");
    // Only ATIVO has a level, set in SetUp; the referential code does not appear on the text road.
    want += row("000027", "1.1", "ATIVO CIRCULANTE", "", "01");
    want += row("000035", "1.1.0", "DISPONIVEL", "", "01");
    want += row("000043", "1.1.01", "CAIXA GERAL", "", "01");
    want += row("000051", "1.2", "REALIZAVEL A LONGO PRAZO", "", "01");
    want += row("000060", "2", "PASSIVO", "", "01");
    want += row("000012", "2.1", "FORNECEDORES NACIONAIS", "", "01");
    want += "\r\n " + std::string(80, '-') + "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
}

TEST_F(ChartListingRoads, GraphicRoadInNameOrder)
{
    printers.answer("Laser");
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    // A yes answer chooses name order; the laser printer takes the graphic road, recorded as a
    // preview.
    sb.answerYes();
    {
        kit::ScopedBackend use(sb);
        CONSUPLA1REL(*pla, mask);
    }
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Plano de Contas");
    ASSERT_EQ(rec.pages, 1);
    QStringList texts;
    int lines = 0;
    // Only the first eight Courier New texts are kept, each with its underline flag. The
    // underlined one is the heading, followed by ATIVO's fields, including its referential code 1.
    for (const auto& op : rec.content.at(0).ops) {
        if (const auto* t = std::get_if<kit::TextOp>(&op)) {
            if (t->font.family == "Courier New" && texts.size() < 8)
                texts << QString::number(t->font.underline) + ":" + t->text.trimmed();
        } else if (std::get_if<kit::LineOp>(&op)) {
            ++lines;
        }
    }
    EXPECT_EQ(texts, (QStringList{"1:CODIGO CONTA            NOME DA CONTA                                     GRAU GRUPO  REFERENCIAL",
                                  "0:000019", "0:1", "0:ATIVO", "0:0", "0:01", "0:1", "0:000027"}));
    EXPECT_EQ(lines, 2);
}

// ---- the whole screen ----

class ChartScreen : public ChartActions {
protected:
    // The fixture's handles are closed so the screen opens its own tables and openTables can be
    // checked empty once it ends; reopen gives back only the chart.
    void closeFixtureTables()
    {
        pla.reset();
        ref.reset();
        ecf.reset();
    }
    void reopen() { pla = core::USE(core::PLANO(), false); }
};

TEST_F(ChartScreen, RunsWithItsGridAndButtons)
{
    closeFixtureTables();
    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) {
          EXPECT_EQ(d.title(), "Cadastro de Plano de Contas");
          kit::Browse* grid = nullptr;
          for (const auto& c : d.controls())
              if (auto* b = dynamic_cast<kit::Browse*>(c.get()))
                  grid = b;
          ASSERT_NE(grid, nullptr);
          // Of the 55 columns, indexes 0 to 6 hold the account, and the balance columns run from
          // Inicial 01 at index 7 to Final 12 at index 54.
          ASSERT_EQ(grid->columns().size(), 55u);
          EXPECT_EQ(grid->columns()[4].header, "º");
          EXPECT_EQ(grid->columns()[54].header, "Final 12");
          EXPECT_EQ(grid->columns()[7].header + "/" + QString::number(grid->columns()[7].width), "Inicial 01/90");
          EXPECT_EQ(grid->source().cell(0, 1).trimmed(), "1");
          EXPECT_EQ(grid->source().cell(3, 1).trimmed(), "1.1.01");
          EXPECT_TRUE(d.find("&Lançamentos")->isEnabled());
      })
        .order("Nome")
        .call([](kit::Dialog& d) {
            kit::Combo* order = d.findAs<kit::Combo>("Ordem");
            ASSERT_NE(order, nullptr);
            EXPECT_EQ(order->items(), (QStringList{"Conta", "Codigo", "Nome", "Trecho"}));
        })
        .press("&Incluir")
        .type("Código Reduzido", "")
        .type("Código da Conta", "3")
        .type("Nome da Conta", "RESULTADO")
        .type("Código Referencial ECD", "1")
        .press("&OK")
        .press("Ajuste Grupos")
        .type("Conta", "3")
        .choose("Grupo da Conta", "04 - Contas de Resultado")
        .press("&Ok")
        .press("&Sair");
    {
        kit::ScopedBackend use(sb);
        CONSUPLA1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // Every table the screen opened has been closed by the time it returns.
    EXPECT_TRUE(xbase::Table::openTables().empty());
    const auto out = lines(sb);
    // The wait box carries the adjustment's title, with its text padded by 40 spaces.
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "wait \"Ajuste de Grupos por contas\" \"Aguarde..." + std::string(40, ' ') + "\""),
              out.end());
    reopen();
    const auto all = accounts();
    // Account 3 is last in classified-code order. Its blank reduced code was filled in as 000078,
    // its level comes from FUN_GRAU and its group from the adjustment, and it has no ECF code.
    EXPECT_EQ(all.back(), "000078|3|RESULTADO|" + FUN_GRAU("3", mask).toStdString() + "|04|1|");
}

// An account added with "&Incluir" is listed at once in its place in the order in force,
// and the list stands on it.
TEST_F(ChartScreen, AnAddedAccountTakesItsPlaceInTheOrderInForce)
{
    closeFixtureTables();
    // Each case adds one more account to the chart.
    const struct {
        const char* order;
        const char* code;
        const char* name;
        QStringList names;
    } cases[] = {
        {"Conta", "111", "BANCOS",
         {"ATIVO", "ATIVO CIRCULANTE", "DISPONIVEL", "CAIXA GERAL", "BANCOS", "REALIZAVEL A LONGO PRAZO", "PASSIVO",
          "FORNECEDORES NACIONAIS"}},
        {"Nome", "112", "CAIXA PEQUENO",
         {"ATIVO", "ATIVO CIRCULANTE", "BANCOS", "CAIXA GERAL", "CAIXA PEQUENO", "DISPONIVEL",
          "FORNECEDORES NACIONAIS", "PASSIVO", "REALIZAVEL A LONGO PRAZO"}},
    };
    // The cases run on one chart, so the Nome case also lists BANCOS, which the Conta case added.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.order);
        QStringList names;
        QString current;
        kit::ScriptBackend sb;
        sb.order(k.order)
            .press("&Incluir")
            .type("Código Reduzido", "")
            .type("Código da Conta", k.code)
            .type("Nome da Conta", k.name)
            .type("Código Referencial ECD", "1")
            .press("&OK")
            .call([&](kit::Dialog& d) {
                // The grid's names and current row are read after OK, while the screen is still
                // open.
                for (const auto& c : d.controls())
                    if (auto* b = dynamic_cast<kit::Browse*>(c.get())) {
                        for (int r = 0; r < b->source().rowCount(); ++r)
                            names << b->source().cell(r, 2).trimmed();
                        current = b->source().cell(b->source().currentRow(), 2).trimmed();
                    }
            })
            .press("&Sair");
        {
            kit::ScopedBackend use(sb);
            CONSUPLA1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(names, k.names);
        EXPECT_EQ(current, k.name);
    }
}

// The README's walk adds an account as its step words it: the values in backquotes typed
// key by key into the field that has the focus, the keys and buttons it names pressed.
TEST_F(ChartScreen, ReadmeWalkKeysAnAccount)
{
    closeFixtureTables();
    // The step runs from its heading to the next numbered step, with whitespace collapsed so that
    // matches can cross line breaks.
    const QString readme = QString::fromUtf8(test::readAll(test::sourcePath("../README.md")));
    const qsizetype from = readme.indexOf("4. **A few accounts.**");
    const qsizetype to = readme.indexOf("5. **", from);
    ASSERT_GE(from, 0) << "the walk has no step for the accounts";
    ASSERT_GT(to, from);
    const QString step = readme.mid(from, to - from).simplified();
    kit::ScriptBackend sb;
    sb.press("&Incluir");
    // The three alternatives are text in backquotes, press Enter or Tab, and press followed by a
    // quoted button name; captures 1, 2 and 3 tell them apart.
    static const QRegularExpression walk(QStringLiteral("`([^`]+)`|\\bpress (Enter|Tab)\\b|\\bpress \"([^\"]+)\""));
    QStringList done;
    for (auto it = walk.globalMatch(step); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            const QString typed = m.captured(1);
            sb.call([typed](kit::Dialog& d) {
                for (QChar c : typed) {
                    // The focused field is looked up again for each character typed.
                    auto* g = dynamic_cast<kit::Get*>(d.focused());
                    ASSERT_NE(g, nullptr) << "no field has the focus for " << typed.toStdString();
                    d.type(*g, QString(c), false, false);
                }
            });
        } else if (!m.captured(2).isEmpty()) {
            // Enter is sent as the key named Return.
            sb.key(m.captured(2) == "Enter" ? QStringLiteral("Return") : m.captured(2));
        } else {
            sb.press(m.captured(3));
        }
        done << m.captured(0);
    }
    // The step must press &OK; if it does not, the matches taken are printed.
    ASSERT_TRUE(done.contains("press \"&OK\"")) << done.join(' ').toStdString();
    sb.press("&Sair");
    {
        kit::ScopedBackend use(sb);
        CONSUPLA1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u) << done.join(' ').toStdString();
    // front is reached only when the expectation fails, which is when messages is not empty.
    EXPECT_TRUE(sb.messages().empty()) << sb.messages().front().toLine().toStdString();
    reopen();
    const auto all = accounts();
    // The group is left as the list offers it: the walk names the choice without making it.
    EXPECT_NE(std::find(all.begin(), all.end(), "000078|11011001|CAIXA GERAL|4|||"), all.end())
        << "keyed: " << done.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ChartScreen, TableHeldExclusivelyElsewhereEndsTheScreen)
{
    closeFixtureTables();
    struct Case {
        const core::TableDef& def;
        const char* message;
    };
    // PLANO and HISTOR are each held exclusively by the helper. The screen then shows one message,
    // spelled as each case gives it, and returns with no table left open.
    const Case cases[] = {
        {core::PLANO(), R"(info "Informação" "Arquivo está em uso em modo exclusivo")"},
        {core::HISTOR(), R"(info "informação" "arquivo está em uso em modo exclusivo")"},
    };
    for (const Case& c : cases) {
        test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(c.def)), "exclusive"});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend use(sb);
            CONSUPLA1();
        }
        other.release();
        EXPECT_EQ(lines(sb), (std::vector<std::string>{c.message}));
        EXPECT_TRUE(xbase::Table::openTables().empty());
    }
}

} // namespace
