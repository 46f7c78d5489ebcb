#include "kit/operations.h"

#include <map>
#include <vector>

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

namespace {
std::vector<ExitTranslator>& translators()
{
    static std::vector<ExitTranslator> list;
    return list;
}
} // namespace

void registerExitTranslator(ExitTranslator t)
{
    translators().push_back(std::move(t));
}

std::optional<int> translateExit(std::exception_ptr e)
{
    for (const auto& t : translators())
        if (auto code = t(e))
            return code;
    return std::nullopt;
}

} // namespace pemk::kit
