#pragma once
// Small helpers shared by the test programs.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace pemk::test {

// A fresh folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    std::string str() const { return dir_.path().toStdString(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The top folders of the source tree and of the build tree.
QString sourceRoot();
QString binaryRoot();

// The stand-in for the outside ZIP library (tests/standin), a shared library.
QString bszipStandin();

// Full path of a helper program built from tests/helpers/<name>.cpp.
QString helperProgram(const QString& name);

// Source tree folder of test fixtures: tests/<sub>.
QString sourcePath(const QString& sub);

// Reads a whole file as bytes (empty when missing).
QByteArray readAll(const QString& path);

// Runs a program with arguments (no shell), returns its exit code; stdout into *out.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               int timeoutMs = 120000);

// A helper program kept running while a test works against it (lock holders and the
// like). It is killed if still running when the object goes away.
class HelperProcess {
public:
    HelperProcess(const QString& name, const QStringList& args);
    ~HelperProcess();
    bool started() const { return started_; }
    // The next line of its output without the line end (empty on time-out or exit).
    std::string line(int timeoutMs = 60000);
    // Sends a line to its input.
    void send(const QByteArray& line);
    // Lets it go (a line and end of input) and waits for it to end; returns its exit code.
    int release();
    // Waits for it to end: its exit code, -2 on time-out, -3 when it crashed or was killed.
    int finish(int timeoutMs = 300000);
    void kill();

private:
    QProcess p_;
    bool started_ = false;
};

} // namespace pemk::test
