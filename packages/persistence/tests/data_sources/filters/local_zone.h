#pragma once
// Sets the process's local zone for the lifetime of the object, then restores the one before.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veltra::persistence::test_support {

class LocalZone {
 public:
  // A POSIX zone text or a zone name ("UTC0", "Europe/Lisbon").
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace veltra::persistence::test_support
