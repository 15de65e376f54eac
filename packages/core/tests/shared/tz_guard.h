#pragma once
// Pins the process's time zone for one test and restores it after.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veltra::core::testing_support {

class TimeZoneGuard {
 public:
  explicit TimeZoneGuard(const char* zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    set(zone);
  }
  ~TimeZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace veltra::core::testing_support
