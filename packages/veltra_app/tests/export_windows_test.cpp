// The video export's messages between windows: the router beside the window service's methods, sessions kept
// apart by the transport's sender id, one result each, and a session whose export window went.

#include <gtest/gtest.h>

#include "multi_window/export_windows.h"
#include "support/fake_windows.h"
#include "veltra/match_analysis/video_export_session.h"

namespace veltra::app {
namespace {

namespace ve = match_analysis::video_export;
using platform::messaging::Map;
using testing::FakeWindows;

struct ExportWindowsTest : ::testing::Test {
  FakeWindows hub;
  FakeWindows::Window& main = hub.add("1");
  std::shared_ptr<RoutedMultiWindowPlatform> routed = RoutedMultiWindowPlatform::over(hub.platformFor(main));
  std::shared_ptr<PlatformExportWindows> windows = PlatformExportWindows::create(routed);
  std::vector<std::string> serviceCalls;
  std::shared_ptr<ve::ExportMessageRouter> router;

  ExportWindowsTest() {
    hub.in(main, [&] {
      // The window service's one handler, set as it sets it.
      routed->setMethodHandler([this](std::string method, std::string, Value) {
        serviceCalls.push_back(method);
        return platform::async::Future<Value>::value(Value("service"));
      });
      router = ve::installExportMessageRouter(windows);
    });
  }

  // A hidden export window made through the port, and its session.
  std::pair<FakeWindows::Window*, std::shared_ptr<ve::VideoExportSession>> launch() {
    std::string id;
    hub.in(main, [&] {
      auto f = windows->createHidden(R"({"type":"videoExport"})");
      hub.run();
      id = f.result();
    });
    auto session = hub.in(main, [&] { return ve::VideoExportSession::open(router, id, windows); });
    return {hub.find(id), session};
  }

  // A call from one window to another; the answer or the failure's text.
  std::string send(FakeWindows::Window& from, const std::string& to, const std::string& method, Value args) {
    auto platform = hub.platformFor(from);
    auto f = hub.in(from, [&] { return platform->invokeMethod(to, method, std::move(args)); });
    f.ignore();  // a refused message is part of what is tested
    hub.run();
    if (!f.isCompleted()) return "unanswered";
    if (f.hasError()) return "failed";
    auto* text = f.result().getIf<std::string>();
    return text ? *text : "null";
  }

  static std::string describe(const platform::async::Future<ve::VideoExportResult>& r) {
    if (!r.isCompleted()) return "open";
    const auto& v = r.result();
    if (auto* s = std::get_if<ve::VideoExportSuccess>(&v)) return "success " + s->path;
    if (auto* f = std::get_if<ve::VideoExportFailure>(&v)) return "failure " + f->reason;
    return "cancelled";
  }
};

Value message(const std::string& sender, const ve::ExportWindowMessage& m) { return ve::ExportMessageRouter::wrap(sender, m); }

TEST_F(ExportWindowsTest, TwoExportsEachGetOnlyTheirOwnWindowsMessagesBesideTheWindowServicesMethods) {
  EXPECT_EQ(send(main, "1", "popOut", Value()), "service");
  auto [a, first] = launch();
  auto [b, second] = launch();
  ASSERT_TRUE(a && b);
  std::vector<double> firstProgress, secondProgress;
  hub.in(main, [&] {
    first->progress().listen([&](ve::VideoExportProgress p) { firstProgress.push_back(p.fraction); });
    second->progress().listen([&](ve::VideoExportProgress p) { secondProgress.push_back(p.fraction); });
  });
  EXPECT_EQ(send(*a, "1", "exportMessage", message(a->id, ve::ExportProgressMessage{0.25, ve::VideoExportStage::compositing})), "null");
  EXPECT_EQ(send(*b, "1", "exportMessage", message(b->id, ve::ExportProgressMessage{0.5, ve::VideoExportStage::saving})), "null");
  EXPECT_EQ(send(main, "1", "flushChangeLog", Value()), "service");
  // An integer fraction reads as a real; a progress without a stage fails the sender's call.
  EXPECT_EQ(send(*a, "1", "exportMessage", Map{{"senderWindowId", a->id}, {"type", "progress"}, {"fraction", 1}, {"stage", "saving"}}), "null");
  EXPECT_EQ(send(*a, "1", "exportMessage", Map{{"senderWindowId", a->id}, {"type", "progress"}, {"fraction", 0.3}}), "failed");
  EXPECT_EQ(firstProgress, (std::vector<double>{0.25, 1.0}));
  EXPECT_EQ(secondProgress, (std::vector<double>{0.5}));

  // Done then error: a success; cancelled then error: cancelled.
  send(*a, "1", "exportMessage", message(a->id, ve::ExportDoneMessage{"/v/m.mp4"}));
  send(*a, "1", "exportMessage", message(a->id, ve::ExportErrorMessage{"late"}));
  send(*b, "1", "exportMessage", message(b->id, ve::ExportCancelledMessage{}));
  send(*b, "1", "exportMessage", message(b->id, ve::ExportErrorMessage{"late"}));
  hub.run();
  EXPECT_EQ(describe(first->result()), "success /v/m.mp4");
  EXPECT_EQ(describe(second->result()), "cancelled");
  EXPECT_FALSE(router->knows(a->id));
  EXPECT_FALSE(router->knows(b->id));
  EXPECT_EQ(send(main, "1", "popOut", Value()), "service");
  EXPECT_EQ(serviceCalls, (std::vector<std::string>{"popOut", "flushChangeLog", "popOut"}));
}

TEST_F(ExportWindowsTest, OnlyTheWindowThatCallsIsTheSenderAndUnknownWindowsAreIgnoredUndecoded) {
  auto [a, session] = launch();
  auto& stranger = hub.add("77", R"({"type":"videoExport"})");
  // A stranger naming the export window as its sender, and one of its own with a type nobody knows.
  EXPECT_EQ(send(stranger, "1", "exportMessage", message(a->id, ve::ExportDoneMessage{"/evil.mp4"})), "null");
  EXPECT_EQ(send(stranger, "1", "exportMessage", Map{{"senderWindowId", "77"}, {"type", "nonsense"}}), "null");
  EXPECT_EQ(send(*a, "1", "exportMessage", Value()), "null");
  EXPECT_EQ(send(*a, "1", "exportMessage", Map{{"senderWindowId", a->id}, {"type", "nonsense"}}), "failed");
  hub.run();
  EXPECT_EQ(describe(session->result()), "open");
  // The session can ask its window to cancel.
  hub.in(main, [&] { platform::async::unawaited(session->cancel()); });
  hub.run();
  ASSERT_FALSE(a->calls.empty());
  EXPECT_EQ(a->calls.back().method, "cancel");
  EXPECT_EQ(a->calls.back().fromWindowId, "1");
  send(*a, "1", "exportMessage", message(a->id, ve::ExportErrorMessage{"FrameEncodingException: x"}));
  EXPECT_EQ(describe(session->result()), "failure FrameEncodingException: x");
}

TEST_F(ExportWindowsTest, ASessionWhoseWindowWentWithoutAFinalMessageCompletes) {
  auto [a, gone] = launch();
  auto [b, kept] = launch();
  bool streamDone = false;
  hub.in(main, [&] { gone->progress().listen([](auto) {}, {}, [&] { streamDone = true; }); });
  a->open = false;
  hub.advance(PlatformExportWindows::kGoneCheck * 2);
  EXPECT_EQ(describe(gone->result()), std::string("failure ") + ve::kExportWindowGoneReason);
  EXPECT_TRUE(streamDone);
  EXPECT_EQ(describe(kept->result()), "open");
  send(*b, "1", "exportMessage", message(b->id, ve::ExportDoneMessage{"/v/b.mp4"}));
  EXPECT_EQ(describe(kept->result()), "success /v/b.mp4");
  // Once every window it made is over, nothing more is watched.
  b->open = false;
  hub.advance(PlatformExportWindows::kGoneCheck * 2);
  EXPECT_EQ(describe(kept->result()), "success /v/b.mp4");
}

TEST(ExportMessages, WrapPutsTheSenderFirstAndEveryTypeReadsBack) {
  Value wrapped = ve::ExportMessageRouter::wrap("9", ve::ExportProgressMessage{0.42, ve::VideoExportStage::compositing});
  const auto& map = wrapped.as<Map>();
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].key, Value("senderWindowId"));
  EXPECT_EQ(map[1].key, Value("type"));
  EXPECT_EQ(map[3].value, Value("compositing"));
  for (ve::ExportWindowMessage m : std::vector<ve::ExportWindowMessage>{
           ve::ExportProgressMessage{0.5, ve::VideoExportStage::encoding}, ve::ExportDoneMessage{"/a b.mp4"},
           ve::ExportErrorMessage{"why"}, ve::ExportCancelledMessage{}}) {
    EXPECT_EQ(ve::exportMessageFromValue(ve::exportMessageToValue(m)), m);
  }
  EXPECT_THROW(ve::exportMessageFromValue(Map{{"type", "done"}}), std::invalid_argument);
  EXPECT_THROW(ve::exportMessageFromValue(Map{{"type", "progress"}, {"fraction", 0.1}, {"stage", "dancing"}}),
               std::invalid_argument);
}

}  // namespace
}  // namespace veltra::app
