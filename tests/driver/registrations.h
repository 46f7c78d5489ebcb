#pragma once
namespace pemk::driver {
// The kit's demonstration operations and everything the program registers.
void registerAll();
} // namespace pemk::driver
