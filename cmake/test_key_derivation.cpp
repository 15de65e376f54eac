// A passphrase costs 256,000 rounds of PBKDF2 at each open, and a database under test is opened by a writer and two
// readers: well over half of the synchronisation tests' time went there. Every test process, and every device
// program a test starts, lowers the default for itself; the files each creates are opened only by processes that
// lowered it alike (the backend stand-in keeps plain files), so a lower default changes nothing a test checks. The
// delivered program keeps the library's default.

#include "test_key_derivation.h"

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace veltra::testing {

void lowerKeyDerivation() {
  sqlite3* db = nullptr;
  bool done = sqlite3_open(":memory:", &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 64", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!done) {
    std::fprintf(stderr, "cannot set the key derivation's default\n");
    std::exit(1);
  }
}

}  // namespace veltra::testing
