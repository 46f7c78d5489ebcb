#include "core/startup.h"

#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/netcheck.h"
#include "core/menu.h"
#include "core/opening.h"
#include "kit/messages.h"

#include <QDir>
#include <QFileInfo>

namespace pemk::core {

namespace {

QString requiredMessage(const QString& name)
{
    return QStringLiteral("Atenção o arquivo ") + name +
           QStringLiteral(", necessário a execução do sistema não existe contate o suporte para "
                          "solucionar o problema.");
}

} // namespace

void setStartupValues()
{
    App& a = App::get();
    a.TMAE = QDir::cleanPath(QDir::currentPath());
    const QString sep = a.TMAE.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    a.CDLL = a.TMAE + sep + QStringLiteral("DLL/");
    a.CBITMAPS = a.TMAE + sep;
    const base::Settings settings;
    a.CSERVER = settings.value(QString::fromLatin1(base::keys::SupportFtpHost));
    a.CUSER = settings.value(QString::fromLatin1(base::keys::SupportFtpUser));
    a.CPASSWORD = settings.value(QString::fromLatin1(base::keys::SupportFtpPassword));
}

std::vector<RequiredFile> requiredRuntimeFiles()
{
#ifdef Q_OS_WIN
    return {{QStringLiteral("BWCC32.DLL"), requiredMessage(QStringLiteral("BWCC32.DLL"))},
            {QStringLiteral("PREV32.DLL"), requiredMessage(QStringLiteral("PREVIEW.DLL"))},
            {QStringLiteral("FREEIMAGE.DLL"), requiredMessage(QStringLiteral("FREEIMAGE.DLL"))},
            {QStringLiteral("image2PDF.dll"), requiredMessage(QStringLiteral("image2PDF.dll"))}};
#else
    (void)requiredMessage;
    return {};
#endif
}

void checkRequiredFiles(const QString& folder, const std::vector<RequiredFile>& files)
{
    for (const RequiredFile& f : files) {
        const QString path = base::resolveCase(QDir(folder).filePath(f.file));
        if (!QFileInfo(path).isFile()) {
            kit::MsgStop(f.message, QStringLiteral("Informação de Erro"));
            throw ProgramExit{1};
        }
    }
}

std::function<void()>& textPreviewSetup()
{
    static std::function<void()> setup;
    return setup;
}

void applyProcessSettings()
{
    // F9 anywhere, the opening screen included.
    installCalculatorKey();
}

void FIREWALL_WIN()
{
    // The registry values that switch off the Windows network client's caching exist
    // only on Windows; Linux file sharing needs no such adjustment.
}

void MAIN()
{
    setStartupValues();
    VERSIONCHECK();
    checkRequiredFiles(App::get().CDLL, requiredRuntimeFiles());
    if (textPreviewSetup())
        textPreviewSetup()();
    applyProcessSettings();
    FIREWALL_WIN();
    App::get().TCTDCRIA = 1;
    ABERTURA1();
}

} // namespace pemk::core
