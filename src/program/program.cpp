/*
 * Installs the registrations of every folder by calling each folder's registerAll in a fixed
 * order, from core first to exchange last.
 */
#include "program/program.h"

#include "bookkeeping/registrations.h"
#include "core/registrations.h"
#include "exchange/registrations.h"
#include "registers/registrations.h"
#include "reports/registrations.h"
#include "statutory/registrations.h"

namespace pemk::program {

void registerAll()
{
    core::registerAll();
    registers::registerAll();
    bookkeeping::registerAll();
    reports::registerAll();
    statutory::registerAll();
    exchange::registerAll();
}

} // namespace pemk::program
