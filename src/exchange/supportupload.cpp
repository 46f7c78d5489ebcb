#include "exchange/supportupload.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/netcheck.h"
#include "core/startup.h"
#include "exchange/backup.h"
#include "exchange/ftp.h"
#include "kit/messages.h"
#include "kit/operations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace pemk::exchange {

namespace {

// The screen's size: the main window's (`mainWindow`) when known, else the primary screen's.
QSize screenSize(const QSize& mainWindow)
{
    if (mainWindow.width() > 0 && mainWindow.height() > 0)
        return mainWindow;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->size();
    return {};
}

QString userName()
{
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    return user;
}

} // namespace

void VERIFICA_ERRO()
{
    const core::App& a = core::App::get();
    const CopyValues values{a.session(), a.TVER};
    const QSize mainWindow(a.RESVER, a.RESVE2);
    const QDir work = QDir::current();
    const QStringList reports =
        work.entryList({QStringLiteral("ERR_*.LOG")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The names carry the system, the version and the office name: reduced to safe
    // file-name characters, they stay inside the working folder and the remote folders.
    const QString stem = a.SIS + QLatin1Char(' ') + a.TVER + QLatin1Char(' ') + a.SRASOEMP.trimmed();
    const QDateTime now = QDateTime::currentDateTime();
    const QString archive =
        work.filePath(base::safeFileName(stem + now.toString(QStringLiteral("ddMMyyyyhhmm")) + QStringLiteral(".rar")));

    if (!core::ISCONNECTED())
        return;

    if (!reports.isEmpty()) {
        QStringList files;
        for (const QString& r : reports)
            files << work.filePath(r);
        // The ZIP routine adds ".zip" to the name it is given; that file is the one sent.
        if (COMPRIME(values, archive, files, false)) {
            const QString written = archive + QStringLiteral(".zip");
            const bool sent = FTPPUTFILE(written, QStringLiteral("erros/") + QFileInfo(written).fileName());
            if (sent) {
                for (const QString& f : files)
                    QFile::remove(f);
                QFile::remove(work.filePath(QStringLiteral("TRACE.log")));
            }
            QFile::remove(written);
        }
    }

    const QString note = work.filePath(base::safeFileName(stem + userName() + QStringLiteral(".txt")));
    if (!QFileInfo::exists(note)) {
        const QSize size = screenSize(mainWindow);
        QFile f(note);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("RESOLUCAO : %1 x %2\r\n").arg(size.width()).arg(size.height()).toLatin1());
            f.close();
            // The note stays once sent, so it goes once per installation and user; one
            // the server did not take is erased, to be tried again.
            if (!FTPPUTFILE(note, QStringLiteral("dados/") + QFileInfo(note).fileName()))
                QFile::remove(note);
        }
    }
}

void registerFtpOperations()
{
    // The support server's address and account come from the settings, as at start-up.
    auto result = [](bool ok) { return ok ? 0 : 1; };
    kit::registerOperation(QStringLiteral("FTPPUTFILE"), [result](const kit::OperationContext& ctx) {
        core::setStartupValues();
        return result(FTPPUTFILE(ctx.args.value(0), ctx.args.value(1)));
    });
    kit::registerOperation(QStringLiteral("FTPGETFILE"), [result](const kit::OperationContext& ctx) {
        core::setStartupValues();
        return result(FTPGETFILE(ctx.args.value(0), ctx.args.value(1)));
    });
    kit::registerOperation(QStringLiteral("FTPFSIZE"), [](const kit::OperationContext& ctx) {
        core::setStartupValues();
        kit::MsgInfo(QString::number(FTPFSIZE(ctx.args.value(0))), QStringLiteral("Resultado"));
        return 0;
    });
    kit::registerOperation(QStringLiteral("FTPDIR"), [result](const kit::OperationContext& ctx) {
        core::setStartupValues();
        return result(FTPDIR(ctx.args.value(0)));
    });
    kit::registerOperation(QStringLiteral("FTPDEL"), [result](const kit::OperationContext& ctx) {
        core::setStartupValues();
        return result(FTPDEL(ctx.args.value(0), ctx.args.value(1)));
    });
    kit::registerOperation(QStringLiteral("VERIFICA_ERRO"), [](const kit::OperationContext&) {
        core::setStartupValues();
        VERIFICA_ERRO();
        return 0;
    });
}

} // namespace pemk::exchange
