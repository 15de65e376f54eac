#include "veltra/platform/prefs/preferences_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "veltra/platform/json/integers.h"
#include "veltra/platform/json/nesting.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::prefs {

namespace fs = std::filesystem;
using async::Future;
using nlohmann::json;

namespace {

const logging::Logger& log() {
  static const logging::Logger logger("PreferencesStore");
  return logger;
}

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Writes all of text to fd, retrying short writes.
void writeAll(int fd, const std::string& text, const fs::path& temp) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PreferencesWriteError(systemError("Cannot write " + temp.string(), errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Replaces the file by text: a temporary file beside it is written and synced, then renamed over it, so a
// reader (or a crash) sees either the old or the new content, never a part.
void writeAtomically(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw PreferencesWriteError("Cannot create " + file.parent_path().string() + ": " + ec.message());
  std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw PreferencesWriteError(systemError("Cannot create a temporary file beside " + file.string(), errno));
  fs::path temp(name.data());
  try {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    writeAll(fd, text, temp);
    if (::fsync(fd) != 0) throw PreferencesWriteError(systemError("Cannot sync " + temp.string(), errno));
    if (::close(fd) != 0) {
      fd = -1;
      throw PreferencesWriteError(systemError("Cannot close " + temp.string(), errno));
    }
    fd = -1;
    if (::rename(temp.c_str(), file.c_str()) != 0) {
      throw PreferencesWriteError(systemError("Cannot replace " + file.string(), errno));
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable.
  int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// The file's bytes; nothing with an empty problem when there is no file, nothing with the cause when it cannot
// be read.
std::optional<std::string> readFile(const fs::path& file, std::string& problem) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) problem = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

const char* kindName(const json& v) {
  if (v.is_boolean()) return "a flag";
  if (v.is_string()) return "a text";
  if (v.is_number_integer()) return "an integer";
  return "another kind of value";
}

}  // namespace

struct PreferencesStore::State {
  mutable std::mutex mutex;
  json values = json::object();
  std::optional<fs::path> setAside;
  // Why changes are refused (an unreadable file that could not be set aside); empty when they are not.
  std::string refusal;

  void checkWritable() const {
    if (!refusal.empty()) throw PreferencesWriteError(refusal);
  }
};

// A file that cannot be read as preferences (not readable, not a JSON object, nested too deeply) is set aside and
// the store starts empty; when it cannot be set aside, every change fails with PreferencesWriteError rather than
// overwrite it. getInt refuses integers beyond 64 bits with PreferencesTypeError.
PreferencesStore::PreferencesStore(fs::path file) : file_(std::move(file)), state_(std::make_unique<State>()) {
  std::string problem;
  std::optional<std::string> text = readFile(file_, problem);
  if (!text && problem.empty()) return;  // no file yet: nothing stored
  if (text) {
    // Deeper values would overflow the stack when the next write copies and writes them out.
    if (platform::json::textTooDeep(*text)) {
      problem = "it nests deeper than " + std::to_string(platform::json::kMaxNesting) + " levels";
    } else {
      json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
      if (parsed.is_object()) {
        state_->values = std::move(parsed);
        return;
      }
      problem = "it does not hold a JSON object";
    }
  }
  // Keep the unreadable file for inspection rather than overwriting it with the next change.
  fs::path aside = file_;
  aside += ".corrupt";
  std::error_code ec;
  fs::rename(file_, aside, ec);
  if (ec) {
    // Nothing may overwrite a file that holds keys we could not read: every change fails instead.
    state_->refusal = "Preferences file " + file_.string() + " is unreadable (" + problem +
                      ") and could not be set aside (" + ec.message() + "); changes are not written";
    log().severe(state_->refusal);
  } else {
    state_->setAside = aside;
    log().severe("Preferences file " + file_.string() + " is unreadable (" + problem + "); it was moved to " +
                 aside.string() + " and the preferences start empty");
  }
}

PreferencesStore::~PreferencesStore() = default;

std::shared_ptr<PreferencesStore> PreferencesStore::forFile(const fs::path& file) {
  static std::mutex mutex;
  static std::map<fs::path, std::weak_ptr<PreferencesStore>> stores;
  // A path that cannot be resolved (a link that leads to itself) is taken as written; reading it then fails and
  // sets it aside.
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(file), ec);
  if (ec) key = fs::absolute(file).lexically_normal();
  std::lock_guard lock(mutex);
  if (auto existing = stores[key].lock()) return existing;
  std::shared_ptr<PreferencesStore> made(new PreferencesStore(key));
  stores[key] = made;
  return made;
}

fs::path PreferencesStore::defaultFile() {
  return fs::path(g_get_user_data_dir()) / "veltra" / "shared_preferences.json";
}

std::shared_ptr<PreferencesStore> PreferencesStore::instance() {
  // Kept for the process's life, so that windows opened one after the other share what was read.
  static std::shared_ptr<PreferencesStore> shared = forFile(defaultFile());
  return shared;
}

std::optional<fs::path> PreferencesStore::setAside() const {
  std::lock_guard lock(state_->mutex);
  return state_->setAside;
}

template <class T>
Future<std::optional<T>> PreferencesStore::read(std::string key) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->values.find(key);
  if (it == state_->values.end()) return Future<std::optional<T>>::value(std::nullopt);
  const json& v = *it;
  bool fits;
  const char* wanted;
  if constexpr (std::is_same_v<T, bool>) {
    fits = v.is_boolean();
    wanted = "a flag";
  } else if constexpr (std::is_same_v<T, std::string>) {
    fits = v.is_string();
    wanted = "a text";
  } else {
    fits = v.is_number_integer();
    wanted = "an integer";
    if (fits && !platform::json::fittingInt64(v)) {
      return Future<std::optional<T>>::failWith(
          PreferencesTypeError("Preference \"" + key + "\" holds an integer beyond the 64-bit range"));
    }
  }
  if (!fits) {
    return Future<std::optional<T>>::failWith(
        PreferencesTypeError("Preference \"" + key + "\" holds " + kindName(v) + ", not " + wanted));
  }
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return Future<std::optional<T>>::value(*platform::json::fittingInt64(v));
  } else {
    return Future<std::optional<T>>::value(v.get<T>());
  }
}

bool PreferencesStore::commit(const std::string& key, json value) {
  std::lock_guard lock(state_->mutex);
  json next = state_->values;
  bool present = next.contains(key);
  if (value.is_null()) {
    if (!present) return false;
    next.erase(key);
  } else {
    next[key] = std::move(value);
  }
  state_->checkWritable();
  // Memory changes only once the file holds the change.
  writeAtomically(file_, next.dump(2));
  state_->values = std::move(next);
  return present;
}

Future<void> PreferencesStore::write(std::string key, json value) {
  try {
    commit(key, std::move(value));
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  return Future<void>::value();
}

Future<std::optional<bool>> PreferencesStore::getBool(std::string key) { return read<bool>(std::move(key)); }
Future<std::optional<std::string>> PreferencesStore::getString(std::string key) {
  return read<std::string>(std::move(key));
}
Future<std::optional<std::int64_t>> PreferencesStore::getInt(std::string key) {
  return read<std::int64_t>(std::move(key));
}

Future<bool> PreferencesStore::containsKey(std::string key) {
  std::lock_guard lock(state_->mutex);
  return Future<bool>::value(state_->values.contains(key));
}

Future<std::vector<std::string>> PreferencesStore::keys() {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (auto& [key, value] : state_->values.items()) out.push_back(key);
  return Future<std::vector<std::string>>::value(std::move(out));
}

Future<void> PreferencesStore::setBool(std::string key, bool value) { return write(std::move(key), json(value)); }
Future<void> PreferencesStore::setString(std::string key, std::string value) {
  return write(std::move(key), json(std::move(value)));
}
Future<void> PreferencesStore::setInt(std::string key, std::int64_t value) {
  return write(std::move(key), json(value));
}

Future<bool> PreferencesStore::remove(std::string key) {
  try {
    return Future<bool>::value(commit(key, json()));
  } catch (...) {
    return Future<bool>::error(std::current_exception());
  }
}

Future<void> PreferencesStore::clear() {
  std::lock_guard lock(state_->mutex);
  try {
    state_->checkWritable();
    writeAtomically(file_, json::object().dump(2));
  } catch (...) {
    return Future<void>::error(std::current_exception());
  }
  state_->values = json::object();
  return Future<void>::value();
}

}  // namespace veltra::platform::prefs
