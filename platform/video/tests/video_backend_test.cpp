#include "veltra/platform/video/video_backend.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "gst_library.h"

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

// The player loads the libraries at its first video: every function it calls is found in them, and a library that
// cannot be had, or one that is not GStreamer, is named in the error.
TEST(VideoBackend, TheLibrariesAreBoundAtFirstUseAndOnesThatCannotBeHadAreNamed) {
  struct Case {
    std::vector<std::string> files;
    const char* why;
  };
  for (const Case& c : std::vector<Case>{{{"libgstreamer-1.0.so.0", "libgstreamer-absent-1.0.so.0"}, "libgstreamer-absent-1.0.so.0 could not be loaded"},
                                         {{"libz.so.1"}, "lack gst_app_sink_pull_preroll"}}) {
    detail::GstLibrary library;
    auto failure = detail::bindGstreamer(c.files, library);
    ASSERT_TRUE(failure.has_value()) << c.why;
    EXPECT_NE(failure->find(c.why), std::string::npos) << *failure;
  }
  detail::GstLibrary library;
  EXPECT_EQ(detail::bindGstreamer({std::begin(detail::kGstreamerFiles), std::end(detail::kGstreamerFiles)}, library),
            std::nullopt);
  ASSERT_NE(detail::loadGstreamer(), nullptr);
  EXPECT_EQ(detail::loadGstreamer(), &detail::gst());
  EXPECT_TRUE(gst_is_initialized());
  GstElement* sink = detail::gst().element_factory_make("fakesink", nullptr);
  ASSERT_NE(sink, nullptr);
  detail::gst().object_unref(detail::gst().object_ref_sink(sink));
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
