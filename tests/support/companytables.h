#pragma once
// The data root's shared tables and the current company's tables with their indexes,
// made without showing anything, then every table closed: the state start-up leaves.
#include "core/creators.h"
#include "core/indexes.h"
#include "core/tables.h"
#include "kit/scripted.h"

namespace pemk::test {

inline void makeRootAndCompanyTables()
{
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIACDX();
        core::CRIADBFF();
        core::CRIACDXEMP();
    }
    core::CLOSEALL();
}

} // namespace pemk::test
