#pragma once

struct sqlite3;

namespace veltra::platform::sql {

// Registers the case-folding SQL function on one connection; the engine's result code.
int registerCaseFolding(sqlite3* db);

}  // namespace veltra::platform::sql
