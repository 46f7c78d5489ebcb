#pragma once
// Every file under a folder, as bytes, to compare the books before and after a run byte
// for byte (the interruption tests).
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>
#include <set>
#include <string>

namespace pemk::test {

using Files = std::map<QString, QByteArray>;

// Every file under `root`, hidden ones included (relative name -> bytes). The folder a
// restore sets a company's months aside in is named by the moment of the restore: it is
// compared under one name ("ANTES_RESTAURACAO"), whenever the restore ran.
inline Files snapshot(const QString& root)
{
    static const QRegularExpression moment(QStringLiteral("ANTES_RESTAURACAO_[0-9_]+"));
    Files out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = QDir(root).relativeFilePath(path);
        name.replace(moment, QStringLiteral("ANTES_RESTAURACAO"));
        out[name] = readAll(path);
    }
    return out;
}

// The folder made anew to hold exactly `files`; false when one could not be written.
inline bool layFiles(const QString& root, const Files& files)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    for (const auto& [name, bytes] : files) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The names of the files that differ between two snapshots, for a failure message.
inline std::string differing(const Files& a, const Files& b)
{
    std::set<QString> names;
    for (const auto& [n, _] : a)
        names.insert(n);
    for (const auto& [n, _] : b)
        names.insert(n);
    std::string out;
    for (const QString& n : names) {
        const auto x = a.find(n), y = b.find(n);
        if (x == a.end() || y == b.end() || x->second != y->second)
            out += " " + n.toStdString();
    }
    return out;
}

} // namespace pemk::test
