#include "kit/operations.h"

#include <map>

namespace pemk::kit {

namespace {
std::map<QString, Operation>& registry()
{
    static std::map<QString, Operation> ops;
    return ops;
}
} // namespace

void registerOperation(const QString& name, Operation op)
{
    registry()[name.toUpper()] = std::move(op);
}

const Operation* findOperation(const QString& name)
{
    auto it = registry().find(name.toUpper());
    return it == registry().end() ? nullptr : &it->second;
}

QStringList operationNames()
{
    QStringList out;
    for (const auto& [name, op] : registry())
        out << name;
    return out;
}

} // namespace pemk::kit
