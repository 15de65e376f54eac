#pragma once
// For tests of readers of outside input: a seeded generator of JSON texts as a broken or hostile peer would send
// them. Most are valid JSON built from the reader's own keys, with numbers at and past the 64-bit edges and texts
// with escapes; some nest far deeper than any reader accepts; some are damaged afterwards (bytes changed, cut
// short, brackets added). The same seed gives the same inputs, so a failure can be replayed.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra::platform::json::testing {

class GeneratedJson {
 public:
  explicit GeneratedJson(std::uint64_t seed, std::vector<std::string> keys = {}) : rng_(seed), keys_(std::move(keys)) {
    if (keys_.empty()) keys_ = {"id", "name", "value", "data", "children", "items", "type"};
  }

  // One input text.
  std::string text() {
    std::string out;
    const int shape = pick(100);
    if (shape < 8) {
      out = deep();
    } else {
      value(out, 0);
    }
    if (pick(100) < 15) damage(out);
    return out;
  }

  // A valid JSON text, never damaged; `deepChance` percent of them nest too deeply for any reader.
  std::string validText(int deepChance = 5) {
    if (pick(100) < deepChance) return deep();
    std::string out;
    value(out, 0);
    return out;
  }

  // A number text at or past the edges of 64-bit integers and reals.
  std::string edgeNumber() {
    static const std::vector<std::string> edges = {
        "18446744073709551615", "18446744073709551616", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "99999999999999999999999999", "-0", "0", "1e308",
        "1e400",  "-1e400", "4.9e-324", "1e-400", "9223372036854775807.5", "-9223372036854775808.0",
        "1.7976931348623157e308", "123456789012345678", "2147483648", "-2147483649", "4294967296",
        "9223372036854775", "9223372036854776"};
    return edges[static_cast<std::size_t>(pick(static_cast<int>(edges.size())))];
  }

  std::mt19937_64& rng() { return rng_; }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

 private:
  // Lists and objects nested between 1,001 and 30,000 levels, sometimes with a key or value inside.
  std::string deep() {
    const int levels = pick(10) == 0 ? 10000 + pick(20000) : 1001 + pick(3000);
    std::string open, close;
    open.reserve(static_cast<std::size_t>(levels) * 8);
    std::vector<char> closers;
    closers.reserve(static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
      if (pick(3) == 0) {
        open += "{\"" + keys_[static_cast<std::size_t>(pick(static_cast<int>(keys_.size())))] + "\":";
        closers.push_back('}');
      } else {
        open += '[';
        closers.push_back(']');
      }
    }
    std::string out = open + (pick(2) ? edgeNumber() : std::string("null"));
    for (auto it = closers.rbegin(); it != closers.rend(); ++it) out += *it;
    return out;
  }

  void value(std::string& out, int depth) {
    const int kind = depth > 6 ? pick(6) : pick(9);
    switch (kind) {
      case 0: out += "null"; break;
      case 1: out += pick(2) ? "true" : "false"; break;
      case 2: number(out); break;
      case 3:
      case 4:
      case 5: string(out); break;
      case 6:
      case 7: {
        out += '{';
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          if (pick(8) == 0) {
            string(out);
          } else {
            out += '"' + keys_[static_cast<std::size_t>(pick(static_cast<int>(keys_.size())))] + '"';
          }
          out += ':';
          value(out, depth + 1);
        }
        out += '}';
        break;
      }
      default: {
        out += '[';
        const int n = pick(5);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          value(out, depth + 1);
        }
        out += ']';
      }
    }
  }

  void number(std::string& out) {
    switch (pick(4)) {
      case 0: out += edgeNumber(); break;
      case 1: out += std::to_string(static_cast<std::int64_t>(rng_())); break;
      case 2: out += std::to_string(pick(2000) - 1000); break;
      default: out += std::to_string(pick(100000) - 50000) + "." + std::to_string(pick(1000)); break;
    }
  }

  void string(std::string& out) {
    static const std::vector<std::string> pieces = {
        "a", "Z", " ", "password", "token", "2024-05-06T07:08:09Z", "+002024-05-06", "-10000000000-01-01",
        "99999999999999999999-01-01T00:00:00Z", "123", "18446744073709551615", "\\n", "\\\"", "\\\\", "\\u00e7",
        "\\ud83d\\ude00", "\\ud800", "\\udc00x", "\\u0000", "\xc3\xa7", "\xf0\x9f\x98\x80", "\xff", "\xc3",
        "\xed\xa0\x80", "PT1H", "#ff00ff"};
    out += '"';
    const int n = pick(5);
    for (int i = 0; i < n; ++i) out += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
    out += '"';
  }

  void damage(std::string& out) {
    if (out.empty()) return;
    switch (pick(4)) {
      case 0: out.resize(static_cast<std::size_t>(pick(static_cast<int>(out.size())))); break;
      case 1: out[static_cast<std::size_t>(pick(static_cast<int>(out.size())))] = static_cast<char>(rng_()); break;
      case 2: out.insert(static_cast<std::size_t>(pick(static_cast<int>(out.size()))), std::string(1 + pick(3), "[{\"]}"[pick(5)])); break;
      default: out += out.substr(0, static_cast<std::size_t>(pick(static_cast<int>(out.size()))));
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> keys_;
};

}  // namespace veltra::platform::json::testing
