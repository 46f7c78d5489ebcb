#include "base/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pemk::base {

QString keys::drive(QChar letter)
{
    return QStringLiteral("drives/") + letter.toUpper();
}

namespace {

QString escape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Only the owner may read or write the file.
void restrictMode(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) == 0 && (st.st_mode & 0077))
        ::chmod(p.constData(), 0600);
#else
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace

Settings::Settings() : Settings(defaultPath()) {}

Settings::Settings(QString filePath) : path_(std::move(filePath))
{
    reload();
}

QString Settings::defaultPath()
{
    const QString own = qEnvironmentVariable("PEMK_CONFIG_DIR");
    if (!own.isEmpty())
        return QDir(own).filePath(QStringLiteral("pemk.conf"));
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("pemk/pemk.conf"));
}

void Settings::reload()
{
    values_.clear();
    QFile f(path_);
    if (!f.exists())
        return;
    restrictMode(path_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(f.readAll());
    QString group;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#') || t.startsWith(u';'))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            group = t.mid(1, t.size() - 2).trimmed().toString();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.first(eq).trimmed().toString();
        if (name.isEmpty())
            continue;
        const QString key = group.isEmpty() ? name : group + u'/' + name;
        // Blanks around the value are not part of it ("key = value"); a value
        // that keeps blanks at its ends is written between double quotes.
        QStringView v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
            v = v.mid(1, v.size() - 2);
        values_.insert(key, unescape(v));
    }
}

QString Settings::value(const QString& key) const
{
    return values_.value(key);
}

bool Settings::contains(const QString& key) const
{
    return values_.contains(key);
}

QStringList Settings::keys() const
{
    return values_.keys();
}

bool Settings::setValue(const QString& key, const QString& value)
{
    if (key.isEmpty() || key.contains(u'\n') || key.contains(u'=') || key.contains(u'['))
        return false;
    values_.insert(key, value);
    return save();
}

bool Settings::remove(const QString& key)
{
    values_.remove(key);
    return save();
}

bool Settings::save() const
{
    // Group the keys by their part before the last "/".
    QMap<QString, QList<QPair<QString, QString>>> groups;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString group = slash < 0 ? QString() : it.key().first(slash);
        const QString name = slash < 0 ? it.key() : it.key().mid(slash + 1);
        groups[group].append({name, it.value()});
    }
    QString text;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        if (!g.key().isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + u'[' + g.key() + QStringLiteral("]\n");
        for (const auto& [name, value] : g.value()) {
            QString v = escape(value);
            if (v != v.trimmed() || v.startsWith(u'"'))
                v = u'"' + v + u'"';
            text += name + u'=' + v + u'\n';
        }
    }
    const QByteArray bytes = text.toUtf8();

    const QFileInfo info(path_);
    if (!info.dir().exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        QFile::setPermissions(info.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
#ifdef Q_OS_UNIX
    // A temporary file made with mode 0600 from the start, renamed into place.
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
#else
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    if (!f.commit())
        return false;
    restrictMode(path_);
    return true;
#endif
}

} // namespace pemk::base
