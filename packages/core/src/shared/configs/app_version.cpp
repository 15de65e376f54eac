#include "veltra/core/shared/configs/app_version.h"

#include <charconv>
#include <functional>

#include "veltra/core/shared/utils/extensions/string_extension.h"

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

// Reads a run of decimal digits at `pos`; nothing when there is none or it does not fit.
std::optional<std::int64_t> digits(std::string_view s, std::size_t& pos) {
  std::size_t begin = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  if (pos == begin) return std::nullopt;
  std::int64_t out = 0;
  auto [ptr, ec] = std::from_chars(s.data() + begin, s.data() + pos, out);
  if (ec != std::errc() || ptr != s.data() + pos) return std::nullopt;
  return out;
}

}  // namespace

// major.minor.patch, then nothing or "-" or "+" followed by anything.
std::optional<AppVersionNumber> AppVersionNumber::tryParse(std::string_view text) {
  // Trimmed as every text of the application is: a version pasted with a no-break space still reads.
  const std::string trimmed = unicodeTrimmed(text);
  std::string_view s = trimmed;
  std::size_t pos = 0;
  std::int64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      ++pos;
    }
    auto part = digits(s, pos);
    if (!part) return std::nullopt;
    parts[i] = *part;
  }
  if (pos < s.size() && s[pos] != '-' && s[pos] != '+') return std::nullopt;
  return AppVersionNumber(parts[0], parts[1], parts[2]);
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
