// A video export between two real windows of one process, through the embedding's multi-window component as the
// program runs them: the main window makes a hidden export window with the launch argument, the export window
// shows its bar while it renders and reports back, the main window's session ends with the file; a second export
// cancelled from the main window ends cancelled and leaves nothing.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "bootstrap/shell_app.h"
#include "bootstrap/shell_window.h"
#include "display_support.h"
#include "multi_window/service.h"
#include "stand_in_shell_setup.h"
#include "veltra/match_analysis/video_export_session.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/oidc/testing/following_browser.h"
#include "veltra/platform/process/process.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
namespace embedding = platform::embedding;
namespace fs = std::filesystem;
namespace ve = match_analysis::video_export;

class VideoExportWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screens::initShellToolkit(); }

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "veltra_export_windows_XXXXXX").string();
    tmp_ = ::mkdtemp(tmpl.data());
    backend_ = std::make_unique<screens::RunningStandIn>("video-export-windows");
    std::string base = backend_->baseUrl();
    auto store = store_;
    auto opener = browser_.opener();
    setShellEnvironmentHook([base, store, opener](ShellEnvironment& env) {
      env.assets = screens::stagedAssets(VELTRA_STAGE_DATA_DIR, base);
      env.nativeLogging = false;
      env.authentication.secretStore = store;
      env.authentication.opener = opener;
      env.authentication.assets = env.assets;
      env.exitProcess = [](int) {};
      env.urlOpener = [](const std::string&) { return true; };
    });
    auto& component = embedding::MultiWindow::instance();
    component.setAppEntry(&startShellApp);
    component.addWindowCreatedCallback([](embedding::PluginRegistry& registry) {
      embedding::registerWindowManager(registry.registrarForPlugin("WindowManagerPlugin"));
      multi_window_plugin_register_with_registrar(registry.registrarForPlugin("MultiWindowPlugin").get());
    });
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1280, 800);
    view_ = Gtk::make_managed<embedding::View>(embedding::Project{{}, {}, &startShellApp});
    window_->add(*view_);
    multi_window_plugin_register_with_registrar(view_->registry().registrarForPlugin("MultiWindowPlugin").get());
    embedding::registerWindowManager(view_->registry().registrarForPlugin("WindowManagerPlugin"));
    window_->show_all();
  }

  void TearDown() override {
    shell_.reset();
    for (const auto& w : embedding::MultiWindow::instance().windows()) embedding::MultiWindow::instance().closeWindow(w.id);
    ui::iterateUntil([] { return false; }, 100);
    window_.reset();
    ui::iterateUntil([] { return false; }, 100);
    setShellEnvironmentHook({});
    browser_.join();
    backend_.reset();
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }

  bool until(platform::async::FunctionRef<bool()> done, int ms = 60000) { return ui::iterateUntil(done, ms); }
  // Stops at the first turn of the main context after which `done` holds. `until` then runs whatever is still
  // pending, and a running export keeps something pending: on a slow machine it went on to its last frame there.
  bool untilNow(platform::async::FunctionRef<bool()> done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      if (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
      } else {
        g_usleep(1000);
      }
    }
    return true;
  }

  template <class F>
  decltype(auto) inMain(F&& f) {
    platform::async::Loop::Scope scope(*loop_);
    return std::forward<F>(f)();
  }

  std::string clip(int seconds) {
    std::string path = (tmp_ / ("clip " + std::to_string(seconds) + ".mp4")).string();
    auto run = platform::process::Program::find("ffmpeg").run(
        {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc=s=320x240:r=25:d=" + std::to_string(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "file:" + path});
    EXPECT_TRUE(until([&] { return run.isCompleted(); }, 120000));
    return path;
  }

  // The launch argument as the launcher writes it.
  std::string argument(const std::string& video, int seconds, const std::string& output, const std::string& mainId) {
    nlohmann::ordered_json segment = {{"id", "1"},          {"timeline_order", 0}, {"video_file_path", video},
                                      {"start", 0},         {"end", seconds * 1000}, {"annotations", nlohmann::json::array()},
                                      {"pauses", nlohmann::json::array()}, {"chroma", nullptr}};
    nlohmann::ordered_json a = {{"type", "videoExport"},
                                {"file_name", "match"},
                                {"output_path", output},
                                {"work_root_directory", workRoot().string()},
                                {"segments", nlohmann::json::array({segment})},
                                {"forced_encoder", nullptr},
                                {"mainWindowId", mainId}};
    return a.dump();
  }
  fs::path workRoot() const { return tmp_ / "base" / "match_analysis" / "video_export_work"; }

  // Launches in the main window; the session once the export window exists.
  std::shared_ptr<ve::VideoExportSession> launch(const std::string& video, int seconds, const std::string& output) {
    std::shared_ptr<ve::VideoExportSession> session;
    inMain([&] {
      auto port = shell_->locator().get<match_analysis::ExportWindowsPort>();
      if (!router_) router_ = ve::installExportMessageRouter(port);
      auto id = port->ownId();
      EXPECT_TRUE(until([&] { return id.isCompleted(); }));
      auto made = port->createHidden(argument(video, seconds, output, id.result()));
      EXPECT_TRUE(until([&] { return made.isCompleted(); }));
      if (made.hasError()) {
        ADD_FAILURE() << "no export window: " << describeError(made.errorPtr());
        return;
      }
      session = ve::VideoExportSession::open(router_, made.result(), port);
    });
    return session;
  }

  static std::string outcome(const std::shared_ptr<ve::VideoExportSession>& s) {
    if (!s->isComplete()) return "open";
    const auto& r = s->result().result();
    if (auto* ok = std::get_if<ve::VideoExportSuccess>(&r)) return "success " + ok->path;
    if (auto* f = std::get_if<ve::VideoExportFailure>(&r)) return "failure " + f->reason;
    return "cancelled";
  }

  fs::path tmp_;
  std::unique_ptr<screens::RunningStandIn> backend_;
  std::shared_ptr<platform::secrets::MemorySecretStore> store_ = std::make_shared<platform::secrets::MemorySecretStore>();
  platform::oidc::testing::FollowingBrowser browser_;
  std::unique_ptr<Gtk::Window> window_;
  embedding::View* view_ = nullptr;
  std::shared_ptr<ShellWindow> shell_;
  platform::async::Loop* loop_ = nullptr;
  std::shared_ptr<ve::ExportMessageRouter> router_;
};

TEST_F(VideoExportWindowsTest, AnExportWindowRendersReportsAndClosesAndACancelFromTheMainWindowLeavesNothing) {
  // The main window, with its window service, before anyone signs in.
  ASSERT_TRUE(until([&] {
    if (!view_->started()) return false;
    shell_ = shellOf(view_->instance());
    loop_ = loopOf(view_->instance());
    return shell_ && shell_->windowService();
  }));
  std::string output = (tmp_ / "videos" / "match.mp4").string();
  auto session = launch(clip(8), 8, output);
  ASSERT_TRUE(session);
  std::string exportId = session->windowId();
  std::vector<double> progress;
  inMain([&] { session->progress().listen([&](ve::VideoExportProgress p) { progress.push_back(p.fraction); }); });
  // The export window shows its bar while it renders.
  embedding::View* exportView = nullptr;
  ASSERT_TRUE(untilNow([&] {
    exportView = embedding::MultiWindow::instance().viewOf(exportId);
    return session->isComplete() || (exportView && !progress.empty() && progress.back() > 0.05);
  }, 240000)) << embedding::MultiWindow::instance().windows().size() << " windows";
  ASSERT_FALSE(session->isComplete()) << outcome(session);
  ASSERT_TRUE(exportView);
  auto* exportWindow = dynamic_cast<Gtk::Window*>(exportView->get_toplevel());
  ASSERT_TRUE(exportWindow);
  EXPECT_TRUE(ui::showsText(*exportWindow, "Exporting video..."));
  EXPECT_TRUE(ui::showsText(*exportWindow, "match"));
  std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
  fs::create_directories(dir);
  ASSERT_TRUE(ui::snapshot(*exportWindow, dir + "/video-export-window.png"));
  ASSERT_TRUE(until([&] { return session->isComplete(); }, 240000));
  EXPECT_EQ(outcome(session), "success " + output);
  EXPECT_TRUE(fs::exists(output));
  EXPECT_FALSE(fs::exists(workRoot() / exportId));
  ASSERT_TRUE(until([&] { return embedding::MultiWindow::instance().viewOf(exportId) == nullptr; }));

  // A second export, cancelled from the main window as its first progress comes in.
  std::string second = (tmp_ / "videos" / "other.mp4").string();
  auto cancelled = launch(clip(30), 30, second);
  std::vector<double> secondProgress;
  inMain([&] {
    ve::VideoExportSession* asking = cancelled.get();
    cancelled->progress().listen([&, asking](ve::VideoExportProgress p) {
      secondProgress.push_back(p.fraction);
      if (secondProgress.size() == 1) platform::async::unawaited(asking->cancel());
    });
  });
  ASSERT_TRUE(until([&] { return cancelled->isComplete(); }, 240000));
  EXPECT_FALSE(secondProgress.empty());
  EXPECT_EQ(outcome(cancelled), "cancelled");
  EXPECT_FALSE(fs::exists(second));
  ASSERT_TRUE(until([&] { return !fs::exists(workRoot() / cancelled->windowId()); }));
  ASSERT_TRUE(until([&] { return embedding::MultiWindow::instance().windows().size() == 1; }));
}

}  // namespace
}  // namespace veltra::app
