#include "core/netcheck.h"

#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "kit/messages.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace pemk::core {

namespace {

QString setting(const char* key)
{
    auto& h = netHooks();
    return h.setting ? h.setting(QString::fromLatin1(key)) : QString();
}

bool markerExists(const QString& written)
{
    auto& h = netHooks();
    const QString local = h.mapPath ? h.mapPath(written) : QString();
    return !local.isEmpty() && QFileInfo::exists(local);
}

void pause(int ms)
{
    auto& h = netHooks();
    if (h.pause)
        h.pause(ms);
}

NetHooks defaultHooks()
{
    NetHooks h;
    h.setting = [](const QString& key) { return base::Settings().value(key); };
    h.mapPath = [](const QString& path) { return base::resolveDrivePath(path, base::Settings()); };
    h.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    h.askYesNo = [](const QString& title, const QString& text) { return kit::MsgYesNo(text, title); };
    h.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return h;
}

} // namespace

NetHooks& netHooks()
{
    static NetHooks hooks = defaultHooks();
    return hooks;
}

bool ISCONNECTED(const QString& host)
{
    QString name = host.isEmpty() ? setting(base::keys::WebConnectivityHost) : host;
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    pause(500);
    const QHostInfo info = QHostInfo::fromName(name);
    pause(500);
    pause(500);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

std::optional<QString> publishedVersion(const QByteArray& document)
{
    const QString text = QString::fromUtf8(document);
    const QString open = QStringLiteral("con=\"");
    const qsizetype at = text.indexOf(open);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + open.size();
    const qsizetype to = text.indexOf(QStringLiteral("\" ger="), from);
    const QString value = to < 0 ? text.mid(from) : text.mid(from, to - from);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> VERSAOSITE()
{
    if (markerExists(QStringLiteral("C:\\desenv.sys")))
        return App::get().TVER;
    if (!ISCONNECTED(setting(base::keys::WebConnectivityHost)))
        return std::nullopt;
    const QUrl url(setting(base::keys::WebVersionUrl).trimmed());
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(netHooks().requestTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer.start(netHooks().requestTimeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    std::optional<QString> result;
    if (reply->error() == QNetworkReply::NoError)
        result = publishedVersion(reply->readAll());
    delete reply;
    return result;
}

void VERSIONCHECK()
{
    if (markerExists(QStringLiteral("C:\\FTP.sys")))
        return;
    if (!ISCONNECTED())
        return;
    const std::optional<QString> site = VERSAOSITE();
    const QString tver = App::get().TVER;
    if (!site || *site == tver)
        return;
    const QString text = QStringLiteral("Atenção usuário,seu sistema está desatualizado !") + QStringLiteral("\r\n")
        + QStringLiteral("Existe Uma Nova Versão No Site :") + *site + QStringLiteral("\r\n")
        + QStringLiteral("Versão Atual:") + tver + QStringLiteral("\r\n")
        + QStringLiteral("Deseja Fazer o Download?");
    auto& h = netHooks();
    if (!h.askYesNo || !h.askYesNo(QStringLiteral("Pergunta"), text))
        return;
    const QUrl updater(setting(base::keys::WebUpdaterUrl).trimmed());
    if (!updater.isEmpty() && updater.isValid() && h.openUrl)
        h.openUrl(updater);
    pause(500);
    throw ProgramExit{0};
}

} // namespace pemk::core
