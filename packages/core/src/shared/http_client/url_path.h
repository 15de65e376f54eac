#pragma once

#include <string_view>

namespace veltra::core::detail {

// The path part of a URL: what follows the authority, up to the query or fragment.
inline std::string_view urlPath(std::string_view url) {
  auto q = url.find_first_of("?#");
  if (q != std::string_view::npos) url = url.substr(0, q);
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  auto slash = url.find('/', scheme + 3);
  return slash == std::string_view::npos ? std::string_view() : url.substr(slash);
}

}  // namespace veltra::core::detail
