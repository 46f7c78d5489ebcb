#include "base/paths.h"

#include "base/settings.h"

#include <QDir>
#include <QFileInfo>

namespace pemk::base {

QString driveRoot(QChar letter, const Settings& settings)
{
    const QChar l = letter.toUpper();
    const QString root = settings.value(keys::drive(l));
    if (!root.isEmpty())
        return root;
    if (l == u'C')
        return QDir::homePath();
    return {};
}

QString mapDrivePath(QStringView path, const std::function<QString(QChar)>& rootOf)
{
    QString rest = path.toString();
    rest.replace(u'\\', u'/');
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 0x80) {
        const QString root = rootOf ? rootOf(path[0].toUpper()) : QString();
        if (root.isEmpty())
            return {};
        rest = rest.mid(2);
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        const QString cleanRoot = QDir::cleanPath(root);
        if (rest.isEmpty())
            return cleanRoot;
        const QString joined = QDir::cleanPath(cleanRoot + u'/' + rest);
        // "C:\..\x" cannot climb above the drive's root.
        const QString prefix = cleanRoot.endsWith(u'/') ? cleanRoot : cleanRoot + u'/';
        if (joined != cleanRoot && !joined.startsWith(prefix))
            return {};
        return joined;
    }
    return rest;
}

QString mapDrivePath(QStringView path, const Settings& settings)
{
    return mapDrivePath(path, [&settings](QChar l) { return driveRoot(l, settings); });
}

QString resolveCase(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool parentExists = true;
    for (const QString& part : parts) {
        const QString dirPath = current.isEmpty() ? QStringLiteral(".") : current;
        QString chosen = part;
        if (parentExists && part != u"." && part != u"..") {
            const QString exact = current.isEmpty() ? part : QDir(current).filePath(part);
            if (!QFileInfo::exists(exact)) {
                const QStringList entries = QDir(dirPath).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                bool found = false;
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        found = true;
                        break;
                    }
                }
                parentExists = found;
            }
        }
        if (current.isEmpty())
            current = chosen;
        else if (current.endsWith(u'/'))
            current += chosen;
        else
            current += u'/' + chosen;
    }
    if (path.endsWith(u'/') && !current.endsWith(u'/'))
        current += u'/';
    return current;
}

QString resolveDrivePath(QStringView path, const Settings& settings)
{
    const QString mapped = mapDrivePath(path, settings);
    return mapped.isEmpty() ? mapped : resolveCase(mapped);
}

bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isCompanyNumber(QStringView s)
{
    return s.size() == 2 && isDigits(s) && s != u"00";
}

bool isMonth(QStringView s)
{
    if (s.size() != 2 || !isDigits(s))
        return false;
    const int m = s.toInt();
    return m >= 1 && m <= 12;
}

bool isTwoDigitYear(QStringView s)
{
    return s.size() == 2 && isDigits(s);
}

bool isFourDigitYear(QStringView s)
{
    return s.size() == 4 && isDigits(s);
}

QString safeFileName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'('
            || c == u')')
            out += c;
        else
            out += u'_';
    }
    qsizetype i = 0;
    while (i < out.size() && (out[i] == u'.' || out[i] == u' '))
        ++i;
    return out.mid(i);
}

QString pathInside(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(base + u'/' + name);
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (!joined.startsWith(prefix))
        return {};
    // Follow symbolic links of the parts that exist.
    const QString realBase = QFileInfo(base).canonicalFilePath();
    if (!realBase.isEmpty()) {
        QString existing = joined;
        while (!existing.isEmpty() && existing != base && !QFileInfo::exists(existing))
            existing = QFileInfo(existing).path();
        const QString realExisting = QFileInfo(existing).canonicalFilePath();
        const QString realPrefix = realBase.endsWith(u'/') ? realBase : realBase + u'/';
        if (!realExisting.isEmpty() && realExisting != realBase && !realExisting.startsWith(realPrefix))
            return {};
    }
    return joined;
}

} // namespace pemk::base
