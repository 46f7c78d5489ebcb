#include "core/entryroutines.h"

#include "core/coreoperations.h"
#include "core/tables.h"

#include <QMap>

namespace pemk::core {
namespace {

struct Routines {
    QMap<QString, std::function<void()>> plain;
    QMap<QString, std::function<void(bool)>> flag;
};

Routines& routines()
{
    static Routines r;
    return r;
}

QString key(const QString& name)
{
    return name.trimmed().toUpper();
}

} // namespace

void registerEntryRoutine(const QString& name, std::function<void()> fn)
{
    routines().flag.remove(key(name));
    routines().plain.insert(key(name), std::move(fn));
}

void registerEntryRoutineFlag(const QString& name, std::function<void(bool)> fn)
{
    routines().plain.remove(key(name));
    routines().flag.insert(key(name), std::move(fn));
}

const std::function<void()>* entryRoutine(const QString& name)
{
    auto& m = routines().plain;
    auto it = m.constFind(key(name));
    return it == m.cend() || !*it ? nullptr : &*it;
}

const std::function<void(bool)>* entryRoutineFlag(const QString& name)
{
    auto& m = routines().flag;
    auto it = m.constFind(key(name));
    return it == m.cend() || !*it ? nullptr : &*it;
}

bool isEntryRoutineRegistered(const QString& name)
{
    return entryRoutine(name) || entryRoutineFlag(name);
}

void unregisterEntryRoutine(const QString& name)
{
    routines().plain.remove(key(name));
    routines().flag.remove(key(name));
}

QStringList entryRoutineNames()
{
    QStringList names = routines().plain.keys() + routines().flag.keys();
    names.sort();
    return names;
}

void registerRoutines(std::span<const Routine> table)
{
    for (const Routine& r : table) {
        const QString name = QString::fromLatin1(r.name);
        if (const auto* plain = std::get_if<std::function<void()>>(&r.run)) {
            registerEntryRoutine(name, *plain);
            if (r.driver)
                kit::registerOperation(name, r.driver(*plain));
        } else {
            // A flagged routine takes its flag from the driver's words: its operation is the folder's.
            Q_ASSERT(!r.driver);
            registerEntryRoutineFlag(name, std::get<std::function<void(bool)>>(r.run));
        }
    }
}

kit::Operation onCompany(std::function<void()> routine)
{
    return [routine = std::move(routine)](const kit::OperationContext& ctx) {
        selectCompanyFromArgs(ctx);
        routine();
        return 0;
    };
}

kit::Operation onCompanyThenClose(std::function<void()> routine)
{
    return onCompany([routine = std::move(routine)] {
        routine();
        CLOSEALL();
    });
}

} // namespace pemk::core
