// The Qt back-end fits a dialog drawn for a smaller system font to the font it
// shows: texts measured, boxes widened into free room, fonts made smaller only
// where there is none, the dialog grown to hold its controls.
#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/layoutfit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

using namespace pemk::kit;

TEST(QtFit, TextsTakeTheRoomBesideThemOrASmallerFontAndTheDialogHoldsItsControls)
{
    setBackend(nullptr);
    QString text = "ABC";
    Dialog dlg("Opções", 300, 100);
    Say& roomy = dlg.say(10, 10, "Escolha o Grau para Imprimir", 60, 12);
    Combo& grau = dlg.combo(10, 165, {" 1º Grau", " 5º Grau"}, 1, 80, 100);
    Say& tight = dlg.say(40, 10, "Cabeçalho", 30, 12);
    Get& field = dlg.get(40, 50, bind(text, 10), "@!", 80, 12);
    Button& cancel = dlg.cancelButton(75, 160);
    Button& ok = dlg.okButton(110, 60);  // drawn below the dialog's bottom
    dlg.onInit = [&] {
        auto* view = static_cast<QDialog*>(dlg.native);
        auto* roomyL = qobject_cast<QLabel*>(roomy.widget);
        auto* tightL = qobject_cast<QLabel*>(tight.widget);
        ASSERT_TRUE(roomyL && tightL);
        // Widened up to the drop-down, in the dialog's font.
        EXPECT_EQ(roomyL->font(), view->font());
        EXPECT_GE(roomyL->width(), roomyL->fontMetrics().horizontalAdvance(roomy.caption()));
        EXPECT_LT(roomyL->geometry().right(), grau.widget->x());
        // No room beside it: a smaller font, still whole and clear of the field.
        EXPECT_LT(QFontInfo(tightL->font()).pixelSize(), QFontInfo(view->font()).pixelSize());
        EXPECT_GE(tightL->width(), tightL->fontMetrics().horizontalAdvance(tight.caption()));
        EXPECT_LT(tightL->geometry().right(), field.widget->x());
        // The button's icon and caption whole inside its frame.
        auto* pb = qobject_cast<QPushButton*>(cancel.widget);
        ASSERT_TRUE(pb);
        QStyleOptionButton opt;
        opt.initFrom(pb);
        const QRect inside = pb->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pb);
        EXPECT_GE(inside.height(), pb->iconSize().height());
        EXPECT_GE(inside.width(), pb->iconSize().width() + 4 + pb->fontMetrics().horizontalAdvance("Cancela"));
        // The dialog grew to hold the button drawn past its edge.
        EXPECT_TRUE(view->rect().contains(ok.widget->geometry()));
        // And nothing lies over anything else.
        const QWidget* all[] = {roomy.widget, grau.widget, tight.widget, field.widget, cancel.widget, ok.widget};
        for (size_t i = 0; i < std::size(all); ++i)
            for (size_t j = i + 1; j < std::size(all); ++j)
                EXPECT_FALSE(all[i]->geometry().intersects(all[j]->geometry())) << i << " " << j;
        dlg.end();
    };
    dlg.exec();
}

TEST(QtFit, ARadioMenuLowerThanTwoLinesHoldsItsItemsInARow)
{
    setBackend(nullptr);
    Dialog dlg("Cabeçalho", 300, 60);
    Radio& r = dlg.radio(10, 10, {"Não", "Sim"}, 0, 120, 12);
    dlg.onInit = [&] {
        const auto items = r.widget->findChildren<QWidget*>();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->y(), items[1]->y());
        EXPECT_LT(items[0]->geometry().right(), items[1]->x());
        dlg.end();
    };
    dlg.exec();
}
