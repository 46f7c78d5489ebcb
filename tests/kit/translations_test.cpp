#include "kit/translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

// Qt's own buttons speak Portuguese once the translations are in.
TEST(QtTranslations, MessageBoxButtonsReadSimNao)
{
    ASSERT_TRUE(pemk::kit::installQtTranslations(*qApp)) << "qt6-translations-l10n missing (scripts/setup.sh)";
    QMessageBox box(QMessageBox::Question, "Confirmação", "Confirma Saida do Programa ?",
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Sim");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Não");
    // The other tests of this program read Qt's English texts.
    for (auto* t : qApp->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
}
