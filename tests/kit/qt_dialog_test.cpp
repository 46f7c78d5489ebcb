/*
 * Drives real Qt windows of the kit with no script backend: each test installs a null backend,
 * builds a dialog, and does its typing and clicking inside the dialog's onInit callback, which
 * runs while exec() is running, so that exec() returns only once the test has closed the window.
 * After exec() the test checks the returned id and the bound buffers. Message boxes and input
 * boxes block the caller, so they are answered from a QTimer, either through BoxWatcher's 5 ms
 * poll or through a singleShot set up just before the call. QTest::qWait lets queued focus moves
 * and colour changes land before they are checked.
 */
#include "period_dialog.h"

#include "kit/backend.h"
#include "kit/progress.h"
#include "support/browselook.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

// Answers every message box that comes up with its default button and keeps
// "title|text" of each.
class BoxWatcher {
public:
    // Starts polling at construction and stops when the watcher is destroyed, so it must be
    // declared before the code that opens boxes.
    BoxWatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Only a QMessageBox that is the active modal window is answered; other dialogs are
            // left alone, so it cannot close the dialog under test.
            if (auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << mb->windowTitle() + "|" + mb->text();
                // The text format is kept so that a test can check that markup-like text such as
                // "<1.2>" was shown literally.
                formats << mb->textFormat();
                mb->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    QStringList seen;
    QList<Qt::TextFormat> formats;

private:
    QTimer timer_;
};

QPalette::ColorRole base = QPalette::Base;

} // namespace

TEST(QtDialog, PeriodDialogTypesRefusesAndCloses)
{
    setBackend(nullptr);
    PeriodDialog p;
    BoxWatcher boxes;
    bool ran = false;
    // onInit runs once the window exists, so the field widgets can be reached through their Get
    // objects.
    p.dlg.onInit = [&] {
        ran = true;
        auto* month = qobject_cast<QLineEdit*>(p.monthField->widget);
        auto* year = qobject_cast<QLineEdit*>(p.yearField->widget);
        ASSERT_TRUE(month && year);
        ASSERT_TRUE(QTest::qWaitForWindowActive(month->window()));
        QTest::qWait(20);
        EXPECT_EQ(QApplication::focusWidget(), month);
        // The field with the focus is shown in yellow with purple text, and the other fields in
        // white.
        EXPECT_EQ(month->palette().color(base), QColor(255, 255, 0));
        EXPECT_EQ(month->palette().color(QPalette::Text), QColor(128, 0, 128));
        EXPECT_EQ(year->palette().color(base), QColor(255, 255, 255));
        EXPECT_FALSE(year->isEnabled());  // WHEN: no month yet

        // Two digits fill the month field, so it leaves on its own, and the validation refuses 13
        // with one information box while the focus stays in the month field.
        QTest::keyClicks(month, "13");  // full: leaves by itself, VALID refuses
        QTest::qWait(20);
        EXPECT_EQ(boxes.seen, QStringList{"Informação|Mês invalido."});
        EXPECT_EQ(p.dlg.focused(), p.monthField);
        EXPECT_EQ(month->window()->focusWidget(), month);
        EXPECT_EQ(month->palette().color(base), QColor(255, 255, 0));

        QTest::keyClicks(month, "03");
        QTest::qWait(20);
        EXPECT_EQ(month->text(), "03");
        EXPECT_EQ(year->window()->focusWidget(), year);
        EXPECT_TRUE(year->isEnabled());
        // Leaving a field sets its colours back to white, and the year field, now enabled, turns
        // yellow.
        EXPECT_EQ(month->palette().color(base), QColor(255, 255, 255));  // colours restored
        EXPECT_EQ(year->palette().color(base), QColor(255, 255, 0));

        QTest::keyClicks(year, "24");
        Button* ok = p.dlg.findAs<Button>("&Ok");
        ASSERT_TRUE(ok && ok->widget);
        auto* pb = qobject_cast<QPushButton*>(ok->widget);
        EXPECT_TRUE(pb->styleSheet().contains("rgb(0,128,128)"));
        EXPECT_FALSE(pb->icon().isNull());
        QTest::mouseClick(pb, Qt::LeftButton);
    };
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_TRUE(ran);
    EXPECT_EQ(p.month, "03");
    EXPECT_EQ(p.year, "24");
    EXPECT_EQ(boxes.seen.size(), 1);
    // Once exec() returns, the Qt widgets are gone and each control's widget pointer is reset to
    // null.
    EXPECT_EQ(p.monthField->widget, nullptr);
}

TEST(QtDialog, EnterOnTheFocusedButtonPressesIt)
{
    setBackend(nullptr);
    PeriodDialog p;
    p.dlg.onInit = [&] {
        auto* month = qobject_cast<QLineEdit*>(p.monthField->widget);
        ASSERT_TRUE(QTest::qWaitForWindowActive(month->window()));
        QTest::keyClicks(month, "03");
        QTest::qWait(20);
        // A full year field moves the focus on to the next control, the Ok button, which is what
        // lets Return reach it.
        QTest::keyClicks(qobject_cast<QLineEdit*>(p.yearField->widget), "24");  // full: on to "&Ok"
        QTest::qWait(20);
        Button* ok = p.dlg.findAs<Button>("&Ok");
        ASSERT_EQ(p.dlg.focused(), ok);
        QTest::keyClick(ok->widget, Qt::Key_Return);
    };
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_EQ(p.year, "24");
}

TEST(QtDialog, EscClosesWithCancelWithoutValid)
{
    setBackend(nullptr);
    PeriodDialog p;
    p.dlg.onInit = [&] {
        auto* month = qobject_cast<QLineEdit*>(p.monthField->widget);
        QTest::keyClicks(month, "9");
        // Escape cancels the dialog without running the month field's validation, which validRuns
        // counts.
        QTest::keyClick(month, Qt::Key_Escape);
    };
    EXPECT_EQ(p.dlg.exec(), IdCancel);
    EXPECT_EQ(p.validRuns, 0);
}

TEST(QtDialog, ProgressRunsItsActionToTheEndAfterCancel)
{
    setBackend(nullptr);
    int steps = 0;
    bool sawCancel = false;
    // The action runs inside the progress dialog and gets its meter, text, dialog, cancel flag and
    // button; processEvents lets the click and the key reach the window during the loop.
    const bool result = runProgress(
        [&](Meter& meter, Say& text, Dialog& dlg, bool& cancel, Button& button) {
            meter.setTotal(5);
            for (int i = 1; i <= 5; ++i) {
                if (i == 2)
                    QTest::mouseClick(qobject_cast<QPushButton*>(button.widget), Qt::LeftButton);
                if (i == 3)
                    QTest::keyClick(dlg.controls().front()->widget->window(), Qt::Key_Escape);  // refused
                meter.set(i);
                text.setText(QString("Passo %1").arg(i));
                pemk::kit::processEvents();
                ++steps;
            }
            sawCancel = cancel;
            EXPECT_TRUE(dlg.isRunning());
        },
        "Processando...", "Aguarde");
    EXPECT_TRUE(result);
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(steps, 5);
}

TEST(QtDialog, PasswordFieldUpperCasesAndHidesWhatIsTyped)
{
    setBackend(nullptr);
    // The buffer is padded with 10 blanks; the "@!" picture upper-cases what is typed and the
    // blanks are not shown.
    QString pass(10, ' ');
    Dialog dlg("Empresa com Senha na Abertura", 300, 120);
    dlg.say(10, 10, "Digite a Senha");
    Get& g = dlg.password(30, 10, bind(pass), "@!", 100, 20);
    dlg.button(70, 10, " &Ok ", 50, 20, [&] { dlg.end(IdOk); });
    dlg.onInit = [&] {
        auto* le = qobject_cast<QLineEdit*>(g.widget);
        ASSERT_TRUE(le);
        EXPECT_EQ(le->echoMode(), QLineEdit::Password);
        ASSERT_TRUE(QTest::qWaitForWindowActive(le->window()));
        // A star for each letter typed, none for the blanks that pad the buffer.
        EXPECT_EQ(le->displayText(), "");
        QTest::keyClicks(le, "abc1");
        EXPECT_EQ(le->text(), "ABC1");
        EXPECT_EQ(le->displayText(), "****");
        EXPECT_EQ(le->palette().color(QPalette::Base), QColor(255, 255, 0));
        // The button's accelerator, as the window system delivers it.
        QTest::keyClick(le->window()->windowHandle(), Qt::Key_O, Qt::AltModifier);
        if (dlg.isRunning()) {
            ADD_FAILURE() << "Alt+O did not press \" &Ok \"";
            dlg.end(IdCancel);
        }
    };
    EXPECT_EQ(dlg.exec(), IdOk);
    // The bound buffer keeps its full length of 10, padded on the right after the four typed
    // letters.
    EXPECT_EQ(pass, "ABC1      ");
}

TEST(QtDialog, WaitBoxTextChangesWhileItsActionRuns)
{
    setBackend(nullptr);
    QStringList shown;
    MsgRun("Aguarde um momento...", "Aguarde", [&](WaitBox& box) {
        // Reads the first QLabel of the window in front, which is the wait box while no other
        // window is open.
        auto label = [] {
            QWidget* w = QApplication::activeModalWidget();
            QLabel* l = w ? w->findChild<QLabel*>() : nullptr;
            return l ? l->text() : QString("(none)");
        };
        shown << label();
        box.setText("Grupo de Conta - 1.1");
        shown << label() << box.text();
    });
    EXPECT_EQ(shown, (QStringList{"Aguarde um momento...", "Grupo de Conta - 1.1", "Grupo de Conta - 1.1"}));
}

// While the action run in a wait box asks in a window of its own (a dialog, a message, an
// input box), the wait box is hidden or lies wholly under that window; it is back once
// the window has closed.
TEST(QtDialog, AWaitBoxIsOutOfSightWhileItsActionAsks)
{
    setBackend(nullptr);
    const auto waitBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "waitBox")
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    // Whether the wait box is in sight beside the window in front.
    const auto boxInSight = [&] {
        QWidget* box = waitBox();
        QWidget* front = QApplication::activeModalWidget();
        // An empty string means that the box is either hidden or lies wholly inside the front
        // window's frame; any other text describes where the box stands instead.
        if (!box || !front || front == box)
            return QStringLiteral("no wait box or nothing in front of it");
        if (!box->isVisible() || front->frameGeometry().contains(box->frameGeometry()))
            return QString();
        return QStringLiteral("wait box at %1,%2 %3x%4 beside %5")
            .arg(box->x()).arg(box->y()).arg(box->width()).arg(box->height()).arg(front->windowTitle());
    };
    QStringList seen;
    bool backAfter = true;
    MsgRun("Aguarde um momento processando relatório...", "Aguarde...", [&] {
        // The options of a listing: a small dialog.
        Dialog dlg("Listagem Historico Padrão", 229, 109);
        dlg.okButton(60, 80);
        dlg.onInit = [&] {
            seen << boxInSight();
            dlg.end(IdOk);
        };
        dlg.exec();
        // The wait box must be shown again once each window it made way for has closed.
        backAfter = backAfter && waitBox() && waitBox()->isVisible();
        // MsgYesNo blocks, so the check and the Yes answer are queued to run 20 ms after the box
        // is up.
        QTimer::singleShot(20, [&] {
            seen << boxInSight();
            if (auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                mb->done(QMessageBox::Yes);
        });
        MsgYesNo("Deseja Imprimir em ordem alfabetica", "Pergunta");
        backAfter = backAfter && waitBox()->isVisible();
        QTimer::singleShot(20, [&] {
            seen << boxInSight();
            // The input box of MsgGet is a QDialog and is rejected, which closes it without an
            // answer.
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                box->reject();
        });
        MsgGet("Procura", "Digite o Lançamento");
        backAfter = backAfter && waitBox()->isVisible();
    });
    EXPECT_EQ(seen, (QStringList{{}, {}, {}}));
    EXPECT_TRUE(backAfter);
}

TEST(QtDialog, MessageBoxesShowPlainTextWithTheirLines)
{
    setBackend(nullptr);
    BoxWatcher boxes;
    // The CR LF pair is shown as one line break, and PlainText keeps "<1.2>" from being read as a
    // tag.
    MsgInfo("Existe Uma Nova Versão No Site :<1.2>\r\nVersão Atual:1.1", "Pergunta");
    EXPECT_EQ(boxes.seen, QStringList{"Pergunta|Existe Uma Nova Versão No Site :<1.2>\nVersão Atual:1.1"});
    EXPECT_EQ(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
}

TEST(QtDialog, DatePickerTakesTheDayClickedInItsCalendar)
{
    setBackend(nullptr);
    pemk::base::Date from(2024, 3, 1), to(2024, 3, 31);
    Dialog dlg("Razão Lançamentos", 300, 120);
    Get& a = dlg.datePicker(10, 10, from, 100, 20);
    Get& b = dlg.datePicker(40, 10, to, 100, 20);
    dlg.okButton(80, 10);
    dlg.onInit = [&] {
        auto* le = qobject_cast<QLineEdit*>(b.widget);
        ASSERT_TRUE(le);
        ASSERT_FALSE(le->actions().isEmpty());
        // The field's first action drops down the calendar, which opens on the field's current
        // date, 31/03/2024.
        le->actions().front()->trigger();  // the calendar drops down; the field takes the focus
        auto* cal = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
        ASSERT_TRUE(cal);
        EXPECT_EQ(cal->selectedDate(), QDate(2024, 3, 31));
        EXPECT_EQ(dlg.focused(), &b);
        // A click in the calendar writes the date as dd/MM/yyyy into the field; the popup closes
        // only after events run, hence the wait.
        emit cal->clicked(QDate(2024, 3, 20));
        EXPECT_EQ(le->text(), "20/03/2024");
        QTest::qWait(10);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        a.widget->setFocus();  // typed dates still work
        dlg.type(a, "05/03/2024");
        dlg.press(*dlg.findAs<Button>("&Ok"));
    };
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(from, pemk::base::Date(2024, 3, 5));
    EXPECT_EQ(to, pemk::base::Date(2024, 3, 20));
}

// A click in the blanks after a field's text puts the caret just after the
// text, so typing never starts in the middle of an empty field; a click
// inside the text stays where it fell.
TEST(QtDialog, AClickPastTheTextOfAFieldTypesAfterTheText)
{
    setBackend(nullptr);
    // Both buffers are 30 characters long, padded with blanks: the first is all blanks, the second
    // has "PAGTO" followed by 25 blanks.
    QString first(30, ' '), second = QStringLiteral("PAGTO") + QString(25, ' ');
    Dialog dlg("Complemento", 400, 120);
    Get& a = dlg.get(10, 10, bind(first), "@!", 300, 20);
    Get& b = dlg.get(40, 10, bind(second), "@!", 300, 20);
    dlg.okButton(80, 10);
    dlg.onInit = [&] {
        for (auto [g, typed, want] : {std::tuple{&a, "nf 1", QStringLiteral("NF 1")},
                                      std::tuple{&b, " luz", QStringLiteral("PAGTO LUZ")}}) {
            auto* le = qobject_cast<QLineEdit*>(g->widget);
            ASSERT_TRUE(le);
            // The first click enters the field (the caret at its start), the second places the caret.
            for (int i = 0; i < 2; ++i) {
                // Two thirds of the field's width is past the text in both fields, so the caret
                // goes just after the text: at 0 for the empty field and at 5 after "PAGTO".
                QTest::mouseClick(le, Qt::LeftButton, {}, QPoint(le->width() * 2 / 3, le->height() / 2));
                QTest::qWait(10);
            }
            // " luz" typed after "PAGTO" gives "PAGTO LUZ", and the picture upper-cases it.
            QTest::keyClicks(le, typed);
            EXPECT_TRUE(g->buffer().startsWith(want)) << g->buffer().toStdString();
        }
        // Inside the text: "PAGTO LUZ" clicked near its start keeps the caret there.
        auto* le = qobject_cast<QLineEdit*>(b.widget);
        QTest::mouseClick(le, Qt::LeftButton, {}, QPoint(6, le->height() / 2));
        EXPECT_LT(b.cursor(), 3);
        dlg.press(*dlg.findAs<Button>("&Ok"));
    };
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_TRUE(first.startsWith("NF 1")) << first.toStdString();
}

// A list that opened empty (a month without entries) widens its columns to
// the rows that come later: a code is never cut.
TEST(QtDialog, BrowseColumnsWidenToRowsAddedLater)
{
    setBackend(nullptr);
    ListSource rows;
    Dialog dlg("Lançamentos", 400, 200);
    Browse& br = dlg.browse(10, 10, 380, 150, rows);
    // Column 0 starts at 20 pixels, narrower than the code "000123456" that is added later.
    br.addColumn("Lanç.", 20);
    br.addColumn("Nome", 200);
    dlg.okButton(170, 10);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(br.widget);
        ASSERT_TRUE(tv);
        const int before = tv->columnWidth(0);
        rows.rows().push_back({QStringLiteral("000123456"), QStringLiteral("CAIXA GERAL")});
        // refreshRows widens a column only when its rows need more room, so column 0 grows to the
        // width of the code and column 1 keeps its 200.
        br.refreshRows();
        const int need = QFontMetrics(tv->font()).horizontalAdvance(QStringLiteral("000123456"));
        EXPECT_GT(tv->columnWidth(0), before);
        EXPECT_GE(tv->columnWidth(0), need);
        EXPECT_EQ(tv->columnWidth(1), 200);  // wide enough already: left as it is
        dlg.press(*dlg.findAs<Button>("&Ok"));
    };
    EXPECT_EQ(dlg.exec(), IdOk);
}

// A column that runs past the browse's right edge shows its caption where the column
// starts, in sight; the others keep theirs centred.
TEST(QtDialog, TheCaptionOfAColumnPastTheRightEdgeStandsWhereItStarts)
{
    setBackend(nullptr);
    ListSource rows(std::vector<QStringList>{{"000001", "01", "NOTA 1"}});
    Dialog dlg("Lançamentos", 400, 200);
    Browse& br = dlg.browse(10, 10, 300, 150, rows);
    // The widths add up to 840 in a browse 300 wide, so the third column runs past the right edge
    // of the view.
    br.addColumn("Lanç.", 60).addColumn("Dia", 80).addColumn("Complemento", 700);
    dlg.onInit = [&] {
        auto* tv = qobject_cast<QTableView*>(br.widget);
        ASSERT_TRUE(tv);
        QHeaderView* header = tv->horizontalHeader();
        // Guards the premise of the test, namely that the third column really ends beyond the
        // header's width.
        ASSERT_GT(header->sectionPosition(2) + header->sectionSize(2), header->width());
        for (int column : {0, 1, 2})
            EXPECT_TRUE(pemk::test::captionInSight(*tv, column)) << column;
        dlg.end();
    };
    dlg.exec();
}
