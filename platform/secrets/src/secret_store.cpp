#include "veltra/platform/secrets/secret_store.h"

#include <libsecret/secret.h>

#include "veltra/platform/async/worker.h"

namespace veltra::platform::secrets {

namespace {

using async::Future;

const SecretSchema* schema() {
  static const SecretSchema s = {"org.veltra.Session",
                                 SECRET_SCHEMA_NONE,
                                 {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

[[noreturn]] void raise(GError* error, const std::string& what) {
  std::string message = what + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  throw SecretStoreException(message);
}

class LibsecretStore : public SecretStore {
 public:
  explicit LibsecretStore(std::string application) : application_(std::move(application)) {}

  Future<std::optional<std::string>> read(std::string key) override {
    return worker_->run([app = application_, key]() -> std::optional<std::string> {
      GError* error = nullptr;
      gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", app.c_str(), "key",
                                                 key.c_str(), nullptr);
      if (error) raise(error, "The secret store could not read \"" + key + "\"");
      if (!value) return std::nullopt;
      std::string out(value);
      secret_password_free(value);
      return out;
    });
  }

  Future<void> write(std::string key, std::string value) override {
    return worker_->run([app = application_, key, value = std::move(value)] {
      GError* error = nullptr;
      std::string label = app + ": " + key;
      gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                               nullptr, &error, "application", app.c_str(), "key", key.c_str(),
                                               nullptr);
      if (error || !ok) raise(error, "The secret store could not write \"" + key + "\"");
    });
  }

  Future<void> remove(std::string key) override {
    return worker_->run([app = application_, key] {
      GError* error = nullptr;
      secret_password_clear_sync(schema(), nullptr, &error, "application", app.c_str(), "key", key.c_str(), nullptr);
      if (error) raise(error, "The secret store could not delete \"" + key + "\"");
    });
  }

  Future<KeyringState> keyringState() override {
    return worker_->run([]() -> KeyringState {
      GError* error = nullptr;
      SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
      if (error) g_error_free(error);
      if (!service) return KeyringState::absent;
      error = nullptr;
      // Only looks: with no default collection yet, the first write would ask the user to create one.
      SecretCollection* collection =
          secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
      if (error) g_error_free(error);
      KeyringState state = !collection ? KeyringState::absent
                           : secret_collection_get_locked(collection) ? KeyringState::locked
                                                                        : KeyringState::open;
      if (collection) g_object_unref(collection);
      g_object_unref(service);
      return state;
    });
  }

  Future<void> removeAll() override {
    return worker_->run([app = application_] {
      GError* error = nullptr;
      secret_password_clear_sync(schema(), nullptr, &error, "application", app.c_str(), nullptr);
      if (error) raise(error, "The secret store could not delete the application's entries");
    });
  }

 private:
  std::string application_;
  // One worker per process: the calls of every window queue on it in order.
  std::shared_ptr<async::Worker> worker_ = sharedWorker();

  static std::shared_ptr<async::Worker> sharedWorker() {
    static std::weak_ptr<async::Worker> shared;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto w = shared.lock();
    if (!w) {
      w = std::make_shared<async::Worker>("secret-store");
      shared = w;
    }
    return w;
  }
};

}  // namespace

std::shared_ptr<SecretStore> makeLibsecretStore(std::string application) {
  return std::make_shared<LibsecretStore>(std::move(application));
}

Future<std::optional<std::string>> MemorySecretStore::read(std::string key) {
  if (fails(key)) return Future<std::optional<std::string>>::failWith(SecretStoreException("The secret store is locked"));
  auto it = values.find(key);
  return Future<std::optional<std::string>>::value(it == values.end() ? std::nullopt : std::optional(it->second));
}

Future<void> MemorySecretStore::write(std::string key, std::string value) {
  if (fails(key)) return Future<void>::failWith(SecretStoreException("The secret store is locked"));
  values[key] = std::move(value);
  return Future<void>::value();
}

Future<void> MemorySecretStore::remove(std::string key) {
  if (fails(key)) return Future<void>::failWith(SecretStoreException("The secret store is locked"));
  values.erase(key);
  return Future<void>::value();
}

Future<void> MemorySecretStore::removeAll() {
  if (failing) return Future<void>::failWith(SecretStoreException("The secret store is locked"));
  values.clear();
  return Future<void>::value();
}

}  // namespace veltra::platform::secrets
