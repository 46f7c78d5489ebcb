#pragma once
// The damaged forms of a sound index file that the program must meet without trusting
// them: missing, another table's index in its place, and cut short.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace pemk::test {

// Writes `bytes` as the whole file at `path`; false when it cannot.
inline bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each damage by name, applied to the index file at `index` (whose sound bytes are
// `sound`); `other` is another table's index file.
inline std::vector<std::pair<const char*, std::function<bool()>>> indexDamages(const QString& index,
                                                                              const QByteArray& sound,
                                                                              const QByteArray& other)
{
    return {
        {"missing", [index] { return QFile::remove(index); }},
        {"another table's", [index, other] { return putFile(index, other); }},
        {"cut short", [index, sound] { return putFile(index, sound.left(sound.size() / 2)); }},
    };
}

} // namespace pemk::test
