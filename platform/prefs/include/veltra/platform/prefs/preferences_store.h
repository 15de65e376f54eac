#pragma once
// The key-value preferences store: flags, texts and integers in one JSON file in the user's data folder, shared
// by every window of the process. Reads come from memory; every change rewrites the file atomically (a temporary
// file in the same folder, then a rename), and the operation's future fails when the file could not be written,
// in which case the change is undone in memory too. A file that cannot be read as preferences is set aside next
// to it and the store starts empty.
//
// The store is used from the GTK thread; its state is guarded so that a window's worker may read it as well.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/async/future.h"

namespace veltra::platform::prefs {

class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored value read as another kind than the one it was stored as.
class PreferencesTypeError : public PreferencesError {
 public:
  using PreferencesError::PreferencesError;
};

// The file could not be written; the change was not kept.
class PreferencesWriteError : public PreferencesError {
 public:
  using PreferencesError::PreferencesError;
};

class PreferencesStore : public std::enable_shared_from_this<PreferencesStore> {
 public:
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // The store of the file, shared by every caller in the process that names the same file.
  static std::shared_ptr<PreferencesStore> forFile(const std::filesystem::path& file);
  // The application's store: "veltra/shared_preferences.json" in the user's data folder.
  static std::shared_ptr<PreferencesStore> instance();
  static std::filesystem::path defaultFile();

  const std::filesystem::path& file() const { return file_; }
  // The name under which an unreadable file was set aside when the store was opened, if one was.
  std::optional<std::filesystem::path> setAside() const;

  async::Future<std::optional<bool>> getBool(std::string key);
  async::Future<std::optional<std::string>> getString(std::string key);
  async::Future<std::optional<std::int64_t>> getInt(std::string key);
  async::Future<bool> containsKey(std::string key);
  async::Future<std::vector<std::string>> keys();

  async::Future<void> setBool(std::string key, bool value);
  async::Future<void> setString(std::string key, std::string value);
  async::Future<void> setInt(std::string key, std::int64_t value);
  // Completes with whether a value was there.
  async::Future<bool> remove(std::string key);
  async::Future<void> clear();

 private:
  struct State;
  explicit PreferencesStore(std::filesystem::path file);

  template <class T>
  async::Future<std::optional<T>> read(std::string key);
  async::Future<void> write(std::string key, nlohmann::json value);
  // Stores value under key (null removes it) in the file, then in memory; gives whether a value was there.
  bool commit(const std::string& key, nlohmann::json value);

  std::filesystem::path file_;
  std::unique_ptr<State> state_;
};

}  // namespace veltra::platform::prefs
