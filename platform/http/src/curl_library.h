#pragma once
// libcurl, loaded by the transfer engine's worker rather than with the program: no first screen needs it, and its
// tree of libraries (TLS, Kerberos, LDAP, SSH, IDN) took several milliseconds of every start before any screen.

#include <curl/curl.h>

#include <string>

#include "veltra/platform/http/library_file.h"

namespace veltra::platform::http::detail {

inline constexpr const char* kCurlLibraryFile = kHttpLibraryFile;

// Every libcurl function the engine calls.
struct CurlLibrary {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_pause) easyPause = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_strnequal) strnequal = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_multi_wakeup) multiWakeup = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_multi_poll) multiPoll = nullptr;
};

// The library in `file` (a name the dynamic loader searches for, or a path), loaded and initialised once per
// process and file, never unloaded; null when it cannot be loaded or lacks one of the functions, with why in
// `failure`. Safe from any thread.
const CurlLibrary* loadCurlLibrary(const std::string& file, std::string* failure);

}  // namespace veltra::platform::http::detail
