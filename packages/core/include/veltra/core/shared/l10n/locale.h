#pragma once

#include <optional>
#include <string>

namespace veltra::core {

// A language and an optional country, as the view toolkit names a locale.
struct Locale {
  std::string languageCode;
  std::optional<std::string> countryCode;

  Locale() = default;
  explicit Locale(std::string languageCode, std::optional<std::string> countryCode = std::nullopt)
      : languageCode(std::move(languageCode)), countryCode(std::move(countryCode)) {}

  friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace veltra::core
