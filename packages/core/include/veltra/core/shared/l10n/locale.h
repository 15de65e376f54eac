#pragma once

#include <optional>
#include <string>

namespace veltra::core {

// A language and an optional country, as the view toolkit names a locale.
struct Locale {
  std::string languageCode;
  std::optional<std::string> countryCode;

  Locale();
  explicit Locale(std::string languageCode, std::optional<std::string> countryCode = std::nullopt);
  // Out of line: locales are passed by value through most views.
  Locale(const Locale&);
  Locale(Locale&&) noexcept;
  Locale& operator=(const Locale&);
  Locale& operator=(Locale&&) noexcept;
  ~Locale();

  friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace veltra::core
