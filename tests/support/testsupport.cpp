#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace pemk::test {

TempDir::TempDir() : dir_(QDir::tempPath() + "/pemk-test-XXXXXX")
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString helperProgram(const QString& name)
{
    return QString::fromUtf8(PEMK_BINARY_DIR_STR) + "/tests/" + name;
}

QString sourcePath(const QString& sub)
{
    return QString::fromUtf8(PEMK_SOURCE_DIR_STR) + "/tests/" + sub;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    if (!p.waitForStarted(timeoutMs))
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

} // namespace pemk::test
