#include "veltra/platform/secrets/secret_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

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

// The entry's attributes. The calls go to the process's one Secret Service connection, the one whose session the
// program opens while it starts (the password helpers keep a connection of their own, and the first read took a
// second connection and key exchange on the way to the first screen).
struct Attributes {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  Attributes(const char* name, const std::string& value) { add(name, value); }
  Attributes(const char* name, const std::string& value, const char* other, const std::string& otherValue) {
    add(name, value);
    add(other, otherValue);
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  void add(const char* name, const std::string& value) { g_hash_table_insert(table, g_strdup(name), g_strdup(value.c_str())); }
};

// A value read as the password helpers read one: text, or (as older keyring daemons hand it back) untyped bytes
// that are valid UTF-8; anything else is no text of ours.
std::optional<std::string> passwordText(SecretValue* value) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  const gchar* type = secret_value_get_content_type(value);
  bool text = type && g_str_equal(type, "text/plain");
  if (!text && (!type || g_str_equal(type, "application/octet-stream"))) text = g_utf8_validate(bytes, length, nullptr);
  if (!text) return std::nullopt;
  return std::string(bytes, length);
}

// What the last read-ahead found, for the reads soon after it. One per process, as the worker is: every store's calls
// run on that worker in the order they were made, so a write or a removal always comes after the read-ahead it
// makes stale, and before the read that must see it.
struct ReadAhead {
  static constexpr std::chrono::seconds kKept{5};
  std::mutex mutex;
  std::string application;
  std::chrono::steady_clock::time_point taken;
  bool held = false;
  // The keys read, with their values; any other key has no entry, unless it is among the unknown ones.
  std::map<std::string, std::optional<std::string>> found;
  // Keys whose value the read-ahead could not have without asking the user, given out already, or changed since.
  std::set<std::string> unknown;

  static ReadAhead& instance() {
    static ReadAhead r;
    return r;
  }
  // The value read ahead for the key, once; none when the key must be read from the keyring.
  std::optional<std::optional<std::string>> take(const std::string& app, const std::string& key) {
    std::lock_guard lock(mutex);
    if (!held || app != application || std::chrono::steady_clock::now() - taken > kKept) return std::nullopt;
    if (!unknown.insert(key).second) return std::nullopt;
    auto it = found.find(key);
    return it == found.end() ? std::optional<std::string>() : it->second;
  }
  void forget(const std::string& app, const std::string& key) {
    std::lock_guard lock(mutex);
    if (held && app == application) unknown.insert(key);
  }
  void forgetAll(const std::string& app) {
    std::lock_guard lock(mutex);
    if (app == application) held = false;
  }
};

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
      if (auto ahead = ReadAhead::instance().take(app, key)) return *ahead;
      GError* error = nullptr;
      Attributes attributes("application", app, "key", key);
      SecretValue* value = secret_service_lookup_sync(nullptr, schema(), attributes.table, nullptr, &error);
      if (error) raise(error, "The secret store could not read \"" + key + "\"");
      if (!value) return std::nullopt;
      std::optional<std::string> out = passwordText(value);
      secret_value_unref(value);
      return out;
    });
  }

  Future<void> write(std::string key, std::string value) override {
    return worker_->run([app = application_, key, value = std::move(value)] {
      ReadAhead::instance().forget(app, key);
      GError* error = nullptr;
      std::string label = app + ": " + key;
      Attributes attributes("application", app, "key", key);
      SecretValue* secret = secret_value_new(value.c_str(), -1, "text/plain");
      gboolean ok = secret_service_store_sync(nullptr, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), secret, nullptr, &error);
      secret_value_unref(secret);
      if (error || !ok) raise(error, "The secret store could not write \"" + key + "\"");
    });
  }

  Future<void> remove(std::string key) override {
    return worker_->run([app = application_, key] {
      ReadAhead::instance().forget(app, key);
      GError* error = nullptr;
      Attributes attributes("application", app, "key", key);
      secret_service_clear_sync(nullptr, schema(), attributes.table, nullptr, &error);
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
      ReadAhead::instance().forgetAll(app);
      GError* error = nullptr;
      Attributes attributes("application", app);
      secret_service_clear_sync(nullptr, schema(), attributes.table, nullptr, &error);
      if (error) raise(error, "The secret store could not delete the application's entries");
    });
  }

  void readAhead() override {
    worker_->post([app = application_] {
      // Without the unlock flag nothing asks the user: a locked keyring's entries come back without their values.
      Attributes attributes("application", app);
      GError* error = nullptr;
      GList* items = secret_service_search_sync(
          nullptr, schema(), attributes.table,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
      if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return;
      }
      std::map<std::string, std::optional<std::string>> found;
      std::set<std::string> unknown;
      for (GList* i = items; i; i = i->next) {
        auto* item = SECRET_ITEM(i->data);
        GHashTable* itemAttributes = secret_item_get_attributes(item);
        const char* key = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "key"));
        if (key) {
          SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
          // Two entries under one key, or one without its value: its read decides.
          if (!value || found.count(key)) unknown.insert(key);
          else found[key] = passwordText(value);
          if (value) secret_value_unref(value);
        }
        g_hash_table_unref(itemAttributes);
      }
      g_list_free_full(items, g_object_unref);
      auto& ahead = ReadAhead::instance();
      std::lock_guard lock(ahead.mutex);
      ahead.application = app;
      ahead.taken = std::chrono::steady_clock::now();
      ahead.held = true;
      ahead.found = std::move(found);
      ahead.unknown = std::move(unknown);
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
