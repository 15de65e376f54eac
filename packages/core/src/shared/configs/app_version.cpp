#include "veltra/core/shared/configs/app_version.h"

#include <charconv>
#include <functional>
#include <regex>

#ifndef VELTRA_VERSION
#define VELTRA_VERSION "0.0.0"
#endif

namespace veltra::core {

AppVersion& AppVersion::instance() {
  static AppVersion version;
  return version;
}

std::string AppVersion::packageVersion() { return VELTRA_VERSION; }

std::string AppVersion::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void AppVersion::setVersion(std::string version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

namespace {

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n\f\v";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

std::optional<std::int64_t> number(const std::ssub_match& group) {
  std::int64_t out = 0;
  const char* begin = &*group.first;
  const char* end = begin + group.length();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

}  // namespace

std::optional<AppVersionNumber> AppVersionNumber::tryParse(std::string_view text) {
  static const std::regex pattern(R"(^(\d+)\.(\d+)\.(\d+)(?:[-+].*)?$)");
  std::string trimmed(trim(text));
  std::smatch m;
  if (!std::regex_match(trimmed, m, pattern)) return std::nullopt;
  auto major = number(m[1]);
  auto minor = number(m[2]);
  auto patch = number(m[3]);
  if (!major || !minor || !patch) return std::nullopt;
  return AppVersionNumber(*major, *minor, *patch);
}

int AppVersionNumber::compareTo(const AppVersionNumber& other) const {
  if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
  if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
  if (patch_ != other.patch_) return patch_ < other.patch_ ? -1 : 1;
  return 0;
}

std::size_t AppVersionNumber::hash() const {
  std::hash<std::int64_t> h;
  std::size_t seed = h(major_);
  seed ^= h(minor_) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  seed ^= h(patch_) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

std::string AppVersionNumber::toString() const {
  return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

}  // namespace veltra::core
