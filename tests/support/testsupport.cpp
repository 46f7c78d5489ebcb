#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <stdexcept>

namespace pemk::test {

TempDir::TempDir() : dir_(QDir::tempPath() + "/pemk-test-XXXXXX")
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// In the file tests/CMakeLists.txt generates into the build tree.
const char* sourceRootDir();
const char* binaryRootDir();
const char* bszipStandinFile();

QString sourceRoot() { return QString::fromUtf8(sourceRootDir()); }
QString binaryRoot() { return QString::fromUtf8(binaryRootDir()); }
QString bszipStandin() { return QString::fromUtf8(bszipStandinFile()); }

QString helperProgram(const QString& name)
{
    return binaryRoot() + "/tests/" + name;
}

QString sourcePath(const QString& sub)
{
    return sourceRoot() + "/tests/" + sub;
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

HelperProcess::HelperProcess(const QString& name, const QStringList& args)
{
    p_.setProgram(helperProgram(name));
    p_.setArguments(args);
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    p_.start();
    started_ = p_.waitForStarted(30000);
}

HelperProcess::~HelperProcess()
{
    if (p_.state() != QProcess::NotRunning) {
        p_.kill();
        p_.waitForFinished(30000);
    }
}

std::string HelperProcess::line(int timeoutMs)
{
    while (!p_.canReadLine()) {
        if (p_.state() == QProcess::NotRunning || !p_.waitForReadyRead(timeoutMs))
            break;
    }
    return p_.readLine().trimmed().toStdString();
}

void HelperProcess::send(const QByteArray& line)
{
    p_.write(line + "\n");
    p_.waitForBytesWritten(30000);
}

int HelperProcess::release()
{
    p_.write("\n");
    p_.closeWriteChannel();
    return finish();
}

int HelperProcess::finish(int timeoutMs)
{
    if (!p_.waitForFinished(timeoutMs))
        return -2;
    if (p_.exitStatus() != QProcess::NormalExit)
        return -3;
    if (p_.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p_.readAllStandardError().constData());
    return p_.exitCode();
}

void HelperProcess::kill()
{
    p_.kill();
    p_.waitForFinished(30000);
}

} // namespace pemk::test
