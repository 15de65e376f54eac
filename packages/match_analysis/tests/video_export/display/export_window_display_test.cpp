// The export window's screen in a real window: the bar and the status line while a real export runs, Cancel,
// and the error view with Close.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>

#include "ui_waits.h"
#include "veltra/match_analysis/video_export_window.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/process/process.h"
#include "veltra/platform/ui/testing.h"
#include "video_export/window/export_window.h"

namespace veltra::match_analysis::video_export {
namespace {

namespace fs = std::filesystem;
namespace uit = match_analysis::testing::ui;
namespace async = platform::async;
using platform::messaging::Value;

class Port final : public ExportWindowsPort {
 public:
  async::Future<std::optional<std::string>> hostId() override {
    return async::Future<std::optional<std::string>>::value(std::optional<std::string>("1"));
  }
  async::Future<std::string> ownId() override { return async::Future<std::string>::value("300"); }
  async::Future<std::string> createHidden(std::string) override { return async::Future<std::string>::value("301"); }
  async::Future<Value> call(std::string, std::string, Value arguments) override {
    if (const std::string* t = arguments.findString("type")) types.push_back(*t);
    return async::Future<Value>::value(Value());
  }
  void addHandler(std::string, Handler) override {}
  void onWindowGone(std::function<void(const std::string&)>) override {}
  std::vector<std::string> types;
};

class Chrome final : public ExportWindowChrome {
 public:
  async::Future<void> setTitle(std::string t) override {
    title = t;
    return async::Future<void>::value();
  }
  async::Future<void> setPreventClose(bool) override { return async::Future<void>::value(); }
  async::Future<void> showWhenReady(int w, int h, bool, std::string) override {
    size = {w, h};
    return async::Future<void>::value();
  }
  async::Future<void> close() override {
    closed = true;
    return async::Future<void>::value();
  }
  void setCloseListener(std::function<void()> l) override { listener = std::move(l); }
  std::string title;
  std::pair<int, int> size{0, 0};
  bool closed = false;
  std::function<void()> listener;
};

struct ExportWindowView : ::testing::Test {
  // Before any widget.
  bool toolkit = (uit::initToolkit(), true);
  async::Loop loop;
  async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::shared_ptr<Port> port = std::make_shared<Port>();
  std::shared_ptr<Chrome> chrome = std::make_shared<Chrome>();
  fs::path tmp;
  VideoExportProgressScreen* screen = nullptr;

  ExportWindowView() {
    loop.attach();
    std::string tmpl = (fs::temp_directory_path() / "veltra_export_view_XXXXXX").string();
    tmp = ::mkdtemp(tmpl.data());
  }
  ~ExportWindowView() override {
    window.remove();
    uit::drain();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }

  std::string clip(int seconds) {
    std::string path = (tmp / "clip.mp4").string();
    auto ffmpeg = platform::process::Program::find("ffmpeg");
    auto run = ffmpeg.run({"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=s=320x240:r=25:d=" + std::to_string(seconds), "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", "file:" + path});
    EXPECT_TRUE(uit::iterateUntil([&] { return run.isCompleted(); }, 120000));
    return path;
  }

  void start(std::string argumentText) {
    VideoExportWindowEnvironment env;
    env.argument = std::move(argumentText);
    env.windows = port;
    env.chrome = chrome;
    env.portuguese = false;
    env.show = [this](Gtk::Widget* w) {
      screen = dynamic_cast<VideoExportProgressScreen*>(w);
      window.add(*w);
      window.set_default_size(460, 228);
      window.show_all();
    };
    async::unawaited(VideoExportWindowApp::run(std::move(env)));
    ASSERT_TRUE(uit::iterateUntil([&] { return screen != nullptr || chrome->closed; }, 20000));
  }

  std::string argument(const std::string& video, int seconds, std::optional<std::string> forced = {}) {
    ExportLaunchPayload p;
    p.fileName = "A very long name for a match video that does not fit in the window at all";
    p.outputPath = (tmp / "out.mp4").string();
    p.workRootDirectory = (tmp / "match_analysis" / "video_export_work").string();
    ExportSegment s;
    s.id = Tsid(1);
    s.videoFilePath = video;
    s.end = std::chrono::seconds(seconds);
    p.segments = {s};
    if (forced) p.forcedEncoder = backendByName(*forced);
    Json j = p.toJson();
    j["mainWindowId"] = "1";
    return j.dump();
  }
};

TEST_F(ExportWindowView, ShowsTheBarAndStatusWhileExportingAndEscapeCancels) {
  start(argument(clip(30), 30));
  ASSERT_TRUE(screen);
  EXPECT_EQ(chrome->title, "Exporting video...");
  EXPECT_EQ(chrome->size, std::make_pair(460, 228));
  EXPECT_TRUE(uit::showsText(window, "Exporting video..."));
  ASSERT_TRUE(uit::iterateUntil([&] { return screen->bar().get_fraction() > 0.02; }, 120000));
  EXPECT_EQ(screen->status().get_text().substr(0, 15), "Compositing... ");
  std::string png = (fs::path(::testing::TempDir()) / "video_export_progress.png").string();
  ASSERT_TRUE(uit::snapshot(window, png));
  RecordProperty("screenshot", png);
  ASSERT_TRUE(screen->cancelButton().get_mapped());
  // Escape asks to cancel, as the window's close button does.
  // Whether the window was open when "Cancelling..." came up: looked at then, since a stop that takes less than a
  // turn of the loop closes it within the same turn.
  std::optional<bool> closedWhenCancelling;
  auto watch = screen->status().property_label().signal_changed().connect([&] {
    if (!closedWhenCancelling && screen->status().get_text() == "Cancelling...") closedWhenCancelling = chrome->closed;
  });
  uit::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(uit::iterateUntil([&] { return !screen->cancelButton().get_sensitive(); }, 20000));
  watch.disconnect();
  EXPECT_EQ(screen->status().get_text(), "Cancelling...");
  EXPECT_EQ(closedWhenCancelling, std::optional<bool>(false));
  ASSERT_TRUE(uit::iterateUntil([&] { return chrome->closed; }, 120000));
  ASSERT_FALSE(port->types.empty());
  EXPECT_EQ(port->types.back(), "cancelled");
  EXPECT_FALSE(fs::exists(tmp / "out.mp4"));
}

TEST_F(ExportWindowView, AnErrorReplacesTheProgressUntilClosed) {
  start(argument(clip(1), 1, "nvenc"));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(uit::iterateUntil([&] { return screen->showsError(); }, 120000));
  EXPECT_TRUE(uit::showsText(window, "Video export failed"));
  EXPECT_EQ(screen->errorText().get_text().rfind("FrameEncodingException: ", 0), 0u);
  std::string png = (fs::path(::testing::TempDir()) / "video_export_error.png").string();
  ASSERT_TRUE(uit::snapshot(window, png));
  RecordProperty("screenshot", png);
  EXPECT_FALSE(chrome->closed);
  // Pressed once it is on screen: the error view has just replaced the progress.
  ASSERT_TRUE(uit::iterateUntil([&] { return screen->closeButton().get_mapped() && screen->closeButton().get_allocated_width() > 1; }, 20000));
  uit::click(screen->closeButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return chrome->closed; }, 20000));
  EXPECT_EQ(port->types.back(), "error");
}

TEST_F(ExportWindowView, AnArgumentThatDoesNotReadClosesTheHiddenWindowAndTellsTheLaunchingOne) {
  start(R"({"type":"videoExport","mainWindowId":"1","file_name":3})");
  EXPECT_TRUE(chrome->closed);
  EXPECT_EQ(screen, nullptr);
  EXPECT_EQ(port->types, (std::vector<std::string>{"error"}));
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
