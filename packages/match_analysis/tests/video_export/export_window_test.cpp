// The export window's logic: reading its argument, the status line, the messages it sends to the window that
// launched it, and cancel and close requests around a real export.

#include <gtest/gtest.h>

#include "export_ffmpeg_fixture.h"
#include "video_export/window/export_progress.h"

namespace veltra::match_analysis::video_export {
namespace {

using platform::messaging::Map;
using testing::ExportFfmpegFixture;
namespace async = platform::async;

struct SentCall {
  std::string windowId, method;
  Value arguments;
};

class FakePort final : public ExportWindowsPort {
 public:
  async::Future<std::optional<std::string>> hostId() override {
    return async::Future<std::optional<std::string>>::value(host);
  }
  std::optional<std::string> host = std::string("1");
  async::Future<std::string> ownId() override { return async::Future<std::string>::value("200"); }
  async::Future<std::string> createHidden(std::string) override { return async::Future<std::string>::value("201"); }
  async::Future<Value> call(std::string windowId, std::string method, Value arguments) override {
    calls.push_back({windowId, method, arguments});
    if (onCall) onCall(calls.back());
    if (unreachable) {
      return async::Future<Value>::failWith(std::runtime_error("no such window"));
    }
    return async::Future<Value>::value(Value());
  }
  void addHandler(std::string method, Handler handler) override { handlers[method] = std::move(handler); }
  void onWindowGone(std::function<void(const std::string&)>) override {}

  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      const std::string* t = c.arguments.findString("type");
      out.push_back(t ? *t : "?");
    }
    return out;
  }
  std::vector<std::string> finals() const {
    auto all = types();
    std::vector<std::string> out;
    for (auto& t : all) {
      if (t != "progress") out.push_back(t);
    }
    return out;
  }
  std::vector<SentCall> calls;
  std::map<std::string, Handler> handlers;
  bool unreachable = false;
  // Told of each message as it is sent, before the sender goes on.
  std::function<void(const SentCall&)> onCall;
};

class FakeChrome final : public ExportWindowChrome {
 public:
  async::Future<void> setTitle(std::string t) override {
    titles.push_back(t);
    return async::Future<void>::value();
  }
  async::Future<void> setPreventClose(bool p) override {
    prevent.push_back(p);
    return async::Future<void>::value();
  }
  async::Future<void> showWhenReady(int w, int h, bool, std::string) override {
    shown = {w, h};
    return async::Future<void>::value();
  }
  async::Future<void> close() override {
    ++closes;
    return async::Future<void>::value();
  }
  void setCloseListener(std::function<void()> l) override { listener = std::move(l); }

  std::vector<std::string> titles;
  std::vector<bool> prevent;
  std::pair<int, int> shown{0, 0};
  int closes = 0;
  std::function<void()> listener;
};

TEST(ExportWindowArgument, AnArgumentThatDoesNotReadStopsTheStartAndSaysWhetherTheMainWindowIsKnown) {
  ExportLaunchPayload payload;
  payload.fileName = "m";
  payload.outputPath = "/v/m.mp4";
  payload.workRootDirectory = "/b/match_analysis/video_export_work";
  Json good = payload.toJson();
  good["mainWindowId"] = "1";
  std::optional<std::string> main;
  auto launch = readVideoExportArgument(good.dump(), main);
  EXPECT_EQ(launch.mainWindowId, "1");
  EXPECT_EQ(launch.payload, payload);

  Json realStart = Json::parse(R"({"mainWindowId":"1","file_name":"m","output_path":"/o","work_root_directory":"/w",
    "segments":[{"id":"1","timeline_order":0,"video_file_path":"/v","start":0,"end":1000,"pauses":[],"chroma":null,
    "annotations":[{"id":"2","name":"a","startDuration":1500000.0,"endDuration":2,"metadata":{},"type":"arrow",
    "timelineOrder":0,"videoCutId":"3","annotationGroupId":null}]}],"forced_encoder":null})");
  struct Case {
    std::string argument;
    std::optional<std::string> main;
  };
  for (const auto& c : std::vector<Case>{{"not json", std::nullopt},
                                         {"[1,2]", std::nullopt},
                                         {R"({"type":"videoExport"})", std::nullopt},
                                         {R"({"mainWindowId":7})", std::nullopt},
                                         {R"({"mainWindowId":"1","file_name":"m"})", "1"},
                                         {realStart.dump(), "1"}}) {
    SCOPED_TRACE(c.argument);
    std::optional<std::string> known;
    EXPECT_ANY_THROW(readVideoExportArgument(c.argument, known));
    EXPECT_EQ(known, c.main);
  }
}

TEST(ExportWindowTexts, TheStatusLineShowsTheStageAndARoundedPercentage) {
  auto en = VideoExportTexts::forLanguage(false);
  auto pt = VideoExportTexts::forLanguage(true);
  using S = VideoExportStage;
  struct Case {
    S stage;
    double fraction;
    bool cancelling;
    std::string english, portuguese;
  };
  for (const auto& c : std::vector<Case>{{S::planning, 0, false, "Preparing... 0%", "A preparar... 0%"},
                                         {S::compositing, 0.004, false, "Compositing... 0%", "A compor... 0%"},
                                         {S::compositing, 0.005, false, "Compositing... 1%", "A compor... 1%"},
                                         {S::compositing, 0.42, false, "Compositing... 42%", "A compor... 42%"},
                                         {S::saving, 0.995, false, "Saving... 100%", "A guardar... 100%"},
                                         {S::extractingFrames, 0.5, false, "Extracting frames... 50%", "A extrair frames... 50%"},
                                         {S::renderingOverlays, 0.5, false, "Rendering overlays... 50%",
                                          "A renderizar sobreposições... 50%"},
                                         {S::encoding, 1, false, "Encoding... 100%", "A codificar... 100%"},
                                         {S::saving, 0.7, true, "Cancelling...", "A cancelar..."}}) {
    EXPECT_EQ(exportStatusText(en, c.stage, c.fraction, c.cancelling), c.english);
    EXPECT_EQ(exportStatusText(pt, c.stage, c.fraction, c.cancelling), c.portuguese);
  }
  EXPECT_EQ(en.title, "Exporting video...");
  EXPECT_EQ(pt.errorTitle, "Falha ao exportar o vídeo");
}

struct ExportWindowTest : ExportFfmpegFixture {
  std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
  std::shared_ptr<FakeChrome> chrome = std::make_shared<FakeChrome>();

  std::shared_ptr<VideoExportProgressController> controller(std::vector<ExportSegment> segments,
                                                            std::optional<VideoEncoderBackend> forced = {}) {
    VideoExportProgressController::Options o;
    o.launch.mainWindowId = "1";
    o.launch.payload.fileName = "clip";
    o.launch.payload.outputPath = (tmp / "clip.mp4").string();
    o.launch.payload.workRootDirectory = fs::path(workDirectory("x")).parent_path().string();
    o.launch.payload.segments = std::move(segments);
    o.launch.payload.forcedEncoder = forced;
    o.ownWindowId = "200";
    o.windows = port;
    o.chrome = chrome;
    return VideoExportProgressController::create(std::move(o));
  }
  ExportSegment segment(int seconds) {
    ExportSegment s;
    s.id = Tsid(1);
    s.videoFilePath = makeClip("s" + std::to_string(seconds) + ".mp4",
                               "color=c=gray:s=160x120:r=10:d=" + std::to_string(seconds));
    s.end = std::chrono::seconds(seconds);
    return s;
  }
  Value cancelFrom(const std::string& window) {
    return await(port->handlers.at("cancel")(window, Value()));
  }
};

TEST_F(ExportWindowTest, ReportsProgressAndDoneToTheLaunchingWindowThenCloses) {
  auto c = controller({segment(1)});
  int changes = 0;
  c->setOnChange([&] { ++changes; });
  c->start();
  EXPECT_EQ(chrome->titles, (std::vector<std::string>{"Exporting video..."}));
  EXPECT_EQ(chrome->prevent, (std::vector<bool>{true}));
  EXPECT_EQ(c->workDirectory(), workDirectory("200"));
  loop.runUntil([&] { return chrome->closes > 0; }, 300s);
  ASSERT_EQ(chrome->closes, 1);
  EXPECT_EQ(chrome->prevent.back(), false);
  auto types = port->types();
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(port->finals(), (std::vector<std::string>{"done"}));
  for (const auto& call : port->calls) {
    EXPECT_EQ(call.windowId, "1");
    EXPECT_EQ(call.method, "exportMessage");
    EXPECT_EQ(*call.arguments.findString("senderWindowId"), "200");
  }
  EXPECT_EQ(*port->calls.back().arguments.findString("file_path"), (tmp / "clip.mp4").string());
  EXPECT_TRUE(fs::exists(tmp / "clip.mp4"));
  EXPECT_GT(changes, 0);
  EXPECT_DOUBLE_EQ(c->state().fraction, 1.0);
  EXPECT_EQ(c->statusText(), "Saving... 100%");
}

TEST_F(ExportWindowTest, CancelCountsOnlyFromTheLaunchingWindowAndASecondCloseClosesAtOnce) {
  auto c = controller({segment(20)});
  c->start();
  loop.runUntil([&] { return !port->calls.empty(); }, 300s);
  // Another window asking changes nothing.
  cancelFrom("77");
  EXPECT_FALSE(c->state().cancelling);
  cancelFrom("1");
  EXPECT_TRUE(c->state().cancelling);
  EXPECT_EQ(c->statusText(), "Cancelling...");
  c->requestCancel();  // a second press does nothing
  loop.runUntil([&] { return chrome->closes > 0; }, 300s);
  EXPECT_EQ(port->finals(), (std::vector<std::string>{"cancelled"}));
  EXPECT_FALSE(fs::exists(tmp / "clip.mp4"));
  loop.runUntil([&] { return !fs::exists(workDirectory("200")); }, 60s);
  EXPECT_FALSE(fs::exists(workDirectory("200")));

  // The close button during an export asks to cancel; pressed again while cancelling, it closes at once and the
  // launching window is still told the export was cancelled, once.
  port->calls.clear();
  *chrome = FakeChrome();
  auto d = controller({segment(20)});
  d->start();
  loop.runUntil([&] { return !port->calls.empty(); }, 300s);
  chrome->listener();
  EXPECT_TRUE(d->state().cancelling);
  EXPECT_EQ(chrome->closes, 0);
  chrome->listener();
  loop.runUntil([&] { return chrome->closes > 0; }, 60s);
  EXPECT_EQ(chrome->closes, 1);
  loop.runUntil([&] { return !fs::exists(workDirectory("200")); }, 120s);
  loop.runUntilIdle();
  EXPECT_EQ(port->finals(), (std::vector<std::string>{"cancelled"}));
  chrome->listener();
  EXPECT_EQ(chrome->closes, 1);
}

// The launching window's "cancel" delivered at each point of an export, in step with the messages the window sends:
// until the file is in place the export ends cancelled and leaves nothing; once done, a cancel changes nothing.
TEST_F(ExportWindowTest, ACancelBeforeTheFileIsInPlaceEndsCancelledAndOneAfterTheEndChangesNothing) {
  auto oneSecond = segment(1);
  auto fractionOf = [](const SentCall& call) {
    const Value* f = call.arguments.find("fraction");
    return f && f->is<double>() ? f->as<double>() : -1.0;
  };
  struct Case {
    const char* moment;
    // Whether the cancel goes with this message; `whole` counts the messages at a fraction of 1 so far.
    std::function<bool(const SentCall&, int whole)> now;
    bool cancelled;
  };
  std::vector<Case> cases{
      {"at the first frame", [](const SentCall&, int) { return true; }, true},
      // The last frame is written: the encoder still has to finish and the part to be joined.
      {"at the last frame", [](const SentCall&, int whole) { return whole == 1; }, true},
      // The part is joined: the file is not yet moved to its place.
      {"once joined", [](const SentCall&, int whole) { return whole == 2; }, true},
      {"after done", [](const SentCall& c, int) { return *c.arguments.findString("type") == "done"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    std::error_code ec;
    fs::remove(tmp / "clip.mp4", ec);
    port = std::make_shared<FakePort>();
    chrome = std::make_shared<FakeChrome>();
    FakePort* p = port.get();
    int whole = 0;
    bool asked = false;
    p->onCall = [&, p](const SentCall& call) {
      if (fractionOf(call) == 1.0) ++whole;
      if (asked || !c.now(call, whole)) return;
      asked = true;
      // Answered at once: the handler runs to its end without waiting.
      EXPECT_TRUE(p->handlers.at("cancel")("1", Value()).isCompleted());
    };
    auto controller = this->controller({oneSecond});
    controller->start();
    loop.runUntil([&] { return chrome->closes > 0; }, 300s);
    loop.runUntilIdle();
    EXPECT_TRUE(asked);
    EXPECT_EQ(chrome->closes, 1);
    EXPECT_FALSE(controller->state().errorText);
    if (c.cancelled) {
      EXPECT_EQ(port->finals(), (std::vector<std::string>{"cancelled"}));
      EXPECT_FALSE(fs::exists(tmp / "clip.mp4"));
    } else {
      EXPECT_EQ(port->finals(), (std::vector<std::string>{"done"}));
      EXPECT_FALSE(controller->state().cancelling);
      EXPECT_TRUE(fs::exists(tmp / "clip.mp4"));
    }
    EXPECT_FALSE(fs::exists(workDirectory("200")));
  }
}

TEST_F(ExportWindowTest, TheMainWindowClosingEveryWindowStopsTheExportAndClosesThisOne) {
  port->host = "0";  // launched from a pop-out window "1"
  auto c = controller({segment(20)});
  c->start();
  loop.runUntil([&] { return !port->calls.empty(); }, 300s);
  await(port->handlers.at("chromeClose")("77", Value()));
  EXPECT_FALSE(c->state().closing);
  await(port->handlers.at("chromeClose")("0", Value()));
  EXPECT_TRUE(c->state().closing);
  EXPECT_EQ(chrome->closes, 1);
  loop.runUntil([&] { return !fs::exists(workDirectory("200")); }, 120s);
  loop.runUntilIdle();
  EXPECT_EQ(port->finals(), (std::vector<std::string>{"cancelled"}));
  EXPECT_FALSE(fs::exists(tmp / "clip.mp4"));
}

TEST_F(ExportWindowTest, AnErrorStaysShownUntilClosedAndIgnoresCancel) {
  port->unreachable = true;  // messages that cannot be delivered are logged, and the export goes on
  auto c = controller({segment(1)}, VideoEncoderBackend::nvenc);
  c->start();
  loop.runUntil([&] { return c->state().errorText.has_value(); }, 300s);
  ASSERT_TRUE(c->state().errorText);
  EXPECT_EQ(c->state().errorText->rfind("FrameEncodingException: Frame encoding failed for ", 0), 0u) << *c->state().errorText;
  EXPECT_EQ(port->finals(), (std::vector<std::string>{"error"}));
  EXPECT_EQ(*port->calls.back().arguments.findString("reason"), *c->state().errorText);
  EXPECT_EQ(chrome->closes, 0);
  cancelFrom("1");
  EXPECT_FALSE(c->state().cancelling);
  chrome->listener();
  loop.runUntil([&] { return chrome->closes > 0; }, 60s);
  EXPECT_EQ(chrome->closes, 1);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export

namespace veltra::match_analysis::video_export {
namespace {

// Inputs an export cannot use: each ends as one clear error in the export window and in the launching window,
// with no output and no work folder left.
TEST_F(ExportWindowTest, BadInputsEndAsOneClearErrorInBothWindowsLeavingNothing) {
  auto good = segment(1);
  std::ofstream(tmp / "notes.mp4") << "no video here";
  {
    std::ifstream whole(good.videoFilePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    std::ofstream(tmp / "truncated.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  struct Case {
    std::string what;
    std::string videoPath;
    std::optional<VideoEncoderBackend> forced;
    std::function<void(ExportHostOptions&)> adjust;
    std::string expected;
  };
  auto source = [&](std::string what, std::string path) {
    return Case{what, path, std::nullopt, {}, "FrameExtractionException: Frame extraction failed for " + path + "."};
  };
  std::vector<Case> cases{
      source("a missing source", (tmp / "missing.mp4").string()),
      source("a truncated source", (tmp / "truncated.mp4").string()),
      source("a source that is no video", (tmp / "notes.mp4").string()),
      source("a name like an option", "-a.mp4"),
      source("an apostrophe", "it's"),
      source("a line break", "a\nb.mp4"),
      source("a frame pattern", "%d"),
      source("a protocol", "concat:" + good.videoFilePath + "|" + good.videoFilePath),
      {"a forced encoder this machine lacks", good.videoFilePath, VideoEncoderBackend::nvenc, {},
       "FrameEncodingException: Frame encoding failed for "},
      {"no ffmpeg", good.videoFilePath, std::nullopt,
       [&](ExportHostOptions& o) { o.runner = FfmpegRunner(platform::process::Program::find((tmp / "no-such-ffmpeg").string())); },
       "The program"},
      {"too little free space", good.videoFilePath, std::nullopt,
       [](ExportHostOptions& o) { o.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(1000); }; },
       "InsufficientDiskSpaceException: Insufficient disk space: need 2147483648 B, have 1000 B."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port->calls.clear();
    *chrome = FakeChrome();
    ExportSegment s = good;
    s.videoFilePath = c.videoPath;
    VideoExportProgressController::Options o;
    o.launch.mainWindowId = "1";
    o.launch.payload.fileName = "clip";
    o.launch.payload.outputPath = (tmp / "clip.mp4").string();
    o.launch.payload.workRootDirectory = fs::path(workDirectory("x")).parent_path().string();
    o.launch.payload.segments = {s};
    o.launch.payload.forcedEncoder = c.forced;
    o.ownWindowId = "200";
    o.windows = port;
    o.chrome = chrome;
    o.adjustHost = c.adjust;
    auto controller = VideoExportProgressController::create(std::move(o));
    controller->start();
    loop.runUntil([&] { return controller->state().errorText.has_value() || chrome->closes > 0; }, 300s);
    ASSERT_TRUE(controller->state().errorText);
    const std::string& text = *controller->state().errorText;
    EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    ASSERT_EQ(port->finals(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(*port->calls.back().arguments.findString("reason"), text);
    EXPECT_EQ(chrome->closes, 0);
    EXPECT_FALSE(fs::exists(tmp / "clip.mp4"));
    EXPECT_FALSE(fs::exists(workDirectory("200")));
  }
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
