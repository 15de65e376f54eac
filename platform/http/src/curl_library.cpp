#include "curl_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace veltra::platform::http::detail {

namespace {

struct Loaded {
  std::unique_ptr<CurlLibrary> library;
  std::string failure;
};

Loaded load(const std::string& file) {
  Loaded result;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    result.failure = "The HTTP library " + file + " could not be loaded: " + (why ? why : "unknown error");
    return result;
  }
  auto library = std::make_unique<CurlLibrary>();
  std::string missing;
  auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (!function) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  bind(library->globalInit, "curl_global_init");
  bind(library->easyInit, "curl_easy_init");
  bind(library->easySetopt, "curl_easy_setopt");
  bind(library->easyCleanup, "curl_easy_cleanup");
  bind(library->easyPause, "curl_easy_pause");
  bind(library->easyGetinfo, "curl_easy_getinfo");
  bind(library->easyStrerror, "curl_easy_strerror");
  bind(library->slistAppend, "curl_slist_append");
  bind(library->slistFreeAll, "curl_slist_free_all");
  bind(library->strnequal, "curl_strnequal");
  bind(library->multiInit, "curl_multi_init");
  bind(library->multiCleanup, "curl_multi_cleanup");
  bind(library->multiWakeup, "curl_multi_wakeup");
  bind(library->multiAddHandle, "curl_multi_add_handle");
  bind(library->multiRemoveHandle, "curl_multi_remove_handle");
  bind(library->multiPerform, "curl_multi_perform");
  bind(library->multiInfoRead, "curl_multi_info_read");
  bind(library->multiPoll, "curl_multi_poll");
  if (!missing.empty()) {
    // Kept loaded: another library of the process may hold the same file.
    result.failure = "The HTTP library " + file + " lacks " + missing;
    return result;
  }
  if (CURLcode code = library->globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    result.failure = "The HTTP library " + file + " could not be initialised (" + std::to_string(code) + ")";
    return result;
  }
  result.library = std::move(library);
  return result;
}

}  // namespace

const CurlLibrary* loadCurlLibrary(const std::string& file, std::string* failure) {
  // Never destroyed: an engine's thread may still call into the library while the process exits.
  static auto* mutex = new std::mutex;
  static auto* loaded = new std::map<std::string, Loaded>;
  std::lock_guard lock(*mutex);
  auto it = loaded->find(file);
  if (it == loaded->end()) it = loaded->emplace(file, load(file)).first;
  if (!it->second.library && failure) *failure = it->second.failure;
  return it->second.library.get();
}

}  // namespace veltra::platform::http::detail
