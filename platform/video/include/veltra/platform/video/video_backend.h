#pragma once
// The player back-end of the process, set up once with a module's options (the first registration counts; later
// ones with the same options change nothing):
//
//   video::registerVideoBackend({{"platforms", {"linux"}}, {"video.decoders", {"vaapi", "FFmpeg"}},
//                                {"logLevel", "Error"}});
//
// "logLevel" ("Error", "Warning", "Info", "Debug", "Trace"; any case) sets how much GStreamer logs, unless the
// GST_DEBUG environment variable already says. "video.decoders" names decoders in order of preference; this
// back-end decodes in software through the decoders GStreamer ranks highest, so the names are kept, not acted on.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace veltra::platform::video {

void registerVideoBackend(const nlohmann::json& options);
// The options of the first registration, or null before one.
nlohmann::json videoBackendOptions();
// GStreamer's level for a "logLevel" text, or none for a text it does not know.
std::optional<int> gstreamerLogLevel(const std::string& name);

}  // namespace veltra::platform::video
