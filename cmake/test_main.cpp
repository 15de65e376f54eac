// The main of every test program: GoogleTest's, after lowering the key derivation of encrypted databases for the
// process (see test_key_derivation.cpp).

#include <gtest/gtest.h>

#include "test_key_derivation.h"

int main(int argc, char** argv) {
  veltra::testing::lowerKeyDerivation();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
