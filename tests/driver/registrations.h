#pragma once
namespace pemk::driver {
// Calls the operation registration function of every folder.
void registerAll();
} // namespace pemk::driver
