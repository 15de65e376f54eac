#pragma once
// The desktop's secret store: text values under text keys, kept by the Secret Service (libsecret) in the user's
// default keyring. Every entry this application writes carries its own schema and the attribute
// "application" = the store's application name, so that clearing everything removes only our entries.
// The calls block on D-Bus, so they run on a worker; results arrive on the calling loop.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/platform/async/future.h"

namespace veltra::platform::secrets {

// A failure reported by the secret store itself (no service, a locked keyring, a refused write).
class SecretStoreException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the keyring that holds the entries can be read without asking the user: open, locked (reading asks
// for its password), or absent (no keyring answers).
enum class KeyringState { open, locked, absent };

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Asks nothing of the user; a store without a keyring of its own is always open.
  virtual async::Future<KeyringState> keyringState() { return async::Future<KeyringState>::value(KeyringState::open); }
  virtual async::Future<std::optional<std::string>> read(std::string key) = 0;
  virtual async::Future<void> write(std::string key, std::string value) = 0;
  virtual async::Future<void> remove(std::string key) = 0;
  // Removes every entry of this application (and nothing else).
  virtual async::Future<void> removeAll() = 0;
  // Reads the application's entries now, all at once and without asking the user anything, so that the reads that
  // follow within a few seconds are answered from what it read (each key once; an entry of a locked keyring, or one
  // written or removed since, is read as before). Nothing for a store whose reads cost nothing.
  virtual void readAhead() {}
};

// The store of the session's Secret Service.
std::shared_ptr<SecretStore> makeLibsecretStore(std::string application = "veltra");

// A store in memory, for tests; `failing` makes every call fail as the service would.
class MemorySecretStore : public SecretStore {
 public:
  async::Future<std::optional<std::string>> read(std::string key) override;
  async::Future<void> write(std::string key, std::string value) override;
  async::Future<void> remove(std::string key) override;
  async::Future<void> removeAll() override;
  async::Future<KeyringState> keyringState() override { return async::Future<KeyringState>::value(keyring); }

  std::map<std::string, std::string> values;
  KeyringState keyring = KeyringState::open;
  bool failing = false;
  // When set, only calls on this key fail.
  std::optional<std::string> failingKey;

 private:
  bool fails(const std::string& key) const { return failing && (!failingKey || *failingKey == key); }
};

}  // namespace veltra::platform::secrets
