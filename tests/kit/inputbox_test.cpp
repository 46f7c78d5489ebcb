// The one-line input box and the non-modal wait dialog: what a screen asks
// for reaches both back-ends.
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pemk::kit;

TEST(InputBox, ScriptedAnswerIsCutToTheFieldLength)
{
    ScriptBackend sb;
    sb.answer("1101020304050607").answer("abc").answerOk();
    ScopedBackend use(sb);
    EXPECT_EQ(MsgGet("Procura", "Digite a Conta", {}, "RES_LUPA", 15), QString("110102030405060"));
    EXPECT_EQ(MsgGet("Procura", "Digite o Nome"), QString("abc"));  // no limit
    // An initial text longer than the field is cut as well.
    EXPECT_EQ(MsgGet("Procura", "Digite o Código", "12345", {}, 3), QString("123"));
    ASSERT_EQ(sb.inputBoxes().size(), 3u);
    EXPECT_EQ(sb.inputBoxes()[0].bitmap, "RES_LUPA");
    EXPECT_EQ(sb.inputBoxes()[0].maxLength, 15);
    EXPECT_EQ(sb.inputBoxes()[1].bitmap, "");
    EXPECT_EQ(sb.records()[0].toLine(), Record({"input", "Procura", "Digite a Conta"}).toLine());
}

TEST(InputBox, QtBoxShowsItsPictureAndTakesNoMoreThanItsLength)
{
    QtBackend qt;
    ScopedBackend use(qt);
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "inputBox" || seen)
            return;
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Procura");
        auto* pic = box->findChild<QLabel*>("inputBitmap");
        EXPECT_TRUE(pic && !pic->pixmap().isNull());
        auto* edit = box->findChild<QLineEdit*>("inputField");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->maxLength(), 15);
        edit->clear();
        QTest::keyClicks(edit, "11010203040506070809");
        box->accept();
    });
    timer.start(5);
    const auto got = MsgGet("Procura", "Digite a Conta", {}, "RES_LUPA", 15);
    EXPECT_TRUE(seen);
    EXPECT_EQ(got, QString("110102030405060"));
}

TEST(InputBox, QtBoxCancelledGivesNothing)
{
    QtBackend qt;
    ScopedBackend use(qt);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    timer.start(5);
    EXPECT_FALSE(MsgGet("Procura", "Digite o Nome", "X"));
}

TEST(WaitDialog, PlainLookHasNoButtonAndItsNaturalSize)
{
    QtBackend qt;
    ScopedBackend use(qt);
    {
        WaitDialog w("Processamento...", "Aguarde Processando...");
        ASSERT_TRUE(qt.waitDialog());
        EXPECT_FALSE(qt.waitDialog()->findChild<QPushButton*>());
        EXPECT_EQ(qt.waitDialog()->findChild<QLabel*>("waitText")->text(), "Aguarde Processando...");
    }
    EXPECT_FALSE(qt.waitDialog());
    WaitDialog w(WaitDialogLook{"Gerando Previsão...", "Gerando Previsão...", "PRINT", "Aguarde...", false, 0, 0, {}, {}});
    auto* b = qt.waitDialog()->findChild<QPushButton*>("waitButton");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "Aguarde...");
}

TEST(WaitDialog, FramedLookShowsItsGroupCaptionAndTakesNewTexts)
{
    QtBackend qt;
    ScopedBackend use(qt);
    WaitDialogLook look{"Processamento...", "Inicio Importação", {}, {}, true, 0, 0, {}, {}};
    look.group = "Aguarde Processando...";
    WaitDialog w(look);
    ASSERT_TRUE(qt.waitDialog());
    auto* group = qt.waitDialog()->findChild<QGroupBox*>("waitGroup");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), "Aguarde Processando...");
    qt.setWaitText("Importando:Caixa");
    EXPECT_EQ(qt.waitDialog()->findChild<QLabel*>("waitText")->text(), "Importando:Caixa");
}

TEST(WaitDialog, WindowInFrontIsTheOneTheWaitStartedFrom)
{
    QtBackend qt;
    ScopedBackend use(qt);
    QWidget caller;
    caller.resize(640, 420);
    caller.show();
    caller.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caller));
    std::optional<QSize> inBox, inDialog;
    MsgRun("Aguarde um momento processando relatório...", "Aguarde...", [&] {
        inBox = qt.frontWindowSize();
        WaitDialog w("Gerando Previsão...", "Gerando Previsão do Relatório...");
        inDialog = qt.frontWindowSize();
    });
    EXPECT_EQ(inBox, QSize(640, 420));
    EXPECT_EQ(inDialog, QSize(640, 420));
}
