#include "veltra/platform/video/video_backend.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace veltra::platform::video {
namespace {

TEST(VideoBackend, LogLevelNamesMapOntoGStreamersLevels) {
  struct Case {
    const char* name;
    std::optional<int> level;
  };
  for (const Case& c : std::vector<Case>{{"Error", GST_LEVEL_ERROR},
                                         {"error", GST_LEVEL_ERROR},
                                         {"WARNING", GST_LEVEL_WARNING},
                                         {"Info", GST_LEVEL_INFO},
                                         {"Debug", GST_LEVEL_DEBUG},
                                         {"Trace", GST_LEVEL_TRACE},
                                         {"Off", GST_LEVEL_NONE},
                                         {"Loud", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(gstreamerLogLevel(c.name), c.level) << c.name;
  }
}

TEST(VideoBackend, TheFirstRegistrationSetsTheLevelAndIsKept) {
  g_unsetenv("GST_DEBUG");
  nlohmann::json options = {{"platforms", {"macos", "linux", "windows"}},
                            {"video.decoders", {"VT", "MFT:d3d=11", "d3d11", "hap", "vaapi", "cuda", "FFmpeg"}},
                            {"logLevel", "Error"}};
  registerVideoBackend(options);
  EXPECT_EQ(videoBackendOptions(), options);
  EXPECT_EQ(gst_debug_get_default_threshold(), GST_LEVEL_ERROR);
  // Another window registers again: nothing changes.
  registerVideoBackend({{"logLevel", "Debug"}});
  EXPECT_EQ(videoBackendOptions(), options);
  EXPECT_EQ(gst_debug_get_default_threshold(), GST_LEVEL_ERROR);
}

}  // namespace
}  // namespace veltra::platform::video
