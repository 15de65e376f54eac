// The transfer engine's libcurl is loaded by its worker: a transfer asked for while it loads is served once it is,
// and an engine whose library cannot be had ends every transfer with an error that names the library.

#include <gtest/gtest.h>

#include <future>

#include "engine.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::platform::http::detail {
namespace {

class Ending final : public TransferSink {
 public:
  void onHeaders(int status, std::string, Headers) override { status_ = status; }
  void onChunk(Bytes) override {}
  void onDone(TransferResult result) override { done_.set_value(std::move(result)); }

  // The result, or an "aborted" one when none came within a few seconds.
  TransferResult wait() {
    auto ending = done_.get_future();
    if (ending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return TransferResult{TransferError::aborted, "no end came", {}};
    }
    return ending.get();
  }
  int status() const { return status_; }

 private:
  std::promise<TransferResult> done_;
  int status_ = 0;
};

TransferOrder get(std::string url) {
  TransferOrder order;
  order.method = "GET";
  order.url = std::move(url);
  return order;
}

TEST(EngineLibrary, ATransferAskedForWhileTheLibraryLoadsIsServed) {
  async::Loop loop;
  testing::TestServer server{loop};
  server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  server.start();
  Engine engine;
  auto sink = std::make_shared<Ending>();
  engine.start(get(server.url("/ping")), sink);
  TransferResult result = sink->wait();
  EXPECT_EQ(result.error, TransferError::none) << result.message;
  EXPECT_EQ(sink->status(), 200);
  EXPECT_EQ(result.body, "pong");
}

TEST(EngineLibrary, WithoutAUsableLibraryEveryTransferEndsSayingWhy) {
  struct Case {
    const char* file;
    const char* why;
  };
  // A file that is not there, and a library that is not libcurl.
  for (const Case& c : {Case{"libcurl-absent.so.4", "could not be loaded"}, Case{"libz.so.1", "lacks curl_global_init"}}) {
    SCOPED_TRACE(c.file);
    Engine engine(c.file);
    // The first is most likely asked for while the worker still tries, the second once it has given up.
    for (int i = 0; i < 2; ++i) {
      auto sink = std::make_shared<Ending>();
      engine.start(get("http://127.0.0.1:9/"), sink);
      TransferResult result = sink->wait();
      EXPECT_EQ(result.error, TransferError::other);
      EXPECT_NE(result.message.find(c.file), std::string::npos) << result.message;
      EXPECT_NE(result.message.find(c.why), std::string::npos) << result.message;
    }
  }
}

}  // namespace
}  // namespace veltra::platform::http::detail
