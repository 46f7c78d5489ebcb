// The ECD export from its dialog, headless: the year, the choices and the file it leaves
// in the company's folder under the drive mapping of "C:\Sped_Con".
#include "base/settings.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "statutory/ecd_fixture.h"
#include "statutory/registrations.h"
#include "statutory/sped.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pemk::test {
namespace {

// Runs the SPED2 ECD export headlessly through a scripted dialog backend, then checks the messages
// shown, the files left in the company folder and the year left in the app state. Before each
// test, SetUp points the config directory and the drive C mapping at temporary directories, sets
// company "01" with its name and registers the statutory routines. Each test queues its dialog
// steps on a ScriptBackend, installs it with ScopedBackend and then calls the routine.
class SpedDialog : public EcdRoot {
protected:
    void SetUp() override
    {
        EcdRoot::SetUp();
        // Set before the Settings write on the next line, so that write goes through the temporary
        // config directory.
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        base::Settings().setValue(QStringLiteral("drives/C"), drive.path());
        core::App::get().VNUMREMP = QStringLiteral("01");
        core::App::get().VRASOEMP = QStringLiteral("EMPRESA TESTE LTDA");
        // Needed for entryRoutine("SPED2") to find the routine by name.
        statutory::registerAll();
    }
    void TearDown() override
    {
        qunsetenv("PEMK_CONFIG_DIR");
        EcdRoot::TearDown();
    }
    // "EMP01" follows from VNUMREMP being "01" in SetUp.
    QString folder() const { return drive.file(QStringLiteral("Sped_Con/EMP01")); }

    TempDir config, drive;
};

TEST_F(SpedDialog, YearFifteenWritesTheLayoutFourFileInTheCompanyFolder)
{
    writeClosingSettings("000060", "000078");
    writeYear("15", closingChart(), closingLines());
    kit::ScriptBackend sb;
    // The period fields are derived from the typed year: "15" gives 01/01/2015 to 31/12/2015.
    sb.type(QStringLiteral("Ano"), QStringLiteral("15"))
        .expectValue(QStringLiteral("Periodo de"), QStringLiteral("01/01/2015"))
        .expectValue(QStringLiteral("Até"), QStringLiteral("31/12/2015"))
        .choose(QStringLiteral("Finalidade do Arquivo :"), QStringLiteral("1 - Remessa Arquivo Substituto"))
        .choose(QStringLiteral("Demostração Patrimonial"),
                QStringLiteral("1 – DMPL – Demonstração de Mutações do Patrimônio Líquido"))
        .choose(QStringLiteral("Responsável Pelo Plano Referencial"),
                QStringLiteral("3 – Financeiras (L100B + L300B da ECF)"))
        .press(QStringLiteral("&Ok"));
    kit::ScopedBackend scope(sb);
    (*core::entryRoutine(QStringLiteral("SPED2")))();

    // The expected name, including its double space, must match exactly.
    const QString path = folder() + QStringLiteral("/12345678000195 EMPRESA TESTE LTDA ECD  Retificado Ano 15.TXT");
    EXPECT_EQ(shownMessages(sb), (std::vector<QString>{
                                     kit::kAlertTitle + QStringLiteral(": Concluido Geração do Arquivo, Arquivo na pasta,")
                                     + path + QStringLiteral(" !!!")}));
    // Hidden files are listed too, so the folder must hold exactly this one file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    const QByteArray file = readAll(path);
    // Records are checked with their CRLF line ends.
    EXPECT_TRUE(file.contains("|I010|G|4.00|\r\n"));
    EXPECT_TRUE(file.contains("|I051|3||"));
    EXPECT_TRUE(file.contains("|9900|J210|0|\r\n"));
    EXPECT_EQ(core::App::get().TANO, QStringLiteral("15"));
}

TEST_F(SpedDialog, CancelWritesNothingAndLeavesTheYearBlank)
{
    writeYear("15", tinyChart(), tinyLines());
    // A non-blank starting year shows that Cancel clears it rather than leaving it unchanged.
    core::App::get().TANO = QStringLiteral("14");
    kit::ScriptBackend sb;
    sb.type(QStringLiteral("Ano"), QStringLiteral("15")).press(QStringLiteral("&Cancela"));
    kit::ScopedBackend scope(sb);
    statutory::SPED2();
    EXPECT_TRUE(shownMessages(sb).empty());
    // Cancel does not even create the company folder.
    EXPECT_FALSE(QDir(folder()).exists());
    EXPECT_EQ(core::App::get().TANO, QString());
}

TEST_F(SpedDialog, ARefusalIsShownWithItsTitle)
{
    kit::ScriptBackend sb;
    sb.type(QStringLiteral("Ano"), QStringLiteral("9")).press(QStringLiteral("&Ok"));
    kit::ScopedBackend scope(sb);
    statutory::SPED2();
    EXPECT_EQ(shownMessages(sb),
              (std::vector<QString>{QStringLiteral("Informação: Ano não foi finalizado, favor finalizar o ano")}));
    // The typed "9" is still stored, padded to two digits, after the refusal.
    EXPECT_EQ(core::App::get().TANO, QStringLiteral("09"));
}

} // namespace
} // namespace pemk::test
