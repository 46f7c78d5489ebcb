#pragma once
// Named operations the test driver can run. Each folder registers its menu
// operations (entry routines) here from its registerAll, which
// program::registerAll calls explicitly, so no linker can drop them.
//
//   kit::registerOperation("CADHIS1", [](const kit::OperationContext& ctx) { ... return 0; });
#include "kit/backend.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace pemk::kit {

struct OperationContext {
    QString root;            // the data root (the driver's working folder)
    QStringList args;        // words after the operation's name
    Backend& backend;        // the back-end in force (the driver's is fed from the script file)
};

// Returns the program's exit code for the run.
using Operation = std::function<int(const OperationContext&)>;

// Registers an operation; a second registration of a name replaces the first.
void registerOperation(const QString& name, Operation op);
// The operation registered under a name (case ignored); null when none.
const Operation* findOperation(const QString& name);
QStringList operationNames();

// Turns an exception that ended an operation into its exit code (the
// program's "end the program" exception carries one); nullopt when the
// exception is not of the translator's kind. The driver asks each in turn.
using ExitTranslator = std::function<std::optional<int>(std::exception_ptr)>;
void registerExitTranslator(ExitTranslator t);
std::optional<int> translateExit(std::exception_ptr e);

} // namespace pemk::kit
