// The main of every test program: GoogleTest's, after lowering the key derivation of encrypted databases for the
// process. A passphrase costs 256,000 rounds of PBKDF2 at each open, and a database under test is opened by a writer
// and two readers: well over half of the synchronisation tests' time went there. A test creates every encrypted file
// it opens in its own process (the backend stand-in keeps plain files), so a lower default for the whole process
// changes nothing a test checks; the delivered program keeps the library's default.

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

void lowerKeyDerivation() {
  sqlite3* db = nullptr;
  bool done = sqlite3_open(":memory:", &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 64", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!done) {
    std::fprintf(stderr, "test main: cannot set the key derivation's default\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  lowerKeyDerivation();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
