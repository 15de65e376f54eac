#pragma once
// Small helpers shared by the package's sources.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

namespace veltra::persistence {

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Letters, digits and underscores only: safe to write into SQL unquoted.
inline bool plainIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

inline std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

}  // namespace veltra::persistence
