// The launcher: one hidden export window per launch with the payload and the launching window's id, one router
// for all of them, and no window at all when the cuts or the name cannot be exported.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "veltra/assets_manager/folder_picker.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/session/export_session.h"
#include "video_export/window/export_button.h"

namespace veltra::match_analysis::video_export {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;

class RecordingPort final : public ExportWindowsPort {
 public:
  async::Future<std::optional<std::string>> hostId() override {
    return async::Future<std::optional<std::string>>::value(std::optional<std::string>("1"));
  }
  async::Future<std::string> ownId() override { return async::Future<std::string>::value("1"); }
  async::Future<std::string> createHidden(std::string argument) override {
    arguments.push_back(argument);
    return async::Future<std::string>::value(std::to_string(100 + arguments.size()));
  }
  async::Future<Value> call(std::string windowId, std::string method, Value) override {
    calls.push_back(windowId + " " + method);
    if (deaf) return async::Future<Value>::failWith(std::runtime_error("nobody answers " + method));
    return async::Future<Value>::value(Value());
  }
  void addHandler(std::string method, Handler handler) override {
    handlers.push_back(method);
    last = std::move(handler);
  }
  void onWindowGone(std::function<void(const std::string&)> l) override { gone = std::move(l); }

  std::vector<std::string> arguments;
  std::vector<std::string> handlers;
  std::vector<std::string> calls;
  // Calls fail, as they do to a window that does not listen for them yet.
  bool deaf = false;
  Handler last;
  std::function<void(const std::string&)> gone;
};

presentation::PlayableAnnotatedPtr cut(std::int64_t id, std::optional<AssetLocation> location) {
  VideoCutDto videoCut;
  videoCut.id = Tsid(id + 1000);
  videoCut.start = 1s;
  videoCut.end = 4s;
  auto playable = PlayableVideoCut::make(videoCut, false, std::move(location));
  return presentation::PlayablePresentationVideoCut::make({Tsid(id), id, Tsid(7), videoCut.id}, playable, {});
}

struct LauncherTest : async::testing::LoopFixture {
  std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
  VideoExportWindowLauncher launcher{port, "/home/u/base/match_analysis"};
};

TEST_F(LauncherTest, EachLaunchMakesOneHiddenWindowWithThePayloadAndTheLaunchingWindowsId) {
  auto first = await(launcher.launchPresentationExport({cut(2, AssetLocation{true, "/v/b.mp4"}), cut(1, AssetLocation{true, "/v/a.mp4"})},
                                                       "/home/u/videos", "match 1"));
  auto second = await(launcher.launchPresentationExport({cut(3, AssetLocation{true, "/v/c.mp4"})}, "/home/u/videos",
                                                        "other", VideoEncoderBackend::x264));
  ASSERT_EQ(port->arguments.size(), 2u);
  EXPECT_EQ(first->windowId(), "101");
  EXPECT_EQ(second->windowId(), "102");
  // One router for both: "exportMessage" is installed once.
  EXPECT_EQ(port->handlers, (std::vector<std::string>{"exportMessage"}));
  auto argument = Json::parse(port->arguments[0]);
  EXPECT_EQ(argument["mainWindowId"], "1");
  EXPECT_EQ(argument["type"], "videoExport");
  EXPECT_EQ(argument["output_path"], "/home/u/videos/match 1.mp4");
  EXPECT_EQ(argument["work_root_directory"], "/home/u/base/match_analysis/video_export_work");
  EXPECT_EQ(argument["segments"][0]["id"], "2");
  EXPECT_EQ(argument["segments"][1]["video_file_path"], "/v/a.mp4");
  EXPECT_TRUE(argument["forced_encoder"].is_null());
  EXPECT_EQ(Json::parse(port->arguments[1])["forced_encoder"], "x264");
  // Messages reach the session of the window that sent them.
  await(port->last("102", ExportMessageRouter::wrap("102", ExportDoneMessage{"/home/u/videos/other.mp4"})));
  EXPECT_TRUE(second->isComplete());
  EXPECT_FALSE(first->isComplete());
  port->gone("101");
  auto result = await(first->result());
  ASSERT_TRUE(std::holds_alternative<VideoExportFailure>(result));
  EXPECT_EQ(std::get<VideoExportFailure>(result).reason, kExportWindowGoneReason);
}

TEST_F(LauncherTest, TheButtonsLaunchesShareTheWindowsRouterSoAnEarlierExportStillReportsBack) {
  auto router = installExportMessageRouter(port);
  // The product's launch writes into a folder that exists.
  auto videos = (std::filesystem::path(::testing::TempDir()) / "launcher videos").string();
  std::filesystem::create_directories(videos);
  int asked = 0;
  auto launch = desktopExportLaunch(port, router, [&asked] {
    ++asked;
    return async::Future<std::string>::value("/home/u/base/match_analysis");
  });
  auto first = await(launch({cut(1, AssetLocation{true, "/v/a.mp4"})}, videos, "a", std::nullopt));
  auto second = await(launch({cut(2, AssetLocation{true, "/v/b.mp4"})}, videos, "b", std::nullopt));
  EXPECT_EQ(asked, 2) << "the storage folder is asked at every launch";
  EXPECT_EQ(port->handlers, (std::vector<std::string>{"exportMessage"}));
  EXPECT_EQ(Json::parse(port->arguments[0])["work_root_directory"], "/home/u/base/match_analysis/video_export_work");
  // The first window reports after the second launch and still reaches its own session.
  await(port->last("101", ExportMessageRouter::wrap("101", ExportDoneMessage{"/home/u/videos/a.mp4"})));
  ASSERT_TRUE(first->isComplete());
  EXPECT_FALSE(second->isComplete());
  auto result = await(first->result());
  ASSERT_TRUE(std::holds_alternative<VideoExportSuccess>(result));
  EXPECT_EQ(std::get<VideoExportSuccess>(result).path, "/home/u/videos/a.mp4");
  // An open session lives until its window ends it.
  port->gone("102");
  EXPECT_TRUE(std::holds_alternative<VideoExportFailure>(await(second->result())));
}

// An export window listens for "cancel" from before it sends its first message; a cancel asked before then may
// reach a window that does not answer it yet, so it is asked again with that message.
TEST_F(LauncherTest, ACancelAskedBeforeTheExportWindowSpeaksIsAskedAgainWithItsFirstProgress) {
  auto router = installExportMessageRouter(port);
  auto progress = [](const std::string& id) {
    return ExportMessageRouter::wrap(id, ExportProgressMessage{0.1, VideoExportStage::compositing});
  };
  port->deaf = true;
  auto early = VideoExportSession::open(router, "101", port);
  await(early->cancel());
  EXPECT_EQ(port->calls, (std::vector<std::string>{"101 cancel"}));
  port->deaf = false;
  await(port->last("101", progress("101")));
  loop.runUntilIdle();
  EXPECT_EQ(port->calls, (std::vector<std::string>{"101 cancel", "101 cancel"}));
  // Asked once only: later progress asks nothing more; once the window has spoken, a failing ask is reported.
  await(port->last("101", progress("101")));
  loop.runUntilIdle();
  EXPECT_EQ(port->calls.size(), 2u);
  port->deaf = true;
  EXPECT_THROW(await(early->cancel()), std::runtime_error);
  await(port->last("101", ExportMessageRouter::wrap("101", ExportCancelledMessage{})));
  EXPECT_TRUE(std::holds_alternative<VideoExportCancelled>(await(early->result())));

  // A window that ends without progress, or goes, is asked nothing more.
  port->calls.clear();
  for (const auto& final : std::vector<ExportWindowMessage>{ExportDoneMessage{"/v/a.mp4"}, ExportErrorMessage{"no"}}) {
    auto session = VideoExportSession::open(router, "102", port);
    await(session->cancel());
    await(port->last("102", ExportMessageRouter::wrap("102", final)));
    loop.runUntilIdle();
    EXPECT_TRUE(session->isComplete());
    await(session->cancel());
  }
  auto gone = VideoExportSession::open(router, "103", port);
  await(gone->cancel());
  port->gone("103");
  loop.runUntilIdle();
  EXPECT_EQ(port->calls, (std::vector<std::string>{"102 cancel", "102 cancel", "103 cancel"}));
}

TEST_F(LauncherTest, EveryWorkspaceOfAWindowGetsItsOneRouterAndItsFolderChooser) {
  platform::locator::Locator locator;
  EXPECT_FALSE(videoExportServicesOf(locator)) << "a window without export windows shows no button";
  locator.registerSingleton<ExportWindowsPort>(port);
  auto picker = std::make_shared<assets_manager::FolderPickerServiceImpl>();
  locator.registerSingleton<assets_manager::FolderPickerService>(picker);
  auto first = videoExportServicesOf(locator);
  auto second = videoExportServicesOf(locator);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->windows, port);
  ASSERT_TRUE(first->router);
  EXPECT_EQ(first->router, second->router);
  EXPECT_EQ(first->folderPicker, picker);
  EXPECT_EQ(port->handlers, (std::vector<std::string>{"exportMessage"}));
}

TEST_F(LauncherTest, NothingToExportOrANameThatLeavesTheFolderMakesNoWindow) {
  EXPECT_THROW(await(launcher.launchPresentationExport({}, "/v", "m")), NoVideoCutsToExport);
  EXPECT_THROW(await(launcher.launchPresentationExport({cut(1, std::nullopt)}, "/v", "m")), SourceUnavailableException);
  for (std::string name : {"../x", "a/b", "."}) {
    EXPECT_THROW(await(launcher.launchPresentationExport({cut(1, AssetLocation{true, "/v/a.mp4"})}, "/v", name)),
                 std::invalid_argument)
        << name;
  }
  EXPECT_TRUE(port->arguments.empty());
}

// The product's launch asks whether the chosen folder takes a new file before any window (and so any render)
// exists: a missing folder, a file, or a folder that refuses writing fails at once.
TEST_F(LauncherTest, ADestinationThatCannotBeWrittenFailsTheLaunchBeforeAnyWindow) {
  auto root = std::filesystem::path(::testing::TempDir()) / "export destinations";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "writable");
  std::filesystem::create_directories(root / "read only");
  { std::ofstream(root / "a file") << "x"; }
  std::filesystem::permissions(root / "read only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto launch = desktopExportLaunch(port, installExportMessageRouter(port),
                                    [] { return async::Future<std::string>::value("/home/u/base/match_analysis"); });
  std::vector<std::filesystem::path> refused{root / "missing", root / "a file"};
  // Root writes into a folder without write permission; the kernel's own folders refuse it too.
  refused.push_back(::geteuid() == 0 ? std::filesystem::path("/sys") : root / "read only");
  for (const auto& folder : refused) {
    EXPECT_TRUE(exportDestinationProblem(folder.string())) << folder;
    EXPECT_THROW(await(launch({cut(1, AssetLocation{true, "/v/a.mp4"})}, folder.string(), "m", std::nullopt)),
                 std::runtime_error)
        << folder;
  }
  EXPECT_TRUE(port->arguments.empty());
  EXPECT_FALSE(exportDestinationProblem((root / "writable").string()));
  auto session = await(launch({cut(1, AssetLocation{true, "/v/a.mp4"})}, (root / "writable").string(), "m", std::nullopt));
  EXPECT_EQ(port->arguments.size(), 1u);
  // The check leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(root / "writable"));
  port->gone(session->windowId());
  std::filesystem::permissions(root / "read only", std::filesystem::perms::owner_all);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
