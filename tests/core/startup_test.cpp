// The start-up: process-wide values, the required-file check and MAIN end to end.
#include "core/app.h"
#include "core/netcheck.h"
#include "core/opening.h"
#include "core/startup.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "registers/companylookup.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;
using pemk::test::TempDir;

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        savedNet = netHooks();
        netHooks().setting = [this](const QString& key) { return settings.value(key); };
        netHooks().mapPath = [this](const QString& p) {
            return dir.file("driveC/" + QString(p).remove(0, 3).replace('\\', '/'));
        };
        netHooks().pause = [](int) {};
        netHooks().askYesNo = [this](const QString&, const QString&) { ++questions; return false; };
        registers::installCompanyLookup();
        QDir(dir.path()).mkpath("driveC");
    }
    void TearDown() override
    {
        CLOSEALL();
        netHooks() = savedNet;
        QDir::setCurrent(oldCwd);
    }

    TempDir dir;
    QString oldCwd;
    NetHooks savedNet;
    QMap<QString, QString> settings;
    int questions = 0;
};

TEST_F(Startup, ValuesComeFromTheWorkingDirectory)
{
    setStartupValues();
    const App& a = App::get();
    EXPECT_EQ(a.TMAE, QDir::currentPath());
    EXPECT_FALSE(a.TMAE.endsWith('/'));
    EXPECT_EQ(a.CDLL, a.TMAE + "/DLL/");
    EXPECT_EQ(a.CBITMAPS, a.TMAE + "/");

    // At the root of the file system the data root keeps its single separator.
    ASSERT_TRUE(QDir::setCurrent("/"));
    setStartupValues();
    EXPECT_EQ(a.TMAE, "/");
    EXPECT_EQ(a.CDLL, "/DLL/");
    EXPECT_EQ(a.CBITMAPS, "/");
    EXPECT_EQ(QString::fromStdString(tablePath(QStringLiteral("/"), "X.DBF")), "/X.DBF");
}

TEST_F(Startup, RequiredFilesStopTheProgramWithTheirMessage)
{
    EXPECT_TRUE(requiredRuntimeFiles().empty());

    QDir(dir.path()).mkpath("DLL");
    QFile f(dir.file("DLL/bwcc32.dll"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString prevMsg = "Atenção o arquivo PREVIEW.DLL, necessário a execução do sistema não existe "
                            "contate o suporte para solucionar o problema.";
    const std::vector<RequiredFile> list = {{"BWCC32.DLL", "bwcc missing"}, {"PREV32.DLL", prevMsg},
                                            {"FREEIMAGE.DLL", "freeimage missing"}};
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    int code = -1;
    try {
        checkRequiredFiles(dir.file("DLL"), list);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(sb.messages().size(), 1u);  // stops at the first missing file
    EXPECT_EQ(sb.messages()[0].kind, "stop");
    EXPECT_EQ(sb.messages()[0].title, "Informação de Erro");
    EXPECT_EQ(sb.messages()[0].text, prevMsg);

    EXPECT_NO_THROW(checkRequiredFiles(dir.file("DLL"), {{"BWCC32.DLL", "x"}}));
}

TEST_F(Startup, MainRunsTheOpeningAndReturns)
{
    // No version check with the marker; the opening is left with Esc: a normal end.
    QFile marker(dir.file("driveC/FTP.sys"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    settings["web/connectivityHost"] = "localhost";
    settings["web/versionUrl"] = "http://127.0.0.1:9/v.htm";
    int previewSetups = 0;
    textPreviewSetup() = [&] { ++previewSetups; };
    {
        kit::ScriptBackend sb;
        sb.esc();
        kit::ScopedBackend scope(sb);
        EXPECT_NO_THROW(MAIN());
        EXPECT_TRUE(sb.messages().empty());
        EXPECT_EQ(questions, 0);
    }
    textPreviewSetup() = nullptr;
    EXPECT_EQ(previewSetups, 1);
    EXPECT_EQ(App::get().TMAE, QDir::currentPath());
    EXPECT_TRUE(QFileInfo::exists(dir.file("SEMPRE09.DBF")));

    // Choosing "01": the main window, then the end when it closes.
    App::reset();
    kit::ScriptBackend sb;
    sb.type("Empresa", "01").press("&Ok");
    kit::ScopedBackend scope(sb);
    EXPECT_NO_THROW(MAIN());
    int windows = 0;
    for (const auto& r : sb.records())
        windows += r.kind == "window";
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(QFileInfo::exists(dir.file("EMP01")));
}

} // namespace
