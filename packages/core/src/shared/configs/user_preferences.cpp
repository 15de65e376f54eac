#include "veltra/core/shared/configs/user_preferences.h"

#include "veltra/platform/logging/logging.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::core {

using platform::async::Future;
using platform::prefs::PreferencesStore;
using Store = std::shared_ptr<PreferencesStore>;

namespace {

const platform::logging::Logger& userPreferencesLog() {
  static const platform::logging::Logger logger("UserPreferences");
  return logger;
}

constexpr std::size_t kTraceLimit = 200;

// Length in characters (code points) of UTF-8 text, and the byte offset of the character at `count`.
std::size_t characterCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}
std::size_t byteOffsetOf(const std::string& s, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == count) return i;
      ++seen;
    }
  }
  return s.size();
}

std::string text(bool v) { return v ? "true" : "false"; }
std::string text(std::int64_t v) { return std::to_string(v); }
std::string text(const std::string& v) { return v; }

template <class T>
std::optional<std::string> textOf(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  return text(*v);
}

void traceWrite(const char* op, const std::string& key, const std::string& value) {
  if (!userPreferencesLog().isLoggable(platform::logging::Level::FINE)) return;
  userPreferencesLog().fine(std::string(op) + " \"" + key + "\" = " + UserPreferences::describe(value));
}
template <class T>
void traceRead(const char* op, const std::string& key, const std::optional<T>& value) {
  if (!userPreferencesLog().isLoggable(platform::logging::Level::FINE)) return;
  userPreferencesLog().fine(std::string(op) + " \"" + key + "\" -> " + UserPreferences::describe(textOf(value)));
}

// Each operation holds the store itself, so an operation outlives the UserPreferences that started it.
Future<void> doSetBool(Store store, std::string key, bool value) {
  co_await store->setBool(key, value);
  traceWrite("setBool", key, text(value));
}
Future<void> doSetString(Store store, std::string key, std::string value) {
  co_await store->setString(key, value);
  traceWrite("setString", key, value);
}
Future<void> doSetInt(Store store, std::string key, std::int64_t value) {
  co_await store->setInt(key, value);
  traceWrite("setInt", key, text(value));
}
Future<std::optional<bool>> doGetBool(Store store, std::string key) {
  auto v = co_await store->getBool(key);
  traceRead("getBool", key, v);
  co_return v;
}
Future<std::optional<std::string>> doGetString(Store store, std::string key) {
  auto v = co_await store->getString(key);
  traceRead("getString", key, v);
  co_return v;
}
Future<std::optional<std::int64_t>> doGetInt(Store store, std::string key) {
  auto v = co_await store->getInt(key);
  traceRead("getInt", key, v);
  co_return v;
}
Future<void> doRemove(Store store, std::string key) {
  co_await store->remove(key);
  userPreferencesLog().fine("remove \"" + key + "\"");
}
Future<bool> doContainsKey(Store store, std::string key) {
  bool present = co_await store->containsKey(key);
  traceRead("containsKey", key, std::optional<bool>(present));
  co_return present;
}
Future<void> doClearAll(Store store) {
  co_await store->clear();
  userPreferencesLog().info("clearAll: every stored preference was removed");
}

}  // namespace

UserPreferences::UserPreferences() : UserPreferences(PreferencesStore::instance()) {}
UserPreferences::UserPreferences(Store store) : store_(std::move(store)) {}

std::string UserPreferences::preferenceKey(const std::string& module, const std::string& key,
                                           const PreferenceOwner& owner) {
  std::string out = module + "-" + key;
  if (owner.userId) {
    out += '-';
    out += std::to_string(owner.userId->toLong());
  }
  if (owner.tenantId) {
    out += '-';
    out += std::to_string(owner.tenantId->toLong());
  }
  return out;
}

std::string UserPreferences::describe(const std::optional<std::string>& value) {
  if (!value) return "null";
  std::size_t length = characterCount(*value);
  if (length <= kTraceLimit) return *value;
  return value->substr(0, byteOffsetOf(*value, kTraceLimit)) + "\xE2\x80\xA6 (truncated, " + std::to_string(length) +
         " chars)";
}

Future<void> UserPreferences::setBool(std::string module, std::string key, bool value, PreferenceOwner owner) const {
  return doSetBool(store_, preferenceKey(module, key, owner), value);
}
Future<void> UserPreferences::setString(std::string module, std::string key, std::string value,
                                        PreferenceOwner owner) const {
  return doSetString(store_, preferenceKey(module, key, owner), std::move(value));
}
Future<void> UserPreferences::setInt(std::string module, std::string key, std::int64_t value,
                                     PreferenceOwner owner) const {
  return doSetInt(store_, preferenceKey(module, key, owner), value);
}
Future<std::optional<bool>> UserPreferences::getBool(std::string module, std::string key, PreferenceOwner owner) const {
  return doGetBool(store_, preferenceKey(module, key, owner));
}
Future<std::optional<std::string>> UserPreferences::getString(std::string module, std::string key,
                                                              PreferenceOwner owner) const {
  return doGetString(store_, preferenceKey(module, key, owner));
}
Future<std::optional<std::int64_t>> UserPreferences::getInt(std::string module, std::string key,
                                                            PreferenceOwner owner) const {
  return doGetInt(store_, preferenceKey(module, key, owner));
}
Future<void> UserPreferences::remove(std::string module, std::string key, PreferenceOwner owner) const {
  return doRemove(store_, preferenceKey(module, key, owner));
}
Future<bool> UserPreferences::containsKey(std::string module, std::string key, PreferenceOwner owner) const {
  return doContainsKey(store_, preferenceKey(module, key, owner));
}
Future<void> UserPreferences::clearAll() const { return doClearAll(store_); }

}  // namespace veltra::core
