#pragma once
// ASCII case mapping: formula keywords and function names are ASCII.

#include <cctype>
#include <string>

namespace veltra::flows::detail {

inline std::string asciiLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline std::string asciiUpper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace veltra::flows::detail
