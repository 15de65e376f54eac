#pragma once
// The HTTP library's file, which the transfer engine's worker loads at the first client: a program that knows a
// request comes soon may load it beforehand, and the engine then finds it loaded.

namespace veltra::platform::http {

inline constexpr const char* kHttpLibraryFile = "libcurl.so.4";

}  // namespace veltra::platform::http
