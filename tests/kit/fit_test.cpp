// The Qt back-end fits a dialog drawn for a smaller system font to the font it
// shows: texts measured, boxes widened into free room, fonts made a little
// smaller (never below nine tenths) and then the controls beside or below
// pushed along where there is none, the dialog grown to hold its controls.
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

// The size a font is drawn at, against the dialog's.
bool readable(const QWidget* w, const QWidget* view)
{
    return QFontInfo(w->font()).pixelSize() * 10 >= QFontInfo(view->font()).pixelSize() * 9;
}

TEST(QtFit, TextsTakeTheRoomBesideThemOrPushTheirNeighboursAndTheDialogHoldsItsControls)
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
        // No room beside it: the field moved along; the text whole, readable and clear of it.
        EXPECT_TRUE(readable(tightL, view));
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

TEST(QtFit, RowsTooCloseForTheFontMoveApartInsideTheirGrownGroupAndDialog)
{
    setBackend(nullptr);
    // Seven rows ten pixels apart, nine high: far less than a line of the font.
    QString codes[7];
    Dialog dlg("Linhas", 330, 120);
    Group& box = dlg.group(2, 5, 315, 80);
    std::vector<Say*> labels;
    std::vector<Get*> fields;
    for (int i = 0; i < 7; ++i) {
        codes[i] = QString("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        labels.push_back(&dlg.say(10 + 10 * i, 10, QString("Linha número %1").arg(i + 1), 130, 9));
        fields.push_back(&dlg.get(10 + 10 * i, 145, bind(codes[i], 6), "999999", 60, 9));
    }
    Button& ok = dlg.okButton(95, 150);
    dlg.onInit = [&] {
        auto* view = static_cast<QDialog*>(dlg.native);
        std::vector<const QWidget*> all{ok.widget};
        for (int i = 0; i < 7; ++i) {
            auto* l = qobject_cast<QLabel*>(labels[i]->widget);
            auto* le = qobject_cast<QLineEdit*>(fields[i]->widget);
            ASSERT_TRUE(l && le);
            // The text in the dialog's font, the whole line high; the field shows what it holds.
            EXPECT_EQ(l->font(), view->font()) << i;
            EXPECT_GE(l->height(), l->fontMetrics().height()) << i;
            EXPECT_TRUE(readable(le, view)) << i;
            EXPECT_GE(le->height(), le->fontMetrics().height() + 2) << i;
            // Rows keep their order and stay level with their label.
            EXPECT_EQ(l->y(), le->y()) << i;
            if (i > 0) {
                EXPECT_GT(l->y(), labels[i - 1]->widget->geometry().bottom()) << i;
            }
            // Inside the group box, which grew to hold them.
            EXPECT_TRUE(box.widget->geometry().contains(l->geometry())) << i;
            EXPECT_TRUE(box.widget->geometry().contains(le->geometry())) << i;
            all.push_back(l);
            all.push_back(le);
        }
        // The button below the box, inside the grown dialog.
        EXPECT_GT(ok.widget->y(), box.widget->geometry().bottom());
        EXPECT_TRUE(view->rect().contains(ok.widget->geometry()));
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(all[i]->geometry().intersects(all[j]->geometry())) << i << " " << j;
        dlg.end();
    };
    dlg.exec();
}
