#include "core/outsidelib.h"

#include "core/app.h"
#include "kit/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace pemk::core {

QString OutsideLibrary::locate(const QString& name, const QString& folder)
{
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return {};
    const QString base = QFileInfo(name).completeBaseName();
    const QStringList candidates{name, base + QStringLiteral(".so"), QStringLiteral("lib") + base.toLower() + QStringLiteral(".so")};
    const QDir dir(folder);
    const QStringList present = dir.entryList(QDir::Files);
    for (const QString& want : candidates)
        for (const QString& f : present)
            if (f.compare(want, Qt::CaseInsensitive) == 0)
                return dir.absoluteFilePath(f);
    return {};
}

OutsideLibrary::OutsideLibrary(const QString& name, const QString& folder) : name_(name)
{
    const QString dir = folder.isEmpty() ? App::get().CDLL : folder;
    const QString file = locate(name, dir);
    if (file.isEmpty())
        return;
    handle_ = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
}

OutsideLibrary::~OutsideLibrary()
{
    if (handle_)
        dlclose(handle_);
}

void* OutsideLibrary::symbol(const char* function) const
{
    return handle_ ? dlsym(handle_, function) : nullptr;
}

void showLoadFailure(const OutsideLibrary& lib)
{
    kit::MsgAlert(QStringLiteral("Error code: ") + QString::number(lib.loadResult()) + QStringLiteral(" loading ") +
                  lib.name());
}

} // namespace pemk::core
