#pragma once
// The engine's typed errors. Expected refusals (a month already posted, a file in use,
// an entry that fails a check) are outcome values with their notices, never errors; what
// is thrown is a file the books cannot be read from, or a fault of the program.
#include "xbase/field.h"

#include <stdexcept>

namespace pemk::engine {

// A table whose structure is not the one the schema gives (a field missing, of another
// type or width). Thrown when a typed record is bound to it.
class DamagedTable : public xbase::XbaseError {
public:
    using xbase::XbaseError::XbaseError;
};

// An append refused to a run that holds the table for itself (the append lock kept by
// another process all the same).
class AppendRefused : public xbase::XbaseError {
public:
    using xbase::XbaseError::XbaseError;
};

// A record the run found before its first change is gone when the change comes (the books
// changed under the run).
class MissingRecord : public xbase::XbaseError {
public:
    using xbase::XbaseError::XbaseError;
};

} // namespace pemk::engine
