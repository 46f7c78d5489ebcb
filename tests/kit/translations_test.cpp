#include "kit/translations.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QToolButton>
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

// Qt's widgets follow the Brazilian locale whatever the system's is: the
// date pickers' calendar and the file dialog's folder type.
TEST(QtTranslations, BrazilianLocaleReachesQtWidgets)
{
    const QLocale before;
    ASSERT_TRUE(pemk::kit::useBrazilianLocale(*qApp)) << "qt6-translations-l10n missing (scripts/setup.sh)";
    EXPECT_EQ(QLocale().name(), "pt_BR");
    QCalendarWidget cal;
    cal.setSelectedDate(QDate(2024, 1, 15));
    auto* month = cal.findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text().toLower(), "janeiro");
    EXPECT_EQ(cal.locale().dayName(1, QLocale::ShortFormat).toLower(), "seg.");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("EMP01"));
    QFileSystemModel model;
    const QModelIndex folder = model.index(dir.path() + "/EMP01");
    EXPECT_EQ(model.type(folder), "Pasta");
    // Numbers in the C library stay as the table engine writes them.
    EXPECT_EQ(QString::asprintf("%.2f", 1.5), "1.50");
    QLocale::setDefault(before);
    for (auto* t : qApp->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
}
