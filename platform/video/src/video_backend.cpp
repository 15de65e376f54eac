#include "veltra/platform/video/video_backend.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "gst_library.h"

namespace veltra::platform::video {

namespace {

std::mutex backendMutex;
nlohmann::json registered;

}  // namespace

std::optional<int> gstreamerLogLevel(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "none" || lower == "off") return GST_LEVEL_NONE;
  if (lower == "error") return GST_LEVEL_ERROR;
  if (lower == "warning" || lower == "warn") return GST_LEVEL_WARNING;
  if (lower == "info") return GST_LEVEL_INFO;
  if (lower == "debug") return GST_LEVEL_DEBUG;
  if (lower == "trace") return GST_LEVEL_TRACE;
  return std::nullopt;
}

void registerVideoBackend(const nlohmann::json& options) {
  std::lock_guard lock(backendMutex);
  if (!registered.is_null()) return;
  registered = options.is_object() ? options : nlohmann::json::object();
  // Without the libraries there is nothing to set: the player says why at its first video.
  if (!detail::loadGstreamer()) return;
  const char* fromEnvironment = g_getenv("GST_DEBUG");
  if (fromEnvironment && *fromEnvironment) return;
  if (auto level = registered.find("logLevel"); level != registered.end() && level->is_string()) {
    if (auto gst = gstreamerLogLevel(level->get<std::string>())) {
      detail::gst().debug_set_default_threshold(static_cast<GstDebugLevel>(*gst));
    }
  }
}

nlohmann::json videoBackendOptions() {
  std::lock_guard lock(backendMutex);
  return registered;
}

}  // namespace veltra::platform::video
