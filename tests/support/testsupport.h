#pragma once
// Small helpers shared by the test programs.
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

// Full path of a helper program built from tests/helpers/<name>.cpp.
QString helperProgram(const QString& name);

// Source tree folder of test fixtures: tests/<sub>.
QString sourcePath(const QString& sub);

// Reads a whole file as bytes (empty when missing).
QByteArray readAll(const QString& path);

// Runs a program with arguments (no shell), returns its exit code; stdout into *out.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               int timeoutMs = 120000);

} // namespace pemk::test
