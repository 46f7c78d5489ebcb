// The grid keying screen, run headless: a month keyed cell by cell, then the
// entry file read back.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/grid.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/qtbackend.h"
#include "support/browselook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::bookkeeping;
using namespace pemk::test;

namespace {

// One line of the entry file as read back.
struct Stored {
    std::string lancam, date, contad, contac;
    int64_t d, c;
    std::string histor, comple;
    bool operator==(const Stored&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Stored& s)
{
    return os << s.lancam << ' ' << s.date << ' ' << s.contad << '/' << s.contac << ' ' << s.d << '/' << s.c << ' '
              << s.histor << " \"" << s.comple << '"';
}

class Grid : public Entries {
protected:
    std::vector<Stored> readBack(const char* mm, const char* yy)
    {
        std::vector<Stored> out;
        core::TablePtr t = core::USE(core::LOTE(mm, yy), false);
        t->setOrder("lote1");
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back({t->str("LANCAM"), t->date("DATALA"), t->str("CONTAD"), t->str("CONTAC"),
                           t->scaled("VALORD"), t->scaled("VALORC"), t->str("HISTOR"), t->str("COMPLE")});
        core::CLOSEALL();
        return out;
    }
    static kit::Browse& grid(kit::Dialog& d) { return *d.findAs<kit::Browse>("Grade"); }
};

TEST_F(Grid, KeyingAMonthCellByCell)
{
    makeLote("03", "24");
    App::get().RESVER = 1280;
    kit::ScriptBackend sb;
    QString title;
    int width = 0, gridWidth = 0, rowsFiltered = -1, rowFound = -1, rowsAfterRefusedAppend = -1;
    std::vector<bool> editable;
    sb.type("Mês", "04").type("Ano", "24").press("&Ok")
        .call([&](kit::Dialog& d) {
            title = d.title();
            width = d.width();
            gridWidth = grid(d).rect().width;
        })
        // A guarded button on an empty file runs; the new line starts with its number only.
        .key("Num++")
        .call([&](kit::Dialog& d) {
            kit::Browse& b = grid(d);
            for (int c = 0; c < static_cast<int>(b.columns().size()); ++c)
                editable.push_back(b.canEditCell(b.currentRow(), c));
            EXPECT_EQ(b.currentColumn(), 1);
        })
        .edit("Débito", "43")  // nothing before the date
        .expectMessage(kInfo, "É Necessario digitar o dia do lançamento!")
        .edit("Dia", "31")
        .expectMessage("Alerta", "31 - dia não existe no mês 04")
        .edit("Dia", "7")
        .call([&](kit::Dialog& d) { EXPECT_EQ(grid(d).currentColumn(), 2); })  // moved on to "Débito"
        .edit("Débito", "43")
        .edit("Valor Débito", "100")
        .edit("Crédito", "51")  // the debit amount becomes the credit amount too
        .edit("His", "1")
        .edit("Complemento", "pagamento de fornecedor")
        .answerYes()  // "Deseja incluir um novo lançamento contábil?": a second line
        // Credit first: the debit account keeps its amount at 0 until "Valor Débito" is keyed.
        .edit("Dia", "08")
        .edit("Crédito", "51")
        .edit("Valor Crédito", "50")
        .edit("Débito", "124")
        .call([&](kit::Dialog& d) { EXPECT_EQ(grid(d).source().cell(1, 6), "0,00"); })
        // A synthetic account: its message, the old account kept, the debit amount 0.
        .edit("Débito", "35")
        .expectMessage(kInfo, "000035 - Conta sintetica\r\n1.1.01 DISPONIVEL")
        .edit("Valor Débito", "50")
        // No standard text yet: the plus key refuses, the cursor stays on the last line.
        .key("Num++")
        .expectMessage(kInfo, "É Necessario digitar algum histórico!")
        .call([&](kit::Dialog& d) {
            rowsAfterRefusedAppend = grid(d).source().rowCount();
            EXPECT_EQ(grid(d).currentRow(), 1);
        })
        .edit("His", "2")
        .edit("Complemento", "recebimento")
        .answerNo()  // the difference finder
        .press("Sai&r")
        // The day filter, then the search by entry number.
        .press("Selecionar Data").type("Dia", "08").press("&Ok")
        .call([&](kit::Dialog& d) { rowsFiltered = grid(d).source().rowCount(); })
        .press("&Pesquisar").answer("2")
        .call([&](kit::Dialog& d) { rowFound = grid(d).currentRow(); })
        .press("&Pesquisar").answer("9")
        .expectMessage(kInfo, "Lançamento não Localizado !!!")
        // By date.
        .choose("Ordem Pesquisa", "Data")
        .press("&Pesquisar").answer("15")
        .expectMessage(kInfo, "Data não Localizada !!!")
        // An empty line appended and left: the guarded buttons refuse, and it goes at the end.
        .key("Num++")
        .edit("Valor Crédito", "5")
        .press("&Pesquisar")
        .expectMessage(kInfo, "É Necessario digitar algum lançamento no Débito ou Crédito!")
        .expectMessage(kAttention, "Atenção conserte o ultimo lançamento, para continuar operando o sistema!")
        .press("Sai&r");
    kit::ScopedBackend use(sb);
    CADLOT2();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(title, "Lançamento do Mês:04/24 ");
    EXPECT_EQ(width, 1150);
    EXPECT_EQ(gridWidth, 565);
    // A new line: the day and the accounts only.
    EXPECT_EQ(editable, (std::vector<bool>{false, true, true, false, true, false, false, false, false, false, false}));
    EXPECT_EQ(rowsAfterRefusedAppend, 2);
    EXPECT_EQ(rowsFiltered, 1);
    EXPECT_EQ(rowFound, 1);
    bool refusedCell = false;
    for (const auto& r : sb.records())
        refusedCell = refusedCell || (r.kind == "refused" && r.text.contains("Valor Crédito"));
    EXPECT_TRUE(refusedCell);
    EXPECT_TRUE(xbase::Table::openTables().empty());
    EXPECT_EQ(readBack("04", "24"),
              (std::vector<Stored>{
                  {"000001", "20240407", "000043", "000051", 10000, 10000, "001", "PAGAMENTO DE FORNECEDOR"},
                  {"000002", "20240408", "000124", "000051", 5000, 5000, "002", "RECEBIMENTO"},
              }));
}

TEST_F(Grid, ClosingMarkerStaysAtTheEndOfTheComplement)
{
    const std::string closing = std::string("ENCERRAMENTO") + std::string(85, ' ') + "#E#";
    makeLote("03", "24");
    makeLote("04", "24", {{"000001", "20240430", "000043", "000051", 100, 100, "001", closing.c_str()}});
    kit::ScriptBackend sb;
    QString shown;
    sb.type("Mês", "04").type("Ano", "24").press("&Ok")
        .call([&](kit::Dialog& d) { shown = grid(d).source().cell(0, 10); })
        .edit("Complemento", "transferencia do resultado")
        .answerNo()
        .press("Sai&r")
        .press("Sai&r");
    kit::ScopedBackend use(sb);
    CADLOT2();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(shown, "ENCERRAMENTO");
    const std::string stored = readBack("04", "24").at(0).comple;
    EXPECT_EQ(stored, "TRANSFERENCIA DO RESULTADO" + std::string(71, ' ') + "#E#");
    // A line without the marker keeps only what the cell holds.
    EXPECT_EQ(gridComplement(QString(100, u'A'), QString(100, u'B')), QString(100, u'A'));
    EXPECT_EQ(gridComplement(QStringLiteral(" X "), QString(97, u' ') + "#E#"),
              QStringLiteral("X") + QString(96, u' ') + "#E#");
}

TEST_F(Grid, EntryScreenColumnMenuByARightClickOnAHeader)
{
    makeLote("03", "24");
    makeLote("04", "24", {{"000001", "20240401", "000043", "", 10000, 0, "001", "A"},
                          {"000002", "20240402", "000051", "000043", 5000, 4000, "001", "B"},
                          {"000003", "20240402", "", "000051", 0, 700, "001", "C"}});
    kit::ScriptBackend sb;
    int rows = -1;
    std::vector<QColor> valueFore;
    sb.type("Mês", "04").type("Ano", "24").press("&Ok")
        .call([&](kit::Dialog& d) {
            const kit::Browse& b = *d.findAs<kit::Browse>("602");
            for (int r = 0; r < 3; ++r)
                valueFore.push_back(b.columns()[6].colours(r).fore);
        })
        .header("#3")  // the debit account's "Conta"
        .press("Filtrar")
        .type("Informe", "51").press("&Confirmar")
        .call([&](kit::Dialog& d) { rows = d.findAs<kit::Browse>("602")->source().rowCount(); })
        .press("&Retornar");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CADLOT1());
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(valueFore, (std::vector<QColor>{QColor(0, 0, 255), QColor(250, 104, 0), QColor(255, 0, 0)}));
}

// Runs fn on the modal window in front once its title begins with `title`.
void whenInFront(const QString& title, std::function<void(QWidget*)> fn, int tries = 5000)
{
    kit::later(1, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->windowTitle().startsWith(title) && QTest::qWaitForWindowActive(w))
            fn(w);
        else if (tries > 0)
            whenInFront(title, fn, tries - 1);
    });
}

// Keyed as a user keys it, under the Qt back-end on both screen sizes: in every cell the
// editor opens, the caret and the whole typed text lie inside the part of the cell in
// sight, left of its look-up button (the complement, a column far wider than the grid,
// typed to its full length, keeps its caret there).
TEST_F(Grid, TypingShowsTheTextAndCaretInsideTheCellUnderQt)
{
    makeLote("03", "24");
    // Every editable column in the order the cursor takes them, what is typed there
    // (each to its full length) and the column the cursor goes to next.
    struct Cell {
        int column;
        QString typed;
        int next;
    };
    const std::vector<Cell> cells = {
        {1, "07", 2},
        {2, "000043", 4},
        {4, "000051", 6},
        {6, "123.456.789,00", 7},
        {7, "123.456.789,00", 8},
        {8, "001", 10},
        {10, QString(97, u'C'), 1},
    };
    for (const int screenWidth : {1024, 1600}) {
        SCOPED_TRACE(screenWidth);
        App::get().RESVER = screenWidth;
        kit::QtBackend qt;
        kit::ScopedBackend use(qt);
        std::vector<QString> hidden;  // the cells whose text or caret was out of sight
        int cellsSeen = 0;
        whenInFront("Selecionar", [&](QWidget* period) {
            QTest::keyClicks(QApplication::focusWidget(), "04");  // a full field moves on
            QTest::keyClicks(QApplication::focusWidget(), "24");
            for (auto* b : period->findChildren<QAbstractButton*>())
                if (b->text() == "&Ok")
                    b->click();
        });
        whenInFront("Lançamento do Mês:", [&](QWidget* window) {
            auto* tv = window->findChild<QTableView*>();
            ASSERT_TRUE(tv);
            const auto inSight = [&](int column, const char* when) {
                ++cellsSeen;
                if (const QString wrong = test::cellEditorOutOfSight(*tv); !wrong.isEmpty())
                    hidden.push_back(QStringLiteral("column %1, %2: %3").arg(column).arg(when, wrong));
            };
            QTest::keyClick(tv, Qt::Key_Plus, Qt::KeypadModifier);  // a new line
            ASSERT_TRUE(QTest::qWaitFor([&] { return tv->model()->rowCount() == 1; }));
            for (const Cell& cell : cells) {
                ASSERT_EQ(tv->currentIndex().column(), cell.column);
                QTest::keyClick(tv, cell.typed[0].toLatin1());
                inSight(cell.column, "first key");
                QTest::keyClicks(QApplication::focusWidget(), cell.typed.mid(1));
                inSight(cell.column, "typed in full");
                if (cell.column == 10)  // "Deseja incluir um novo lançamento contábil?": yes, a second line
                    whenInFront("Pergunta",
                                [](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::Yes); });
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return QApplication::focusWidget() == tv && tv->currentIndex().column() == cell.next;
                }));
            }
            // Back at the start of the new line: its day.
            ASSERT_EQ(tv->model()->rowCount(), 2);
            QTest::keyClick(tv, '0');
            inSight(1, "the next line");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tv; }));
            static_cast<QDialog*>(window)->reject();
        });
        CADLOT2();
        EXPECT_EQ(cellsSeen, 15);
        EXPECT_EQ(hidden, std::vector<QString>{});
        EXPECT_EQ(readBack("04", "24").at(0), (Stored{"000001", "20240407", "000043", "000051", 12345678900,
                                                      12345678900, "001", std::string(97, 'C')}));
        QFile::remove(company("LOTE0424.DBF"));
        QFile::remove(company("LOTE0424.CDX"));
    }
}

// Another station's save holds the append lock for a moment when the plus key is pressed:
// the new line waits for it and is appended, with nothing said.
TEST_F(Grid, PlusWaitsForAnAppendOfAnotherStation)
{
    makeLote("03", "24");
    makeLote("04", "24", {{"000001", "20240401", "000043", "000051", 100, 100, "001", "A"}});
    xbase::Table::closeAll();
    test::HelperProcess save(QStringLiteral("xbase_locker"),
                             {company("LOTE0424.DBF"), "shared", "append", "400"});
    ASSERT_EQ(save.line(), "ready");
    kit::ScriptBackend sb;
    sb.type("Mês", "04").type("Ano", "24").press("&Ok").key("Num++").edit("Dia", "9").press("Sai&r");
    kit::ScopedBackend use(sb);
    CADLOT2();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(messages(sb), std::vector<QString>{});
    EXPECT_EQ(save.release(), 0);
    const std::vector<Stored> stored = readBack("04", "24");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].lancam, "000002");
    EXPECT_EQ(stored[1].date, "20240409");
}

TEST_F(Grid, NarrowScreenGetsTheNarrowWindow)
{
    EXPECT_EQ(gridLayout(1024).windowWidth, 950);
    EXPECT_EQ(gridLayout(1024).gridWidth, 470);
    EXPECT_EQ(gridLayout(1280).windowWidth, 1150);
    EXPECT_EQ(gridLayout(1280).gridWidth, 565);
    EXPECT_EQ(gridLayout(1280).windowHeight, 650);
}

} // namespace
