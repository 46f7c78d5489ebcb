// The entry screen and its entry dialogs, run headless over a company data root.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/entries_listing.h"
#include "bookkeeping/grid.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"
#include "bookkeeping/entries_fixture.h"
#include "support/browselook.h"
#include "support/companyroot.h"
#include "support/testsupport.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

using namespace pemk;
using namespace pemk::bookkeeping;
using core::App;

namespace {

} // namespace

using namespace pemk::test;

namespace {

// ---- opening the screen ----

TEST_F(Entries, EveryMonthPostedRefusesBeforeAnyPeriodDialog)
{
    // The twelve DIARmm24 files make every month of 2024 a posted month, so no month is left to
    // open.
    touch("PLANO23.DBF");  // year 24 is the working year
    for (int m = 1; m <= 12; ++m)
        touch(QStringLiteral("DIAR%1%2.DBF").arg(m, 2, 10, QChar('0')).arg("24"));
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    // The script has no steps, so the screen shows only the info message and returns false without
    // running the period dialog.
    EXPECT_FALSE(CADLOT1());
    EXPECT_EQ(messages(sb), std::vector<QString>{msg("info", kInfo,
                                                     "Já foi digitado o ano de 2024 não é possivel abrir mais "
                                                     "nenhum mês para digitação !")});
}

// The account dialogs the entry screens open offer the ECF rows of the open company's regime;
// the delete question names the user.
TEST_F(Entries, ScreenTablesCarryTheCompanysRegime)
{
    // The App values entryTablesFor copies into the screen's tables.
    App::get().VPLANECF = "02";
    App::get().USUARIO = "ANA";
    {
        // Kept in its own block so the screen's tables go away before CLOSEALL closes whatever is
        // still open.
        EntryTables screen = entryTablesFor(engine::Period(3, 24), App::get());
        ASSERT_EQ(openEntryTables(screen), EntryOpen::Opened);
        EXPECT_EQ(screen.regime, "02");
        EXPECT_EQ(screen.user, "ANA");
    }
    core::CLOSEALL();
}

// Each refused period shows an attention message and brings the period dialog back, so one script
// tries three periods and then cancels.
TEST_F(Entries, PeriodChainFailuresReturnToThePeriodDialog)
{
    // January has an entry file, DIAR0224 marks February posted, and PLANO25.DBF gives 2025 a
    // chart.
    makeLote("01", "24");
    touch("DIAR0224.DBF");
    touch("PLANO25.DBF");
    kit::ScriptBackend sb;
    // January 2024 without December 2023.
    sb.type("Mês", "01").type("Ano", "24").press("&Ok")
        .expectMessage(kAttention, "O mês anterior não foi digitado.")
        // A closed year (with February of 25 keyed: LOTE0225 missing would come first).
        .call([&](kit::Dialog&) { makeLote("12", "24"); makeLote("01", "25"); })
        .type("Mês", "02").type("Ano", "25").press("&Ok")
        .expectMessage(kAttention, "Atenção o ano , ja foi finalizado, se voce deseja alterar e necessário "
                                   "restaurar o encerramento do ano.")
        // A posted month.
        .type("Mês", "02").type("Ano", "24").press("&Ok")
        .expectMessage(kAttention, "Sera necessário restaurar o mês")
        .press("&Cancela");
    kit::ScopedBackend use(sb);
    // Cancelling the period dialog still ends the screen with true.
    EXPECT_TRUE(CADLOT1());
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // One message for each refused period.
    EXPECT_EQ(messages(sb).size(), 3u);
}

// The month posted at another station after the period chain and before its entry file is
// open (here while the screen makes the new month's file and index): once the file is open
// the screen finds the journal, says so and brings the period dialog back, on both screens.
TEST_F(Entries, AMonthPostedBeforeItsFileOpensBringsThePeriodDialogBack)
{
    // March's chain needs February's file; without it the screen would refuse March because the
    // month before was not keyed.
    makeLote("02", "24");
    // Both entry screens run the same script and checks.
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"CADLOT1", [] { EXPECT_TRUE(CADLOT1()); }},
        {"CADLOT2", [] { CADLOT2(); }},
    };
    for (const auto& [name, screen] : screens) {
        SCOPED_TRACE(name);
        // Every pass starts with March missing, so the screen makes its file and index afresh.
        QFile::remove(company("LOTE0324.DBF"));
        QFile::remove(company("LOTE0324.CDX"));
        QFile::remove(company("DIAR0324.DBF"));
        // The first window after the period dialog is the progress of the new file's making.
        struct PostedMeanwhile : kit::ScriptBackend {
            std::function<void()> post;
            QString periodDialog;
            // Remembers the first dialog's title as the period dialog. The first dialog with
            // another title runs post once (std::exchange empties it first), so the journal
            // appears while the new file is being made. The scripted steps then handle the dialog
            // as usual.
            int runDialog(kit::Dialog& d) override
            {
                if (periodDialog.isEmpty())
                    periodDialog = d.title();
                else if (d.title() != periodDialog && post)
                    std::exchange(post, nullptr)();
                return ScriptBackend::runDialog(d);
            }
        } sb;
        // Creating DIAR0324 makes March a posted month.
        sb.post = [&] { touch("DIAR0324.DBF"); };
        sb.type("Mês", "03").type("Ano", "24").press("&Ok")
            .expectMessage(kAttention, "Sera necessário restaurar o mês")
            .press("&Cancela");
        {
            // The backend stays in use only while the screen runs; the checks below read what it
            // recorded.
            kit::ScopedBackend use(sb);
            screen();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(messages(sb), std::vector<QString>{msg("alert", kAttention, "Sera necessário restaurar o mês")});
        // The refusal and the cancel leave no table open.
        EXPECT_TRUE(xbase::Table::openTables().empty());
    }
}

TEST_F(Entries, NewMonthGetsItsFileAndIndexAndAnEmptyBrowse)
{
    // February's file lets March pass the period chain.
    makeLote("02", "24");
    kit::ScriptBackend sb;
    int rows = -1;
    QString band;
    // On the screen dialog, 602 is the browse and 601 the title strip.
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").call([&](kit::Dialog& d) {
        rows = d.findAs<kit::Browse>("602")->source().rowCount();
        band = d.findAs<kit::TitleStrip>("601")->caption();
        // With no entries, reports are disabled while keying stays enabled.
        EXPECT_FALSE(d.find("&Relatórios")->isEnabled());
        EXPECT_TRUE(d.find("&Digitação")->isEnabled());
        EXPECT_EQ(d.find("&Digitação")->tooltip(), "Digitar Lançamento");
    }).press("&Retornar");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(band, "Digitação da Contabilidade do Mês/Ano: 03/24");
    // The screen made both March's file and its index.
    EXPECT_TRUE(xbase::Table::exists(company("LOTE0324.DBF").toStdString()));
    EXPECT_TRUE(xbase::fileExists(core::indexPath(core::LOTE("03", "24")))) << QDir(company("")).entryList().join(" ").toStdString();
    EXPECT_EQ(App::get().session().mask.ndi, 0);  // the screen's mask was its own: App's is untouched
    EXPECT_TRUE(xbase::Table::openTables().empty());
    EXPECT_FALSE(App::get().period());  // the month went to the screen, not into App
}

TEST_F(Entries, ScreenButtonsKeyAnEntryAndShowTheDifferences)
{
    makeLote("02", "24");
    kit::ScriptBackend sb;
    int rowsAfter = -1;
    QString firstCell;
    std::vector<QString> titles;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .press("&Digitação")
        .type("Dia", "07").type("Débito", "43").type("Crédito", "51").type("Valor", "25,50").press("&Ok")
        .press("&Sair")  // a blank standard-text code opens the lookup
        .press("&Cancela")
        .call([&](kit::Dialog& d) {
            auto* b = d.findAs<kit::Browse>("602");
            rowsAfter = b->source().rowCount();
            // Column 6 is the entry's value.
            firstCell = b->source().cell(0, 6);
        })
        .press("&Localizar Diferenças")
        .call([&](kit::Dialog& d) { titles.push_back(d.title()); })
        .press("Sai&r")
        .press("&Retornar");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(rowsAfter, 1);
    EXPECT_EQ(firstCell, "25,50");
    // The one entry has equal debit and credit, so the finder's title names no day.
    EXPECT_EQ(titles, std::vector<QString>{"LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): "});
    EXPECT_TRUE(xbase::Table::openTables().empty());
}

TEST_F(Entries, TableHeldExclusivelyElsewhereEndsTheScreen)
{
    makeLote("02", "24");
    makeLote("03", "24", kMarch);
    // The helper process holds the reference chart exclusively; "ready" means the lock is held
    // before the screen starts.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::PLANOREF())), "exclusive"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    // The screen reports the file in use and ends; it still returns true and leaves no table open.
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").expectMessage(kInfo, "Arquivo está em uso em modo exclusivo");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_TRUE(xbase::Table::openTables().empty());
    // Lets the helper process drop its lock and end.
    other.release();
}

// ---- the browse ----

TEST_F(Entries, EntryValueAndItsSideColours)
{
    // One line for each case: balanced, debit larger, credit only, debit only, and neither side.
    makeLote("03", "24", {
        {"000001", "20240301", "000043", "000051", 10000, 10000, "", ""},
        {"000002", "20240301", "000043", "000051", 10000, 9000, "", ""},
        {"000003", "20240301", "", "000051", 0, 5000, "", ""},
        {"000004", "20240301", "000043", "", 7000, 0, "", ""},
        {"000005", "20240301", "", "", 0, 0, "", ""},
    });
    openScreenTables();
    const QColor blue(0, 0, 255), red(255, 0, 0), orange(250, 104, 0), black(0, 0, 0), white(255, 255, 255);
    const QColor light(202, 228, 255);
    const struct {
        int64_t value;
        QColor side;
    } expected[] = {{10000, black}, {10000, orange}, {5000, red}, {7000, blue}, {0, black}};
    // Read in lote1 order from the first line, the order openScreenTables left.
    xbase::Table& lote = *t.lote;
    lote.goTop();
    for (const auto& e : expected) {
        EXPECT_EQ(CADLOT1VALOR_DIGITACAO(lote).cents(), e.value);
        // The first and last colours follow the side; the middle two are the same light blue and
        // white for every line.
        EXPECT_EQ(CADLOT1VALOR_DIGITACAO_MUDACOR(lote), (ValueColours{e.side, light, white, e.side}));
        lote.skip();
    }
}

TEST_F(Entries, BrowseShowsEveryColumnAndTheNameLookups)
{
    makeLote("03", "24", kMarch);
    openScreenTables();
    // The browse rows over the month, looking names up through the separate lookup handles.
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.cell(0, 0), "000001");
    // Column 1 shows only the day of DATALA, as two digits.
    EXPECT_EQ(rows.cell(0, 1), "04");
    // Column 3 is the debit account's name and column 5 the credit account's name, both taken from
    // the reduced codes.
    EXPECT_EQ(rows.cell(0, 3), "CAIXA GERAL");
    EXPECT_EQ(rows.cell(1, 5), "BANCO DO BRASIL");
    // Column 6 shows the value in the 0,00 form: 5000 gives 50,00.
    EXPECT_EQ(rows.cell(1, 6), "50,00");
    // Column 8 is the standard text's name and column 9 the complement.
    EXPECT_EQ(rows.cell(0, 8), "PAGAMENTO");
    EXPECT_EQ(rows.cell(1, 9), "RECEBIMENTO DE CLIENTE");
    EXPECT_EQ(rows.orderName(), "lote1");
    // The lookups: a code read as a number; blank and unknown codes give "".
    EXPECT_EQ(NOMECONTACONTABI1(*t.plapesq, "43"), "CAIXA GERAL");
    EXPECT_EQ(NOMECONTACONTABI1(*t.plapesq, "      "), "");
    EXPECT_EQ(NOMECONTACONTABI1(*t.plapesq, "999999"), "");
    // The text code 002 is found from 2 because the code is read as a number.
    EXPECT_EQ(NOMEHISTOCONTABIL(*t.hispesq, "2"), "RECEBIMENTO");
    EXPECT_EQ(NOMEHISTOCONTABIL(*t.hispesq, "9"), "");
}

namespace {

// The colour most pixels of a cell of the browse show (its background), and whether
// any pixel of it is near black (its text, drawn black).
struct CellLook {
    QColor back;
    bool blackText = false;
};

// The rectangle comes from viewport positions, so it matches the grabbed viewport image. Every
// pixel inside it is counted by colour, and the commonest colour is returned as the background. On
// a tie, max_element keeps the first maximum, which is the lowest rgb value because the map is
// ordered by key.
CellLook cellLook(const QImage& shot, const QTableView& tv, int row, int column)
{
    const QRect cell(tv.columnViewportPosition(column), tv.rowViewportPosition(row), tv.columnWidth(column),
                     tv.rowHeight(row));
    std::map<QRgb, int> count;
    CellLook look;
    // One pixel in from the lines between the cells.
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left() + 1; x < cell.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            ++count[c.rgb()];
            // A pixel counts as text when all three channels are below 60.
            if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                look.blackText = true;
        }
    look.back = QColor(std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
                           return a.second < b.second;
                       })->first);
    return look;
}

// The browse of the dialog laid out by the Qt back-end as the user sees it, and its
// picture.
template <class Check> void lookAt(kit::Dialog& d, kit::Browse& b, Check check)
{
    // DialogLayout builds the Qt widgets for the dialog, and b.widget is then the table view.
    kit::DialogLayout laid(d);
    auto* tv = qobject_cast<QTableView*>(b.widget);
    ASSERT_TRUE(tv);
    // The viewport is grabbed as rendered, so the check sees the cells as the user would.
    check(*tv, tv->viewport()->grab().toImage());
}

} // namespace

// As the Qt back-end draws it: black text on light blue, the line under the cursor
// black on white, the entry value in its own side colours on either.
TEST_F(Entries, ListIsBlackOnLightBlueWithTheCurrentLineBlackOnWhite)
{
    makeLote("02", "24");
    makeLote("03", "24", kMarch);
    const QColor light(202, 228, 255), white(255, 255, 255), blue(0, 0, 255);
    kit::ScriptBackend sb;
    bool looked = false;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").call([&](kit::Dialog& d) {
        auto* b = d.findAs<kit::Browse>("602");
        // The cursor starts on the first line, entry 000001.
        ASSERT_EQ(b->currentRow(), 0);
        lookAt(d, *b, [&](QTableView& tv, const QImage& shot) {
            // Column 6 must fit inside the image, or cellLook would read pixels outside it.
            ASSERT_LE(tv.columnViewportPosition(6) + tv.columnWidth(6), shot.width());
            looked = true;
            for (int column : {0, 1}) {  // the number and the day, on every line
                SCOPED_TRACE(column);
                const CellLook current = cellLook(shot, tv, 0, column), other = cellLook(shot, tv, 1, column);
                EXPECT_EQ(current.back, white) << current.back.name().toStdString();
                EXPECT_TRUE(current.blackText);
                EXPECT_EQ(other.back, light) << other.back.name().toStdString();
                EXPECT_TRUE(other.blackText);
            }
            // Line 1 is debit only: white on blue while current; line 2, credit only, red
            // on light blue.
            EXPECT_EQ(cellLook(shot, tv, 0, 6).back, blue);
            EXPECT_EQ(cellLook(shot, tv, 1, 6).back, light);
            // The last column, whose start is in sight and whose middle is not, has its
            // caption in sight.
            QHeaderView* header = tv.horizontalHeader();
            // Scrolls so the last section starts 60 pixels inside the header's right edge: its
            // viewport position becomes width - 60. The assert below then checks that its middle
            // lies past the edge.
            tv.horizontalScrollBar()->setValue(header->sectionPosition(9) - header->width() + 60);
            ASSERT_GT(header->sectionViewportPosition(9) + header->sectionSize(9) / 2, header->width());
            EXPECT_TRUE(captionInSight(tv, 9));
        });
    }).press("&Retornar");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_TRUE(looked);
}

// The account picker's rows alternate two colours by their position in the order (the
// first, position 1, grey; the second green), the current one highlighted.
TEST_F(Entries, AccountPickerRowsAlternateGreenAndGrey)
{
    makeLote("02", "24");
    makeLote("03", "24");
    const QColor green(190, 215, 190), grey(230, 230, 230);
    kit::ScriptBackend sb;
    QStringList titles;
    // "Débito lupa" is the picker button beside the debit field on the entry dialog.
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").press("&Digitação").press("Débito lupa").call([&](kit::Dialog& d) {
        titles << d.title();
        // The picker's browse is found by control kind, since its name is not given; the last
        // browse wins.
        kit::Browse* b = nullptr;
        for (const auto& c : d.controls())
            if (c->kind() == kit::Control::Kind::Browse)
                b = static_cast<kit::Browse*>(c.get());
        ASSERT_TRUE(b);
        b->pick(2);  // the first two rows away from the highlight
        lookAt(d, *b, [&](const QTableView& tv, const QImage& shot) {
            for (int column = 0; column < 4; ++column) {
                SCOPED_TRACE(column);
                // Rows 0 and 4 are positions 1 and 5 (grey), rows 1 and 3 are positions 2 and 4
                // (green); row 2 holds the highlight and is not checked.
                EXPECT_EQ(cellLook(shot, tv, 0, column).back, grey) << cellLook(shot, tv, 0, column).back.name().toStdString();
                EXPECT_EQ(cellLook(shot, tv, 1, column).back, green) << cellLook(shot, tv, 1, column).back.name().toStdString();
                EXPECT_EQ(cellLook(shot, tv, 3, column).back, green);
                EXPECT_EQ(cellLook(shot, tv, 4, column).back, grey);
            }
        });
    }).press("Sai&r").press("&Cancela").press("&Retornar");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_EQ(titles, QStringList{"Consulta de Plano de Contas"});
}

TEST_F(Entries, ColumnMenuFiltersSearchesOrdersAndClears)
{
    makeLote("03", "24", {
        {"000001", "20240301", "000124", "", 100, 0, "", ""},   // 12 at the start
        {"000002", "20240302", "001205", "", 15000, 0, "", ""}, // in the middle
        {"000003", "20240303", "000051", "", 200, 0, "", ""},
        {"000004", "20240304", "000012", "", 300, 0, "", ""},   // at the end
        {"000005", "20240305", "000043", "", 15000, 0, "", ""},
    });
    openScreenTables();
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    // A host dialog that is never run gives the browse a parent for MENUFILTRAPESQUISA.
    kit::Dialog host("host", 100, 100);
    kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
    // Runs the column menu once with a backend of its own: press picks the menu item, and prompt
    // adds the steps for the dialog that follows. Returns the messages it showed.
    const auto menu = [&](const char* item, int column, std::function<void(kit::ScriptBackend&)> prompt = {}) {
        kit::ScriptBackend sb;
        sb.press(item);
        if (prompt)
            prompt(sb);
        kit::ScopedBackend use(sb);
        MENUFILTRAPESQUISA(100, 100, rows, column, browse);
        EXPECT_EQ(sb.pendingSteps(), 0u);
        return messages(sb);
    };
    // The LANCAM column of every visible row, in browse order.
    const auto lancams = [&] {
        QStringList l;
        for (int i = 0; i < rows.rowCount(); ++i)
            l << rows.cell(i, 0);
        return l.join(',');
    };
    // Filter on the debit code: 12 anywhere.
    QString title;
    menu("Filtrar", 2, [&](kit::ScriptBackend& sb) {
        sb.call([&](kit::Dialog& d) { title = d.findAs<kit::Button>("4002")->caption(); })
            .expectValue("Informe", "      ").type("Informe", "12").press("&Confirmar");
    });
    EXPECT_EQ(title, "Filtrar - Nº da Conta Débito");
    // 000124, 001205 and 000012 hold 12; the other two debit codes do not.
    EXPECT_EQ(lancams(), "000001,000002,000004");
    // Search for an amount within the filter, then one that is not there.
    menu("Pesquisar", 6, [](kit::ScriptBackend& sb) { sb.type("Informe", "150").press("&Confirmar"); });
    EXPECT_EQ(rows.currentRow(), 1);
    // 2,00 belongs to 000003, which the filter hides, so nothing is found and the cursor goes back
    // to row 0.
    EXPECT_EQ(menu("Pesquisar", 6, [](kit::ScriptBackend& sb) { sb.type("Informe", "2").press("&Confirmar"); }),
              std::vector<QString>{msg("info", kInfo, "Registro não encontrado!")});
    EXPECT_EQ(rows.currentRow(), 0);
    // "&Retornar" leaves the filter as it was.
    menu("Filtrar", 0, [](kit::ScriptBackend& sb) { sb.press("&Retornar"); });
    EXPECT_EQ(lancams(), "000001,000002,000004");
    // A temporary order on the derived value, kept after clearing the filter.
    menu("Ordem", 6);
    // Ordering by value within the filter: 1,00 (000001), 3,00 (000004), 150,00 (000002).
    EXPECT_EQ(rows.orderName(), "loteEXTR005");
    EXPECT_EQ(lancams(), "000001,000004,000002");
    // The menu caption includes its trailing blanks. Clearing shows all five rows by value: 1,00,
    // 2,00, 3,00, then the two 150,00 rows.
    menu("Limpar   ", 6);
    EXPECT_EQ(lancams(), "000001,000003,000004,000002,000005");
    EXPECT_EQ(rows.orderName(), "loteEXTR005");
    // Ordering by debit code: 000012, 000043, 000051, 000124, 001205, giving 4, 5, 3, 1, 2.
    menu("Ordem", 2);
    EXPECT_EQ(rows.orderName(), "loteTEMP003");
    EXPECT_EQ(lancams(), "000004,000005,000003,000001,000002");
    // A derived name begins with the typed letters, upper-cased.
    menu("Filtrar", 3, [](kit::ScriptBackend& sb) { sb.type("Informe", "cai").press("&Confirmar"); });
    // CAIXA GERAL (000005) and CAIXA PEQUENO (000001) start with CAI, listed in the debit-code
    // order still in force.
    EXPECT_EQ(lancams(), "000005,000001");
    // Putting back the permanent tag replaces the temporary order.
    rows.setTag("lote1");
    EXPECT_EQ(rows.orderName(), "lote1");
}

// ---- the entry dialogs ----

TEST_F(Entries, DayMustExistInTheWorkingMonth)
{
    const struct {
        const char* mm;
        const char* yy;
        const char* day;
        bool ok;
    } cases[] = {{"04", "24", "31", false}, {"04", "24", "30", true}, {"02", "23", "29", false},
                 {"02", "24", "29", true},  {"03", "24", "32", false}, {"03", "24", "00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mm) + c.yy + " " + c.day);
        EntryValues v;
        v.day = c.day;
        EXPECT_EQ(COLMESANO(*engine::Period::fromText(c.mm, c.yy), v), c.ok);
    }
    EntryValues v;
    // A one-digit day is zero-padded and the weekday filled in; 3 March 2024 is a Sunday.
    v.day = "3";
    ASSERT_TRUE(COLMESANO(engine::Period(3, 24), v));
    EXPECT_EQ(v.day, "03");
    EXPECT_EQ(v.weekday, "Domingo");
}

TEST_F(Entries, AccountValidators)
{
    makeLote("03", "24");
    openScreenTables();
    xbase::Table& pla = *t.pla;
    {
        // A short code is zero-filled and found.
        EntryValues v;
        // The code is taken with its trailing blanks, as an entry field holds it.
        v.contad = "43    ";
        EXPECT_TRUE(CHECKPLTD(pla, t.mask, t.regime, v));
        EXPECT_EQ(v.contad, "000043");
        EXPECT_EQ(v.nomed, "CAIXA GERAL");
    }
    {
        // A synthetic account is refused and blanked.
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EntryValues v;
        v.contad = "000035";
        // The refusal message gives the full code 1101 split by the mask's levels, as 1.1.01.
        EXPECT_FALSE(CHECKPLTD(pla, t.mask, t.regime, v));
        EXPECT_TRUE(v.contad.trimmed().isEmpty());
        EXPECT_EQ(messages(sb), std::vector<QString>{msg("info", kInfo, "000035 - Conta sintetica\r\n1.1.01 DISPONIVEL")});
    }
    {
        // Not found: the picker; the account chosen there is taken.
        kit::ScriptBackend sb;
        // The unknown code brings a message and then the picker. pick(4) is the fifth chart row in
        // code order, 11010002, so its reduced code 000051 is taken.
        sb.expectMessage(kInfo, "Codigo Reduzido não encontrado !!!").pick(4).activate();
        kit::ScopedBackend use(sb);
        EntryValues v;
        v.contac = "777777";
        v.contad = "000043";
        EXPECT_TRUE(CHECKPLTC(pla, t.mask, t.regime, v));
        EXPECT_EQ(v.contac, "000051");
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    {
        // A synthetic account under the credit picker's cursor: one message, refused.
        kit::ScriptBackend sb;
        // pick(2) lands on 1101 (000035), a synthetic account, so leaving the picker gives a
        // second message and the credit stays blank.
        sb.pick(2).press("Sai&r");
        kit::ScopedBackend use(sb);
        EntryValues v;
        v.contac = "777777";
        EXPECT_FALSE(CHECKPLTC(pla, t.mask, t.regime, v));
        EXPECT_TRUE(v.contac.trimmed().isEmpty());
        EXPECT_EQ(messages(sb), (std::vector<QString>{msg("info", kInfo, "Codigo Reduzido não encontrado !!!"),
                                                      msg("info", kInfo, "000035 - Conta sintetica\r\n1.1.01 DISPONIVEL")}));
    }
    {
        // Blank credit: accepted beside a debit, refused alone.
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EntryValues v;
        v.contad = "000043";
        // A blank credit passes while the debit holds a code; once both are blank the check
        // refuses.
        EXPECT_TRUE(CHECKPLTC(pla, t.mask, t.regime, v));
        v.contad = "      ";
        EXPECT_FALSE(CHECKPLTC(pla, t.mask, t.regime, v));
        EXPECT_EQ(messages(sb), std::vector<QString>{msg("info", kInfo,
                                                         "É Necessario digitar algum codigo no Débito ou no Crédito")});
    }
}

// The README's walk gives a reduced code as the user types it into the entry fields.
TEST_F(Entries, ReadmeGivesTheReducedCodeAsTheEntryFieldsTakeIt)
{
    const QString readme = QString::fromUtf8(readAll(sourcePath("../README.md")));
    // Written plain: the account step's backquotes are what the user types there.
    const QRegularExpression example(QStringLiteral("the short code entries use, such as ([0-9]+)"));
    // simplified joins the lines of the README, so the phrase matches even when it is wrapped.
    const QRegularExpressionMatch m = example.match(readme.simplified());
    ASSERT_TRUE(m.hasMatch()) << "the walk names no reduced code";
    const QString code = m.captured(1);
    makeLote("03", "24");
    openScreenTables();
    EntryValues v;
    v.contad = code;
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CHECKPLTD(*t.pla, t.mask, t.regime, v));
    // A short code would come back zero-filled (43 becomes 000043), so this holds only when the
    // README gives the stored six-digit form.
    EXPECT_EQ(v.contad, code) << "the entry field stores another form than the walk shows";
}

// F2, F3 and F4, once a day was accepted, hold in every window until the keying ends.
TEST_F(Entries, FunctionKeysHoldInEveryWindowUntilTheKeyingEnds)
{
    makeLote("03", "24");
    openScreenTables();
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    kit::Dialog host("host", 100, 100);
    kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
    // The tables, the rows and the browse that the entry routines act on together.
    EntryContext ctx{t, rows, browse};
    kit::ScriptBackend sb;
    std::vector<QString> titles;
    const auto title = [&](kit::Dialog& d) { titles.push_back(d.title()); };
    // Day 05 is accepted, so F2 opens the debit picker, F4 inside it opens the standard-text
    // lookup, and Sair leaves that lookup. A row is picked, the fields are typed and Ok saves the
    // entry. The next entry's dialog then answers F3 before its day is accepted, and Cancela ends
    // the keying.
    sb.type("Dia", "05")
        .key("F2").call(title)
        .key("F4").call(title)  // from inside the debit picker
        .press("&Sair")
        .pick(4).activate()
        .type("Débito", "43").type("Crédito", "124").type("Valor", "100").type("Histórico", "1")
        .press("&Ok")
        .key("F3").call(title)  // the next entry's dialog, before its day is accepted
        .pick(4).activate()
        .press("&Cancela");
    {
        kit::ScopedBackend use(sb);
        // CADLOT1INC keeps opening entry dialogs until one is cancelled.
        CADLOT1INC(ctx);
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(titles, (std::vector<QString>{"Consulta de Plano de Contas", "Consulta de Historicos",
                                            "Consulta de Plano de Contas"}));
    // Once CADLOT1INC returns, none of the three keys is bound.
    for (int k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4})
        EXPECT_FALSE(kit::programKeyBound(k)) << "released when the keying ends";
}

TEST_F(Entries, NewEntriesAreKeyedOneAfterAnother)
{
    makeLote("03", "24");
    openScreenTables();
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    kit::Dialog host("host", 100, 100);
    kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
    EntryContext ctx{t, rows, browse};
    kit::ScriptBackend sb;
    QString title, picker;
    QStringList figures;
    // Reads the three day totals shown by name on the entry dialog.
    const auto dayFigures = [](kit::Dialog& d) {
        QStringList out;
        for (const char* name : {"Saldo Débito", "Saldo Crédito", "Saldo Final"})
            out << d.findAs<kit::Say>(QString::fromUtf8(name))->text().trimmed();
        return out;
    };
    sb.call([&](kit::Dialog& d) { title = d.title(); })
        .expectValue("Dia", "01")
        // Both codes blank and no amount: "&Ok" says so and keeps the dialog.
        .press("&Ok")
        .expectMessage(kInfo, "É Necessario digitar algum lançamento no Débito ou Crédito")
        .type("Dia", "05")
        // F2 opens the debit picker once a day was accepted.
        .key("F2").call([&](kit::Dialog& d) { picker = d.title(); }).pick(4).activate()
        .expectValue("Débito", "000051")
        .type("Débito", "43").keys("Crédito", "")
        .press("&Ok")
        .expectMessage(kInfo, "É Necessario digitar algum valor no lançamento")
        .type("Valor", "1200").type("Histórico", "1")
        .type("Complemento", "PAGAMENTO DE").type("Complemento 2", "FORNECEDOR")
        .press("&Ok")
        // The next entry starts from the one saved, its day's figures counting it.
        .expectValue("Débito", "000043").expectValue("Dia", "05")
        .call([&](kit::Dialog& d) { figures = dayFigures(d); })
        .type("Dia", "05")
        .call([&](kit::Dialog& d) { EXPECT_EQ(dayFigures(d), figures); })
        .type("Débito", "5100").type("Crédito", "124").type("Valor", "100").press("&Ok")
        .expectValue("Débito", "005100").expectValue("Crédito", "000124")
        .press("&Cancela");
    kit::ScopedBackend use(sb);
    CADLOT1INC(ctx);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(title, "LANÇAMENTOS DO MES:03/24  - Digitação");
    EXPECT_EQ(picker, "Consulta de Plano de Contas");
    // The entry saved on day 5 counts only on the debit side: 1.200,00 debit, 0,00 credit,
    // 1.200,00 final.
    EXPECT_EQ(figures, (QStringList{"1.200,00", "0,00", "1.200,00"}));
    xbase::Table& lote = *t.lote;
    lote.setOrder("lote1");
    lote.goTop();
    ASSERT_FALSE(lote.eof());
    EXPECT_EQ(lote.str("LANCAM"), "000001");
    EXPECT_EQ(lote.date("DATALA"), "20240305");
    EXPECT_EQ(lote.str("CONTAD"), "000043");
    // The credit field was cleared before the save, so the first entry is debit only.
    EXPECT_EQ(lote.str("CONTAC"), "");
    EXPECT_EQ(lote.scaled("VALORD"), 120000);
    EXPECT_EQ(lote.scaled("VALORC"), 0);
    EXPECT_EQ(lote.str("HISTOR"), "001");
    // The two complement fields are joined into COMPLE with no space between them.
    EXPECT_EQ(lote.str("COMPLE"), "PAGAMENTO DEFORNECEDOR");
    lote.skip();
    EXPECT_EQ(lote.str("LANCAM"), "000002");
    EXPECT_EQ(lote.str("CONTAD"), "005100");
    EXPECT_EQ(lote.str("CONTAC"), "000124");
    EXPECT_EQ(lote.scaled("VALORD"), 10000);
    // One typed value of 100 fills both sides when both codes are given.
    EXPECT_EQ(lote.scaled("VALORC"), 10000);
    lote.skip();
    EXPECT_TRUE(lote.eof());
}

TEST_F(Entries, EditOfACreditOnlyLine)
{
    makeLote("03", "24", kMarch);
    openScreenTables();
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    kit::Dialog host("host", 100, 100);
    kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
    EntryContext ctx{t, rows, browse};
    // Browse row 1 is entry 000002, the credit-only 50,00 line.
    rows.goTo(1);
    kit::ScriptBackend sb;
    // The value field holds the amount right-aligned in its width.
    sb.expectValue("Valor", "        50,00").expectValue("Crédito", "000051")
        .type("Valor", "60").press("&Ok");
    {
        kit::ScopedBackend use(sb);
        EXPECT_TRUE(CADLOT1ALT(ctx));
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    // Record numbers start at 1, so record 2 is the browse's row 1.
    t.lote->goTo(2);
    EXPECT_EQ(t.lote->scaled("VALORC"), 6000);
    // Only the credit side changes on a credit-only line.
    EXPECT_EQ(t.lote->scaled("VALORD"), 0);
    EXPECT_EQ(t.lote->str("LANCAM"), "000002");
    EXPECT_EQ(t.lote->str("COMPLE"), "RECEBIMENTO DE CLIENTE");

    // Another station holds the line: the edit writes nothing.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(t.lote->path()), "shared", "record", "2"});
    ASSERT_EQ(other.line(), "ready");
    rows.goTo(1);
    kit::ScriptBackend sb2;
    sb2.type("Valor", "70").press("&Ok");
    {
        kit::ScopedBackend use2(sb2);
        // The edit returns false with a stop message, and the value keeps the 6000 saved before.
        EXPECT_FALSE(CADLOT1ALT(ctx));
    }
    EXPECT_EQ(sb2.pendingSteps(), 0u);
    EXPECT_EQ(messages(sb2), std::vector<QString>{msg("stop", kAttention, "Registro em Uso Na Rede")});
    t.lote->goTo(2);
    EXPECT_EQ(t.lote->scaled("VALORC"), 6000);
    other.release();
}

// ---- deletes and the difference finder ----

class EntryOps : public Entries {
protected:
    // Builds the month's file, the screen tables, the rows, a browse on the host and the context,
    // in that order; each needs the one before.
    void open(const std::vector<Line>& lines)
    {
        makeLote("03", "24", lines);
        openScreenTables();
        rows = std::make_unique<EntryRows>(*t.lote, *t.plapesq, *t.hispesq);
        browse = &host.browse(0, 0, 100, 100, *rows);
        ctx = std::make_unique<EntryContext>(EntryContext{t, *rows, *browse});
    }
    // The last two digits of every LANCAM in lote1 order, for example "02,03,04". It leaves the
    // lote at eof in that order.
    QString left()
    {
        QStringList l;
        t.lote->setOrder("lote1");
        for (t.lote->goTop(); !t.lote->eof(); t.lote->skip())
            l << QString::fromStdString(t.lote->str("LANCAM")).right(2);
        return l.join(',');
    }
    // The finder's day lines, read from its dialog into `out` when the dialog runs.
    static void finderLines(kit::ScriptBackend& sb, std::vector<QString>& out)
    {
        sb.call([&](kit::Dialog& d) {
              for (const auto& c : d.controls())
                  if (auto* s = dynamic_cast<kit::Say*>(c.get()); s && s->name().startsWith("dia"))
                      out.push_back(s->text());
          }).press("Sai&r");
    }

    kit::Dialog host{"host", 100, 100};
    kit::Browse* browse = nullptr;
    std::unique_ptr<EntryRows> rows;
    std::unique_ptr<EntryContext> ctx;
};

TEST(EntryFilters, SelectionOfTheDeleteByFilters)
{
    DeleteFilters debit;
    debit.debit = true;
    debit.contad = "000043";
    DeleteFilters debitOthers = debit;
    debitOthers.otherCredits = true;
    DeleteFilters credit;
    credit.credit = true;
    credit.contac = "000051";
    DeleteFilters creditOthers = credit;
    creditOthers.otherDebits = true;
    DeleteFilters numbers;
    numbers.numbers = true;
    numbers.firstNumber = 10;
    // The bounds are given high first, yet 5 and 10 are selected and 11 is not: the range covers 5
    // to 10 either way.
    numbers.lastNumber = 5;
    DeleteFilters numbersDay = numbers;
    numbersDay.days = true;
    // With days also checked, 000011 is selected on day 3 though it is outside the number range,
    // and not on day 4.
    numbersDay.firstDay = numbersDay.lastDay = 3;
    const struct {
        const DeleteFilters* f;
        const char *d, *c, *n, *day;
        bool selected;
    } cases[] = {
        {&debit, "000043", "", "000001", "01", true},
        {&debit, "000043", "000051", "000001", "01", false},
        {&debitOthers, "000043", "000051", "000001", "01", true},
        {&debit, "000051", "", "000001", "01", false},
        {&credit, "", "000051", "000001", "01", true},
        {&credit, "000043", "000051", "000001", "01", false},
        {&creditOthers, "000043", "000051", "000001", "01", true},
        {&numbers, "", "", "000005", "01", true},
        {&numbers, "", "", "000010", "01", true},
        {&numbers, "", "", "000011", "01", false},
        {&numbersDay, "", "", "000011", "03", true},
        {&numbersDay, "", "", "000011", "04", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.d) + "/" + c.c + " " + c.n + " " + c.day);
        EXPECT_EQ(entrySelected(*c.f, c.d, c.c, c.n, c.day), c.selected);
    }
}

TEST_F(EntryOps, DeleteByFiltersThroughItsDialog)
{
    open({
        {"000001", "20240301", "000043", "", 100, 0, "", ""},
        {"000002", "20240301", "000043", "000051", 100, 100, "", ""},
        {"000003", "20240302", "000051", "", 100, 0, "", ""},
        {"000004", "20240303", "", "000043", 0, 100, "", ""},
    });
    kit::ScriptBackend sb;
    // The code field 4003 stays disabled until its box is checked.
    sb.call([](kit::Dialog& d) { EXPECT_FALSE(d.find("4003")->isEnabled()); })
        .check("Conta Débito", true).type("4003", "43")
        .call([](kit::Dialog& d) { EXPECT_EQ(d.findAs<kit::Say>("4005")->text(), "CAIXA GERAL"); })
        .press("&Confirmar");
    {
        kit::ScopedBackend use(sb);
        CADLOT1EX1(*ctx);
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(left(), "02,03,04");
}

TEST_F(EntryOps, ClosingEntriesAloneGoWhateverTheOtherBoxes)
{
    open({
        {"000001", "20240331", "000043", "000051", 100, 100, "", "ENCERRAMENTO #E#"},
        {"000002", "20240301", "000043", "", 100, 0, "", ""},
        {"000003", "20240331", "000051", "000043", 100, 100, "", "#E#"},
    });
    DeleteFilters f;
    f.closing = true;
    f.debit = true;
    f.contad = "000043";
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    deleteByFilters(*ctx, f);
    EXPECT_EQ(messages(sb), std::vector<QString>{msg("alert", kAttention,
                                                     "Ao marcar para excluir os lançamentos do encerramento todos os "
                                                     "outros filtros são desprezados!")});
    // The debit filter is ignored, so 000002 stays although its debit is 000043.
    EXPECT_EQ(left(), "02");
}

TEST_F(EntryOps, DeleteOneEntryAsksThenShowsTheFinder)
{
    open(kMarch);
    // The user's name appears in the delete question.
    t.user = "ANA";
    rows->goTo(1);
    {
        kit::ScriptBackend sb;
        // Answering no deletes nothing and shows no finder.
        sb.answerNo();
        kit::ScopedBackend use(sb);
        CADLOT1EXC(*ctx);
        EXPECT_EQ(messages(sb), std::vector<QString>{msg("yesno", "Confirmação", "Deseja excluir este registro ? ANA ")});
    }
    EXPECT_EQ(left(), "01,02,03,04,05");
    rows->goTo(1);
    kit::ScriptBackend sb;
    // Yes deletes browse row 1 (000002), then the finder opens and finderLines closes it.
    sb.answerYes();
    std::vector<QString> lines;
    finderLines(sb, lines);
    {
        kit::ScopedBackend use(sb);
        CADLOT1EXC(*ctx);
    }
    EXPECT_EQ(left(), "01,03,04,05");
    // The four lines left fall on four days, the 4th, 5th, 12th and 15th, one finder line each.
    EXPECT_EQ(lines.size(), 4u);
    // The lote is back in order 1 after the delete.
    EXPECT_EQ(t.lote->order(), 1);
}

TEST_F(EntryOps, FinderCountsAmountsWithoutAccountsAndLaysOutColumns)
{
    std::vector<Line> lines;
    std::vector<std::string> keep;  // the texts the lines point at
    // The reserve stops keep from reallocating while it grows, so the c_str pointers stored in
    // lines stay valid.
    keep.reserve(62);
    for (int d = 1; d <= 31; ++d) {
        keep.push_back(QString::asprintf("%06d", d).toStdString());
        keep.push_back(QString::asprintf("202403%02d", d).toStdString());
    }
    for (int d = 1; d <= 31; ++d)
        lines.push_back({keep[2 * (d - 1)].c_str(), keep[2 * (d - 1) + 1].c_str(), "000043", "000051", 100, 100, "", ""});
    // 100,00 on the debit side with both codes blank, on the 5th: the finder reports it and counts
    // it as that day's difference.
    lines.push_back({"000032", "20240305", "", "", 10000, 0, "", ""});
    open(lines);
    kit::ScriptBackend sb;
    std::vector<std::pair<kit::Rect, QColor>> looks;
    sb.call([&](kit::Dialog& d) {
        for (const auto& c : d.controls())
            if (auto* s = dynamic_cast<kit::Say*>(c.get()); s && s->name().startsWith("dia"))
                looks.push_back({s->rect(), s->fore});
    });
    std::vector<QString> shown;
    finderLines(sb, shown);
    {
        kit::ScopedBackend use(sb);
        EXPECT_TRUE(CADLOT1VIS(*ctx));
    }
    EXPECT_EQ(messages(sb), std::vector<QString>{msg("info", kInfo,
                                                     "Atenção lançamento:000032,com valores no débito, com código "
                                                     "reduzido em branco")});
    ASSERT_EQ(shown.size(), 31u);
    // Balanced days show 0,00.
    EXPECT_EQ(shown[0], "01/03/2024          0,00");
    EXPECT_EQ(shown[4], "05/03/2024        100,00");
    // A day with a difference is drawn in a dark red.
    EXPECT_EQ(looks[4].second, QColor(128, 0, 0));
    // Eight lines a column, a line's height apart; four columns clear of each other.
    EXPECT_EQ(looks[7].first.row, 10 + 7 * 14);
    EXPECT_EQ(looks[8].first.row, 10);
    EXPECT_EQ(looks[8].first.col, 5 + 190);
    // Day 31, index 30, falls in column 30 / 8 = 3, the fourth column.
    EXPECT_EQ(looks[30].first.col, 5 + 3 * 190);
    EXPECT_EQ(t.lote->order(), 1);
    // The finder leaves the lote in order 1 on record 1.
    EXPECT_EQ(t.lote->recNo(), 1u);
}

// The finder and the listing read the month's rows at most once, whatever the month's
// size: each reading looks every line's names up again.
TEST_F(EntryOps, FinderAndListingReadTheRowsAtMostOnce)
{
    open(kMarch);
    // generation tells how many times the rows were read again.
    int before = rows->generation();
    {
        kit::ScriptBackend sb;
        std::vector<QString> shown;
        finderLines(sb, shown);
        kit::ScopedBackend use(sb);
        CADLOT1VIS(*ctx);
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    EXPECT_LE(rows->generation() - before, 1);
    EXPECT_EQ(rows->rowCount(), 5);
    int printed = -1;
    // Replaces the printout with a callback that gets the lote and the record numbers chosen.
    setEntryListing([&](xbase::Table&, const std::vector<uint32_t>& records) { printed = int(records.size()); });
    for (const char* order : {"1. Lançamento", "2. Data"}) {
        SCOPED_TRACE(order);
        before = rows->generation();
        kit::ScriptBackend sb;
        sb.choose("Listagem por", order).press("&Ok");
        {
            kit::ScopedBackend use(sb);
            CADLOT1REL(*ctx);
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(printed, 5);
        EXPECT_LE(rows->generation() - before, 1);
    }
    // An empty function puts the listing back as it was.
    setEntryListing({});
}

TEST_F(EntryOps, ListingGetsTheEntriesOfTheOrderChosenWithinTheFilter)
{
    open(kMarch);
    std::vector<QString> printed;
    int runs = 0;
    setEntryListing([&](xbase::Table& lote, const std::vector<uint32_t>& records) {
        ++runs;
        printed.clear();
        for (uint32_t r : records) {
            lote.goTo(r);
            // Keeps the last digit of each number, so entry 000005 prints as 5.
            printed.push_back(QString::fromStdString(lote.str("LANCAM")).right(1));
        }
    });
    const auto run = [&](std::function<void(kit::ScriptBackend&)> steps) {
        kit::ScriptBackend sb;
        steps(sb);
        kit::ScopedBackend use(sb);
        CADLOT1REL(*ctx);
        EXPECT_EQ(sb.pendingSteps(), 0u);
    };
    // Cancel: nothing printed, the browse stays where it was.
    rows->goTo(3);
    // Cancelling prints nothing and leaves the browse on row 3.
    run([](kit::ScriptBackend& sb) { sb.press("&Cancela"); });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(rows->currentRow(), 3);
    // Within the filter (debit code holding 43), by date; the filter is gone afterwards.
    rows->setFilter(2, "43");
    run([](kit::ScriptBackend& sb) { sb.choose("Listagem por", "2. Data").press("&Ok"); });
    EXPECT_EQ(printed, (std::vector<QString>{"1", "5"}));
    // The listing removes the filter, and all five rows show again.
    EXPECT_FALSE(rows->hasFilter());
    EXPECT_EQ(rows->rowCount(), 5);
    // One day of the month; a day the month lacks is refused.
    run([](kit::ScriptBackend& sb) {
        // Day 32 is refused and focus stays on the day field. 4 March 2024 shows Segunda, and the
        // two entries dated that day are printed.
        sb.choose("Listagem por", "3. Selecionar Data").press("&Ok").type("Dia", "32").expectFocus("Dia")
            .type("Dia", "04").expectValue("Semana", "Segunda").press("&Ok");
    });
    EXPECT_EQ(printed, (std::vector<QString>{"1", "2"}));
    // Two runs, because the cancelled listing printed nothing.
    EXPECT_EQ(runs, 2);
    setEntryListing({});
}

} // namespace
