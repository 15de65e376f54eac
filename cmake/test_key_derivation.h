#pragma once
// Lowers the key derivation of encrypted databases for the whole process: see test_key_derivation.cpp.

namespace veltra::testing {

// Exits the process when the engine refuses the setting.
void lowerKeyDerivation();

}  // namespace veltra::testing
