#pragma once
// What is running: the application's version text (sent with every request) and its comparable form.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltra::core {

// The process's version text; empty until the start-up sets it from the package information.
class AppVersion {
 public:
  static AppVersion& instance();
  // The version compiled into this build.
  static std::string packageVersion();

  std::string version() const;
  void setVersion(std::string version);

 private:
  AppVersion() = default;
  mutable std::mutex mutex_;
  std::string version_;
};

// major.minor.patch; a parsed "-..." or "+..." suffix is not kept.
class AppVersionNumber {
 public:
  AppVersionNumber(std::int64_t major, std::int64_t minor, std::int64_t patch)
      : major_(major), minor_(minor), patch_(patch) {}

  static std::optional<AppVersionNumber> tryParse(std::string_view text);

  std::int64_t major() const { return major_; }
  std::int64_t minor() const { return minor_; }
  std::int64_t patch() const { return patch_; }

  int compareTo(const AppVersionNumber& other) const;
  friend bool operator==(const AppVersionNumber&, const AppVersionNumber&) = default;
  friend std::strong_ordering operator<=>(const AppVersionNumber& a, const AppVersionNumber& b) {
    return a.compareTo(b) <=> 0;
  }
  std::size_t hash() const;
  std::string toString() const;

 private:
  std::int64_t major_;
  std::int64_t minor_;
  std::int64_t patch_;
};

}  // namespace veltra::core
