// Request round trips through the window's two HTTP clients against a local server, with the traffic log
// writing its records, with the log present but filtered out by the level, and (for scale) with no interceptors.
// The authenticated list also beside bare libcurl on one kept handle sending the same headers, its body decoded
// as the client decodes it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/test_server.h"
#include "veltra/platform/logging/logging.h"

using namespace veltra;
namespace http = veltra::platform::http;
using platform::logging::Level;
using platform::logging::LogHub;

namespace {

enum LogMode { written = 0, filtered = 1, none = 2 };

// A body like the backend's lists: a few hundred records, with secrets for the log to mask.
std::string listBody() {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 200; ++i) {
    list.push_back({{"id", std::to_string(1000000 + i)}, {"name", "record " + std::to_string(i)}, {"signature", "s"}});
  }
  return list.dump();
}

struct Bench {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  http::testing::TestServer server{loop};
  std::shared_ptr<core::HttpClients> clients;
  platform::logging::ListenerId sink = 0;
  Level previous = LogHub::instance().level();

  explicit Bench(LogMode mode) {
    server.server().Get("/r/v1/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status":"RUNNING"})", "application/json");
    });
    static const std::string list = listBody();
    server.server().Get("/r/v1/list", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(list, "application/json");
    });
    server.start();
    core::HttpClientSources sources;
    sources.baseApiUrl = [this] { return server.base(); };
    sources.appVersion = [] { return std::string("1.4.0"); };
    sources.sessionHeaders = [] {
      return core::SessionHeaders{{"Authorization", "Bearer t"}, {"X-Device-Id", "d"}};
    };
    clients = std::make_shared<core::HttpClients>(sources);
    // Records go to a listener that drops them: the cost measured is building and publishing them.
    sink = LogHub::instance().addListener([](const platform::logging::LogRecord& r) { benchmark::DoNotOptimize(r.message.size()); });
    LogHub::instance().setLevel(mode == written ? Level::INFO : Level::SEVERE);
  }
  ~Bench() {
    LogHub::instance().removeListener(sink);
    LogHub::instance().setLevel(previous);
  }

  std::shared_ptr<http::HttpClient> client(bool authenticated, LogMode mode) {
    if (mode == none) {
      http::ClientOptions options;
      if (authenticated) options.baseUrl = server.base();
      return http::HttpClient::create(options);
    }
    return authenticated ? clients->authenticatedClient() : clients->unauthenticatedClient();
  }

  void roundTrip(benchmark::State& state, const std::shared_ptr<http::HttpClient>& c, const std::string& url) {
    for (auto _ : state) {
      auto f = c->get(url);
      loop.runUntil([&] { return f.isCompleted(); });
      benchmark::DoNotOptimize(f.result().statusCode);
    }
  }
};

void BM_UnauthenticatedStatus(benchmark::State& state) {
  auto mode = static_cast<LogMode>(state.range(0));
  Bench b(mode);
  auto c = b.client(false, mode);
  b.roundTrip(state, c, b.server.url("/r/v1/status"));
}

void BM_AuthenticatedStatus(benchmark::State& state) {
  auto mode = static_cast<LogMode>(state.range(0));
  Bench b(mode);
  b.roundTrip(state, b.client(true, mode), "/r/v1/status");
}

void BM_AuthenticatedList(benchmark::State& state) {
  auto mode = static_cast<LogMode>(state.range(0));
  Bench b(mode);
  b.roundTrip(state, b.client(true, mode), "/r/v1/list");
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_AuthenticatedListBesideCurl(benchmark::State& state) {
  auto mode = static_cast<LogMode>(state.range(0));
  Bench b(mode);
  auto c = b.client(true, mode);
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const char* h : {"Authorization: Bearer t", "X-Device-Id: d", "Accept: application/json"}) {
    headers = curl_slist_append(headers, h);
  }
  const std::string url = b.server.url("/r/v1/list");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  std::size_t engineRecords = 0, bareRecords = 0;
  bool failed = false;
  auto ours = [&] {
    auto f = c->get("/r/v1/list");
    b.loop.runUntil([&] { return f.isCompleted(); });
    engineRecords = f.result().data.size();
  };
  auto bare = [&] {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK) failed = true;
    bareRecords = nlohmann::json::parse(body).size();
  };
  // Both connections made before anything is timed.
  ours();
  bare();
  using Clock = std::chrono::steady_clock;
  double engineSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    bare();
    auto t2 = Clock::now();
    const double d = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += d;
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(d);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (failed) state.SkipWithError("curl failed");
  if (engineRecords != 200 || bareRecords != 200) state.SkipWithError("not every record arrived");
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_us"] = benchmark::Counter(bareSeconds / n * 1e6);
  state.counters["ratio"] = benchmark::Counter(engineSeconds > 0 ? bareSeconds / engineSeconds : 0);
}

BENCHMARK(BM_UnauthenticatedStatus)->ArgName("log")->Arg(written)->Arg(filtered)->Arg(none)->UseRealTime();
BENCHMARK(BM_AuthenticatedStatus)->ArgName("log")->Arg(written)->Arg(filtered)->Arg(none)->UseRealTime();
BENCHMARK(BM_AuthenticatedList)->ArgName("log")->Arg(written)->Arg(filtered)->Arg(none)->UseRealTime();
BENCHMARK(BM_AuthenticatedListBesideCurl)->ArgName("log")->Arg(written)->Arg(filtered)->Arg(none)->UseManualTime()
    ->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
