#include "reports/rawprint.h"

#include "reports/tdosprn.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace pemk::reports {

PrintSink::~PrintSink() = default;

QStringList LpPrintSink::arguments(const QString& file, const QString& printer)
{
    QStringList args;
    if (!printer.isEmpty())
        args << QStringLiteral("-d") << printer;
    args << QStringLiteral("-o") << QStringLiteral("raw") << file;
    return args;
}

bool LpPrintSink::send(const std::string& bytes, const QString& printer)
{
    QTemporaryFile file(DIRTEMPDOWINDOWS() + QStringLiteral("/pemk-raw-XXXXXX.prn"));
    if (!file.open())
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush())
        return false;
    file.close();
    QProcess lp;
    lp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lp.setStandardOutputFile(QProcess::nullDevice());
    lp.start(program_, arguments(QDir::toNativeSeparators(file.fileName()), printer));
    if (!lp.waitForStarted(10000))
        return false;
    if (!lp.waitForFinished(120000)) {
        lp.kill();
        lp.waitForFinished(1000);
        return false;
    }
    return lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
}

namespace {
PrintSink*& current()
{
    static PrintSink* sink = nullptr;
    return sink;
}
} // namespace

PrintSink& printSink()
{
    static LpPrintSink spooler;
    return current() ? *current() : spooler;
}

void setPrintSink(PrintSink* sink) { current() = sink; }

ScopedPrintSink::ScopedPrintSink(PrintSink& s) : previous_(current()) { current() = &s; }

ScopedPrintSink::~ScopedPrintSink() { current() = previous_; }

} // namespace pemk::reports
