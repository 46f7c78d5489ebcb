// How the kit's windows look on the Qt back-end: the main window's brush,
// dialog fonts, browse colours and a dialog's menu bar.
#include "kit/dialog.h"
#include "kit/layoutfit.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

// The main window's background as shown, with the given brush and picture.
QImage mainWindowBackground(MainWindow::Brush brush, const QString& picture)
{
    setBackend(nullptr);
    MainWindow win("Pemk");
    win.brush = brush;
    win.background = picture;
    win.showKeyboardState = false;
    QImage shot;
    later(0, [&] {
        auto* mw = static_cast<QMainWindow*>(win.native);
        shot = mw->centralWidget()->grab().toImage();
        win.close();
    });
    win.exec();
    return shot;
}

const QColor kBrick(160, 64, 48), kMortar(192, 192, 192);

} // namespace

TEST(QtLook, MainWindowBrickBrushFillsTheWindowWithoutAPicture)
{
    const QImage bricks = mainWindowBackground(MainWindow::Brush::Bricks, {});
    ASSERT_FALSE(bricks.isNull());
    EXPECT_EQ(bricks.pixelColor(0, 0), kMortar);
    EXPECT_EQ(bricks.pixelColor(4, 4), kBrick);
    // The next row of bricks is shifted by half a brick: mortar under a brick's middle.
    EXPECT_EQ(bricks.pixelColor(8, 12), kMortar);
    EXPECT_EQ(bricks.pixelColor(4, 12), kBrick);
    // Far from the corner too: the pattern repeats over the whole window.
    const int x = bricks.width() / 32 * 32 - 28, y = bricks.height() / 16 * 16 - 12;
    EXPECT_EQ(bricks.pixelColor(x, y), kBrick);

    const QImage plain = mainWindowBackground(MainWindow::Brush::None, {});
    EXPECT_NE(plain.pixelColor(4, 4), kBrick);
    // A picture covers the brush.
    const QImage picture = mainWindowBackground(MainWindow::Brush::Bricks, "RES_SELETOR");
    EXPECT_NE(picture.pixelColor(4, 4), kBrick);
    EXPECT_NE(picture.pixelColor(0, 0), kMortar);
}

// Pictures the screens name are the kit's own: button pictures, the wait picture, the
// error dialog's background and the blue background of title strips.
TEST(QtLook, PicturesTheScreensNameExist)
{
    for (const char* name : {"RES_LANCAM", "RES_RET", "RES_aguarde", "WINXP", "FUNDO_AZUL", "RES_OK", "RES_CANCELA",
                             "RES_LUPA2", "RES_IMPRIMIR", "RES_PLANO"})
        EXPECT_FALSE(kitBitmap(name).isNull()) << name;
}

TEST(QtLook, TitleStripShowsItsPictureUnderTheText)
{
    setBackend(nullptr);
    QImage plain, brushed;
    for (const bool withPicture : {false, true}) {
        Dialog dlg("Faixa", 300, 100);
        TitleStrip& strip = dlg.titleStrip(5, 10, 280, 30, "");
        strip.back = QColor(0, 0, 160);
        if (withPicture)
            strip.brush = "FUNDO_AZUL";
        dlg.onInit = [&] {
            later(0, [&] {
                (withPicture ? brushed : plain) = strip.widget->grab().toImage();
                dlg.end();
            });
        };
        dlg.exec();
    }
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(brushed.isNull());
    EXPECT_EQ(plain.pixelColor(2, plain.height() / 2), QColor(0, 0, 160));
    // the picture's lighter middle band, not the plain colour
    EXPECT_NE(brushed.pixelColor(2, brushed.height() / 2), QColor(0, 0, 160));
    EXPECT_GT(brushed.pixelColor(2, brushed.height() / 2).blue(), 150);
}

TEST(QtLook, DialogFontReachesEveryControlWithoutItsOwn)
{
    setBackend(nullptr);
    Dialog dlg("Consulta de Empresas", 300, 160);
    dlg.font = Font{"DejaVu Sans", 14, true};
    Say& plain = dlg.say(10, 10, "Selecione a empresa");
    Say& own = dlg.say(30, 10, "Nome", 0, 0);
    own.font = Font{{}, 20, false};  // only its size: the family stays the dialog's
    QString name;
    Get& field = dlg.get(50, 10, bind(name, 10), "@!");
    Button& ok = dlg.okButton(100, 10);
    ListSource rows(std::vector<QStringList>{{"01", "ACME"}});
    Browse& list = dlg.browse(70, 100, 150, 60, rows);
    list.addColumn("Nº", 30);
    dlg.onInit = [&] {
        for (Control* c : std::initializer_list<Control*>{&plain, &field, &ok, &list}) {
            const QFont f = c->widget->font();
            EXPECT_EQ(f.pixelSize(), 14) << c->caption().toStdString();
            EXPECT_TRUE(f.bold()) << c->caption().toStdString();
            EXPECT_EQ(f.family(), "DejaVu Sans") << c->caption().toStdString();
        }
        const QFont f = own.widget->font();
        EXPECT_EQ(f.pixelSize(), 20);
        EXPECT_FALSE(f.bold());
        EXPECT_EQ(f.family(), "DejaVu Sans");
        dlg.end();
    };
    dlg.exec();
}

TEST(QtLook, DialogUnitsStayReckonedInTheSystemFont)
{
    setBackend(nullptr);
    QSize withFont, without;
    for (bool big : {false, true}) {
        Dialog dlg("Caixa", 100, 50, Units::DialogUnits);
        if (big)
            dlg.font = Font{{}, 30, true};
        dlg.onInit = [&] {
            (big ? withFont : without) = static_cast<QDialog*>(dlg.native)->size();
            dlg.end();
        };
        dlg.exec();
    }
    EXPECT_EQ(withFont, without);
}

TEST(QtLook, BrowseRowColoursAndGridLines)
{
    setBackend(nullptr);
    for (bool grid : {true, false}) {
        Dialog dlg("Consulta", 300, 200);
        ListSource rows(std::vector<QStringList>{{"01", "ACME"}, {"02", "BETA"}, {"03", "GAMA"}});
        Browse& list = dlg.browse(10, 10, 280, 150, rows);
        list.addColumn("Nº", 40);
        list.addColumn("Razão Social", 200);
        list.fore = QColor(0, 0, 0);
        list.back = QColor(202, 228, 255);
        list.selectedFore = QColor(0, 0, 0);
        list.selectedBack = QColor(255, 255, 255);
        list.gridLines = grid;
        rows.goTo(0);
        dlg.onInit = [&] {
            auto* tv = qobject_cast<QTableView*>(list.widget);
            ASSERT_TRUE(tv);
            EXPECT_EQ(tv->showGrid(), grid);
            const QImage shot = tv->viewport()->grab().toImage();
            // A row that is not highlighted, in the middle of a cell, and the
            // empty area under the last row: light blue.
            const int h = tv->rowHeight(1);
            EXPECT_EQ(shot.pixelColor(100, h + h / 2 + 1), QColor(202, 228, 255));
            EXPECT_EQ(shot.pixelColor(100, shot.height() - 3), QColor(202, 228, 255));
            // The highlighted first row across its whole width: white.
            EXPECT_EQ(shot.pixelColor(20, h / 2 + 1), QColor(255, 255, 255));
            EXPECT_EQ(shot.pixelColor(230, h / 2 + 1), QColor(255, 255, 255));
            // The line between the two columns shows only with the grid on.
            const int line = tv->columnViewportPosition(1) - 1;
            const QColor atLine = shot.pixelColor(line, h + h / 2 + 1);
            EXPECT_EQ(atLine != QColor(202, 228, 255), grid) << atLine.name().toStdString();
            dlg.end();
        };
        dlg.exec();
    }
}

// Colours by row: each row its own background, a column's own colours over them, the
// highlighted row in the browse's highlight.
TEST(QtLook, BrowseRowColoursUnderTheColumnsOwn)
{
    setBackend(nullptr);
    const QColor green(190, 215, 190), grey(230, 230, 230), red(255, 0, 0), white(255, 255, 255);
    Dialog dlg("Consulta", 300, 200);
    ListSource rows(std::vector<QStringList>{{"01", ""}, {"02", ""}, {"03", ""}, {"04", ""}});
    Browse& list = dlg.browse(10, 10, 280, 150, rows);
    list.addColumn("Nº", 60);
    list.addColumn("Valor", 100);
    list.selectedBack = white;
    list.rowColours = [&](int row) { return CellColours{{}, row % 2 ? green : grey, {}, {}}; };
    list.column(1).colours = [&](int row) { return CellColours{{}, row == 2 ? red : QColor(), {}, {}}; };
    rows.goTo(0);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(list.widget);
        ASSERT_TRUE(tv);
        const QImage shot = tv->viewport()->grab().toImage();
        auto at = [&](int row, int column) {
            return shot.pixelColor(tv->columnViewportPosition(column) + tv->columnWidth(column) - 4,
                                   tv->rowViewportPosition(row) + 3);
        };
        EXPECT_EQ(at(0, 0), white);  // the highlighted row
        EXPECT_EQ(at(1, 0), green);
        EXPECT_EQ(at(2, 0), grey);
        EXPECT_EQ(at(3, 0), green);
        EXPECT_EQ(at(1, 1), green);  // the column leaves the row's colour
        EXPECT_EQ(at(2, 1), red);    // or sets its own
        dlg.end();
    };
    dlg.exec();
}

namespace {

// A dialog with a two-entry menu bar; ran keeps the items run.
struct MenuDialog {
    Dialog dlg{"Previsão", 300, 120};
    QStringList ran;
    MenuDialog()
    {
        MenuItem& file = dlg.menu().submenu("&Arquivo");
        file.add("&Imprimir", [this] { ran << "print"; }).bitmap = "RES_IMPRIMIR";
        file.addSeparator();
        file.add("&Sair", [this] { ran << "exit"; dlg.end(IdCancel); });
        MenuItem& pages = dlg.menu().submenu("&Páginas");
        pages.add("&Zoom", [this] { ran << "zoom"; });
        pages.add("&Normal", [this] { ran << "unzoom"; }).when = [] { return false; };
        dlg.say(0, 0, "Página 1 / 1", 100, 15).setName("Página");
    }
};

} // namespace

TEST(ScriptedLook, MenuStepPicksADialogMenuItem)
{
    MenuDialog m;
    ScriptBackend sb;
    sb.menu("Páginas/Zoom").menu("Páginas/Normal").menu("Arquivo/Imprimir").menu("Arquivo/Sair");
    ScopedBackend use(sb);
    EXPECT_EQ(m.dlg.exec(), IdCancel);
    EXPECT_EQ(m.ran, (QStringList{"zoom", "print", "exit"}));
    ASSERT_EQ(sb.records().size(), 2u);
    EXPECT_EQ(sb.records()[1].toLine(), Record({"refused", "Previsão", "menu \"Páginas/Normal\""}).toLine());

    MenuDialog again;
    ScriptBackend bad;
    bad.menu("Arquivo/Fechar");
    ScopedBackend use2(bad);
    EXPECT_THROW(again.dlg.exec(), ScriptError);

    Dialog plain("Sem menu", 100, 50);
    ScriptBackend none;
    none.menu("Arquivo/Sair");
    ScopedBackend use3(none);
    EXPECT_THROW(plain.exec(), ScriptError);
}

TEST(QtLook, DialogMenuBarSitsAboveTheControlsAndRunsItsItems)
{
    setBackend(nullptr);
    MenuDialog m;
    m.dlg.onInit = [&] {
        auto* view = static_cast<QDialog*>(m.dlg.native);
        auto* bar = view->findChild<QMenuBar*>("menuBar");
        ASSERT_TRUE(bar);
        const auto pulls = bar->actions();
        ASSERT_EQ(pulls.size(), 2);
        EXPECT_EQ(pulls[0]->text(), "&Arquivo");
        EXPECT_EQ(pulls[1]->text(), "&Páginas");
        // The controls start under the bar, which the window's size takes in.
        const QWidget* label = m.dlg.find("Página")->widget;
        EXPECT_GT(bar->height(), 0);
        EXPECT_EQ(label->y(), bar->height());
        // 300 x 120 mapped to the font shown.
        const QPointF k = unitScale(m.dlg, QApplication::font());
        EXPECT_EQ(view->size(), QSize(qRound(300 * k.x()), qRound(120 * k.y())));
        const auto items = pulls[1]->menu()->actions();
        ASSERT_EQ(items.size(), 2);
        EXPECT_TRUE(items[0]->isEnabled());
        EXPECT_FALSE(items[1]->isEnabled());
        const auto file = pulls[0]->menu()->actions();
        ASSERT_EQ(file.size(), 3);
        EXPECT_FALSE(file[0]->icon().isNull());
        EXPECT_TRUE(file[1]->isSeparator());
        items[0]->trigger();
        file[2]->trigger();
    };
    EXPECT_EQ(m.dlg.exec(), IdCancel);
    EXPECT_EQ(m.ran, (QStringList{"zoom", "exit"}));
}
