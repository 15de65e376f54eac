#pragma once
// The folder of the running executable, with its trailing slash (empty when it cannot be read): the executable and
// its host library both find their files beside it.

#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

inline std::string executableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string target(buffer.data(), static_cast<std::size_t>(n));
      return target.substr(0, target.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}
