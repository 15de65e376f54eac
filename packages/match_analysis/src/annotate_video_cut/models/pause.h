#pragma once
// A pause of a cut: from `start` to `end` in anchor time. Its JSON form holds whole milliseconds, so the video
// export's segments and the export window read back the same pauses.

#include <chrono>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::match_analysis::annotate {

using Microseconds = std::chrono::microseconds;

// A value read from JSON is missing or of the wrong type; names the record and the key.
class ValueConversionError : public std::runtime_error {
 public:
  ValueConversionError(std::string record, std::string key);
  const std::string& record() const { return record_; }
  const std::string& key() const { return key_; }

 private:
  std::string record_;
  std::string key_;
};

struct Pause {
  Microseconds start{0};
  Microseconds end{0};

  nlohmann::ordered_json toJson() const;
  // "start" then "end", each a number taken as milliseconds (truncated); other keys are ignored.
  static Pause fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const Pause&, const Pause&) = default;
};

}  // namespace veltra::match_analysis::annotate
