#include <gtest/gtest.h>

#include <thread>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::platform::messaging {
namespace {

struct ChannelTest : async::testing::LoopFixture {
  MessengerPair pair = connectMessengers(loopDispatcher(loop.ref()));
  MethodChannel host{pair.first, "test/channel"};
  MethodChannel app{pair.second, "test/channel"};

  MethodResponse call(MethodChannel& channel, std::string method, Value args = {}) {
    std::optional<MethodResponse> got;
    channel.invokeMethod(std::move(method), std::move(args), [&](MethodResponse r) { got = std::move(r); });
    loop.runUntil([&] { return got.has_value(); });
    return *got;
  }
};

TEST_F(ChannelTest, EachKindOfAnswerReachesTheCaller) {
  host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "echo") return result.success(call.arguments);
    if (call.method == "fail") return result.error("BAD", "went wrong", call.arguments);
    result.notImplemented();
  });
  Value args = Map{{"k", List{1, "v"}}};

  auto ok = call(app, "echo", args);
  EXPECT_EQ(ok.kind, MethodResponse::Kind::Success);
  EXPECT_EQ(ok.result, args);

  auto err = call(app, "fail", 5);
  EXPECT_EQ(err.kind, MethodResponse::Kind::Error);
  EXPECT_EQ(err.code, "BAD");
  EXPECT_EQ(err.message, "went wrong");
  EXPECT_EQ(err.details, Value(5));

  EXPECT_EQ(call(app, "other").kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(ChannelTest, InvokeTurnsAnswersIntoValuesAndTypedFailures) {
  host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "twice") return result.success(call.arguments.as<std::int64_t>() * 2);
    if (call.method == "fail") return result.error("CODE", std::nullopt, "details");
    result.notImplemented();
  });
  EXPECT_EQ(await(app.invoke("twice", 21)), Value(42));

  auto failed = app.invoke("fail");
  try {
    await(failed);
    FAIL() << "expected a PlatformException";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "CODE");
    EXPECT_FALSE(e.message().has_value());
    EXPECT_EQ(e.details(), Value("details"));
  }
  EXPECT_THROW(await(app.invoke("nothing")), MissingPluginException);
  MethodChannel unhandled{pair.second, "nobody/listens"};
  EXPECT_THROW(await(unhandled.invoke("x")), MissingPluginException);
}

TEST_F(ChannelTest, DeliveryNeverRunsInsideTheSend) {
  std::vector<std::string> seen;
  host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    seen.push_back("handled " + call.method);
    result.success();
  });
  bool answered = false;
  app.invokeMethod("a", {}, [&](MethodResponse) { answered = true; });
  app.invokeMethodNoReply("b");
  seen.push_back("sent");
  EXPECT_FALSE(answered);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"sent", "handled a", "handled b"}));
  EXPECT_TRUE(answered);
}

TEST_F(ChannelTest, BothDirectionsAreIndependentChannels) {
  app.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success("from app"); });
  host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success("from host"); });
  EXPECT_EQ(await(host.invoke("m")), Value("from app"));
  EXPECT_EQ(await(app.invoke("m")), Value("from host"));
}

TEST_F(ChannelTest, HandlersThatThrowOrDropTheResultStillAnswer) {
  host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "throw") throw std::runtime_error("boom");
    if (call.method == "twice") {
      result.success(1);
      result.success(2);
      result.error("late");
    }
    // "drop": the result goes out of scope unanswered.
  });
  auto thrown = call(app, "throw");
  EXPECT_EQ(thrown.code, "UNCAUGHT_EXCEPTION");
  EXPECT_EQ(thrown.message, "boom");
  EXPECT_EQ(call(app, "drop").code, "NO_REPLY");
  auto twice = call(app, "twice");
  EXPECT_EQ(twice.kind, MethodResponse::Kind::Success);
  EXPECT_EQ(twice.result, Value(1));
}

TEST_F(ChannelTest, AnAnswerFromAnotherThreadReachesTheCallerOnItsLoop) {
  std::thread worker;
  host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
    worker = std::thread([result]() mutable { result.success("done off the loop"); });
  });
  auto answer = app.invoke("work");
  loop.runUntil([&] { return answer.isCompleted(); });
  worker.join();
  EXPECT_EQ(answer.result(), Value("done off the loop"));
}

TEST_F(ChannelTest, RemovedHandlersGoneEndsAndDisconnectAnswerAsMissing) {
  host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
  EXPECT_EQ(call(app, "m").kind, MethodResponse::Kind::Success);
  host.setMethodCallHandler({});
  EXPECT_EQ(call(app, "m").kind, MethodResponse::Kind::NotImplemented);

  host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
  pair.first->disconnect();
  EXPECT_EQ(call(app, "m").kind, MethodResponse::Kind::NotImplemented);

  auto other = connectMessengers(loopDispatcher(loop.ref()));
  MethodChannel gone{other.first, "c"};
  MethodChannel caller{other.second, "c"};
  gone.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
  other.first.reset();
  gone = MethodChannel{pair.first, "unused"};
  EXPECT_EQ(call(caller, "m").kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(ChannelTest, CorruptMessagesAreAnsweredWithAnError) {
  host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
  std::optional<std::optional<Bytes>> reply;
  pair.second->send("test/channel", Bytes{42}, [&](std::optional<Bytes> r) { reply = std::move(r); });
  loop.runUntil([&] { return reply.has_value(); });
  ASSERT_TRUE(reply->has_value());
  auto decoded = StandardMethodCodec::decodeResponse(**reply);
  EXPECT_EQ(decoded.kind, MethodResponse::Kind::Error);
  EXPECT_EQ(decoded.code, "INVALID_MESSAGE");
}

}  // namespace
}  // namespace veltra::platform::messaging
