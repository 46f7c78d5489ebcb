#include "core/startup.h"

#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/netcheck.h"
#include "core/opening.h"
#include "kit/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>

namespace pemk::core {

namespace {

QString requiredMessage(const QString& name)
{
    return QStringLiteral("Atenção o arquivo ") + name +
           QStringLiteral(", necessário a execução do sistema não existe contate o suporte para "
                          "solucionar o problema.");
}

// F9 anywhere in the program starts the calculator named by the settings.
class CalculatorKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F9 && !key->isAutoRepeat() && watched->isWidgetType()) {
                const QString program = base::Settings().value(QString::fromLatin1(base::keys::Calculator)).trimmed();
                if (!program.isEmpty())
                    QProcess::startDetached(program, {});
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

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

void applyProcessSettings()
{
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    auto* filter = new CalculatorKey(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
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
    applyProcessSettings();
    FIREWALL_WIN();
    App::get().TCTDCRIA = 1;
    ABERTURA1();
}

} // namespace pemk::core
