// The stand-in killed at every write of an accepted transaction's commit: started again, its files agree (the
// row change, its event and acceptance, and its version go together or not at all), so a device that never got
// the answer sends the transaction again against the version the stand-in holds.

#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "store.h"
#include "support.h"

namespace veltra::dev_backend::test {
namespace {

namespace kill_shim {

constexpr int kCrashed = 41;
constexpr int kFinished = 42;

// A file system shim over the default one that ends the process, as a kill would, before its Nth change of a
// file (a write, a truncation or a deletion) once armed. A kill keeps what was written, so syncs are skipped.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
};
sqlite3_vfs* realVfs = nullptr;
int changesLeft = -1;

void beforeChange() {
  if (changesLeft >= 0 && changesLeft-- == 0) ::_exit(kCrashed);
}
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int shimClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  beforeChange();
  return real(f)->pMethods->xWrite(real(f), p, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  beforeChange();
  return real(f)->pMethods->xTruncate(real(f), size);
}
int shimSync(sqlite3_file*, int) { return SQLITE_OK; }
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int shimCheckLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDevice(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }

const sqlite3_io_methods shimMethods = {
    2,           shimClose,      shimRead,      shimWrite,     shimTruncate, shimSync,     shimFileSize,
    shimLock,    shimUnlock,     shimCheckLock, shimControl,   shimSectorSize, shimDevice, shimShmMap,
    shimShmLock, shimShmBarrier, shimShmUnmap,  nullptr,       nullptr};

int shimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
  shim->base.pMethods = shim->real->pMethods ? &shimMethods : nullptr;
  (void)vfs;
  return rc;
}
int shimDelete(sqlite3_vfs*, const char* name, int) {
  beforeChange();
  return realVfs->xDelete(realVfs, name, 0);
}

// The default for every file opened until the guard goes.
struct Installed {
  Installed();
  ~Installed() {
    sqlite3_vfs_register(realVfs, 1);
    sqlite3_vfs_unregister(sqlite3_vfs_find("kill-shim"));
  }
};
Installed::Installed() {
  static sqlite3_vfs shim;
  realVfs = sqlite3_vfs_find(nullptr);
  shim = *realVfs;
  shim.iVersion = 2;  // the system calls of version 3 would pass by the shim
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
  shim.zName = "kill-shim";
  shim.xOpen = shimOpen;
  shim.xDelete = shimDelete;
  sqlite3_vfs_register(&shim, 1);
}

}  // namespace kill_shim
using namespace kill_shim;

// The tenant's file as the stand-in keeps it, without switching its journal.
std::shared_ptr<platform::sql::Connection> tenantFile(const std::string& dir, std::int64_t tenant) {
  platform::sql::OpenOptions options;
  options.wal = false;
  return platform::sql::Connection::open(dir + "/tenants/" + std::to_string(tenant) + ".sqlite", options);
}
std::string tagName(const std::string& dir, std::int64_t tenant, std::int64_t id) {
  auto file = tenantFile(dir, tenant);
  auto rows = file->select("SELECT display_name FROM tags__tags WHERE id = ?", {id});
  auto name = rows.empty() ? std::string("<no row>") : rows.front().readString("display_name");
  file->close();
  return name;
}
std::string storedRowHash(const std::string& dir, std::int64_t tenant, std::int64_t id) {
  auto file = tenantFile(dir, tenant);
  auto hash = rowHash(*file, "tags__tags", id);
  file->close();
  return hash;
}

TEST(CrashConsistencyTest, AKillAtAnyWriteOfACommitLeavesTheFilesAgreeing) {
  Installed shim;
  const auto tmpl = testing::freshDataDir("crash-template");
  TransactionOrigin origin;
  std::string inserted;
  {
    Store store(tmpl);
    auto user = store.userBySubject("dev-user");
    ASSERT_TRUE(user);
    origin = {store.tenantsOf(user->id).at(0).id, user->id, "device-A"};
    store.acceptTransaction(origin, transaction(301, {tagInsert(301, "first")}), {});
    inserted = heldHash(store.versionHashes(origin.tenantId), "tags__tags", 301);
  }
  auto rename = tagInsert(301, "second");
  rename["kind"] = "UPDATE";
  rename["transactionId"] = 302;
  rename["changes"] = {{"display_name", {{"oldValue", "first"}, {"newValue", "second"}}}};
  rename["versionHash"] = inserted;
  const auto renameTransaction = transaction(302, {rename});

  int killedAt = 0;
  for (;; ++killedAt) {
    SCOPED_TRACE("killed before change " + std::to_string(killedAt));
    const auto dir = testing::freshDataDir("crash");
    std::filesystem::copy(tmpl, dir, std::filesystem::copy_options::recursive |
                                         std::filesystem::copy_options::overwrite_existing);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Store store(dir);
      // The tenant's file is opened on a transaction's arrival: an old one opens it and is refused.
      try {
        store.acceptTransaction(origin, transaction(301, {tagInsert(301, "first")}), {});
      } catch (const RequestError&) {
      }
      changesLeft = killedAt;
      store.acceptTransaction(origin, renameTransaction, {});
      ::_exit(kFinished);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == kCrashed || code == kFinished) << code;
    {
      Store store(dir);
      const bool accepted = store.isAccepted(origin.tenantId, 302);
      const auto name = tagName(dir, origin.tenantId, 301);
      EXPECT_EQ(name, accepted ? "second" : "first") << "the row change and its acceptance part";
      EXPECT_EQ(heldHash(store.versionHashes(origin.tenantId), "tags__tags", 301),
                storedRowHash(dir, origin.tenantId, 301));
      EXPECT_EQ(store.eventsBetween(origin.tenantId, 1, 1000).size(), accepted ? 2u : 1u);
    }
    std::filesystem::remove_all(dir);
    if (code == kFinished || ::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(killedAt, 3) << "the commit wrote too little to have been cut anywhere";
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace veltra::dev_backend::test
