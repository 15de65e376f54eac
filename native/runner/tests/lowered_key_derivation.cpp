// Linked into the runner that the journeys start (veltra_journey_runner): before its main runs, the key derivation
// of encrypted databases is lowered for the process, as in every test process (cmake/test_key_derivation.cpp).
// At the library's default, the derivation at the opens of the application's databases took about five CPU-seconds
// of every start under the sanitizers, over a quarter of the journeys' processor time. The files it makes are opened
// only by that runner; the journeys still check that they are encrypted.

#include "test_key_derivation.h"

namespace {
const bool keyDerivationLowered = (veltra::testing::lowerKeyDerivation(), true);
}  // namespace
