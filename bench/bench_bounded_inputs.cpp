// Inputs from outside read under their bounds, each beside a bare counterpart measured in the same run:
// - the event-stream client (line and event caps, UTF-8 decoding, pausing the transfer while the reader lags)
//   beside the same bytes streamed through the HTTP client with nothing parsed;
// - its parser alone beside a plain split of the same bytes into lines;
// - the snapshot download (size cap, free-space check, a file only its owner reads) beside libcurl writing the same
//   answer to a file;
// - a filter read from text through the depth-checked reader beside the JSON library's own parse of the text, and a
//   text nested 100,000 deep refused beside the library's validating scan of it;
// - a stored table configuration of one row of 1,000,000 columns (or 1,000 x 1,000) refused by its column's reader
//   beside the decoding of the same JSONB bytes into a tree, which is what reading it took before the bound;
// - an object of 1,000,000 members (a table's column widths keyed by column), as a peer's change brings it and as
//   its JSONB is stored, read into an ordered tree beside the JSON library's parse of the same text into its
//   unordered tree (its ordered tree takes n^2 steps to build).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "database_bench_support.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/models/documents/element_metadata.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/snapshot.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/sse_client.h"
#include "veltra/platform/http/test_server.h"

namespace {

namespace async = veltra::platform::async;
namespace http = veltra::platform::http;
namespace persistence = veltra::persistence;
namespace fs = std::filesystem;
using veltra::bench::SideBySide;

constexpr std::size_t kEvents = 20000;
constexpr std::size_t kSnapshotBytes = std::size_t{64} << 20;

// 20,000 events of 1 KB each, as a busy sync stream sends them.
const std::string& eventBytes() {
  static const std::string bytes = [] {
    const std::string kilobyte(1000, 'k');
    std::string out;
    for (std::size_t i = 0; i < kEvents; ++i) out += "id: " + std::to_string(i) + "\ndata: " + kilobyte + "\n\n";
    return out;
  }();
  return bytes;
}

const std::string& snapshotBytes() {
  static const std::string bytes = [] {
    std::string out(kSnapshotBytes, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 2654435761u) >> 24);
    return out;
  }();
  return bytes;
}

struct Server {
  async::Loop loop;
  async::Loop::Scope scope{loop};
  http::testing::TestServer server{loop};
  std::shared_ptr<http::HttpClient> client;

  Server() {
    server.server().Get("/events", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(eventBytes(), "text/event-stream");
    });
    server.server().Get("/snapshot", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(snapshotBytes(), "application/vnd.sqlite3");
    });
    server.start();
    http::ClientOptions options;
    options.baseUrl = server.base();
    client = http::HttpClient::create(options);
  }
};

void BM_EventStream(benchmark::State& state) {
  Server s;
  SideBySide timing;
  std::size_t events = 0;
  std::size_t bytes = 0;
  std::string failure;
  for (auto _ : state) {
    timing.engine(state, [&] {
      events = 0;
      bool done = false;
      auto sse = http::SseClient::create();
      async::StreamSubscription subscription;
      http::SseClient::Handlers handlers;
      handlers.onSuccess = [&](async::Stream<http::ServerSentEvent> stream) {
        subscription = stream.listen(
            [&](http::ServerSentEvent e) {
              ++events;
              benchmark::DoNotOptimize(e.data.data());
            },
            {}, [&] { done = true; });
      };
      handlers.onError = [&](std::string message) {
        failure = std::move(message);
        done = true;
      };
      auto connecting = sse->connect("/events", http::clientAdapter(s.client), handlers);
      s.loop.runUntil([&] { return done; }, std::chrono::seconds(120));
      connecting.ignore();
    });
    timing.bare([&] {
      bytes = 0;
      bool done = false;
      std::function<void(http::RequestOptions&)> configure = [](http::RequestOptions& o) {
        o.responseType = http::ResponseType::stream;
      };
      auto request = s.client->get("/events", configure);
      s.loop.runUntil([&] { return request.isCompleted(); }, std::chrono::seconds(120));
      auto reply = request.result();
      async::StreamHandlers<http::Bytes> handlers;
      handlers.onData = [&](http::Bytes chunk) { bytes += chunk.size(); };
      handlers.onDone = [&] { done = true; };
      handlers.onError = [&](std::exception_ptr) { done = true; };
      auto subscription = reply.stream->listen(std::move(handlers));
      s.loop.runUntil([&] { return done; }, std::chrono::seconds(120));
    });
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  if (events != kEvents || bytes != eventBytes().size()) state.SkipWithError("not everything arrived");
  timing.report(state, static_cast<double>(events), "events/s");
}
BENCHMARK(BM_EventStream)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_EventStreamParser(benchmark::State& state) {
  const std::string_view all = eventBytes();
  constexpr std::size_t kChunk = 16 * 1024;
  SideBySide timing;
  std::size_t events = 0;
  std::size_t blankLines = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      events = 0;
      http::ServerSentEventParser parser;
      for (std::size_t at = 0; at < all.size(); at += kChunk) {
        parser.feed(all.substr(at, kChunk), [&](const http::ServerSentEvent& e) {
          ++events;
          benchmark::DoNotOptimize(e.data.data());
        });
      }
    });
    // Lines cut at LF and copied out, chunk by chunk: what any reader of the format does at the least.
    timing.bare([&] {
      blankLines = 0;
      std::string partial;
      for (std::size_t at = 0; at < all.size(); at += kChunk) {
        std::string_view chunk = all.substr(at, kChunk);
        while (!chunk.empty()) {
          const void* found = std::memchr(chunk.data(), '\n', chunk.size());
          if (!found) {
            partial.append(chunk);
            break;
          }
          std::size_t n = static_cast<const char*>(found) - chunk.data();
          partial.append(chunk.substr(0, n));
          if (partial.empty()) ++blankLines;
          benchmark::DoNotOptimize(partial.data());
          partial.clear();
          chunk.remove_prefix(n + 1);
        }
      }
    });
  }
  if (events != kEvents || blankLines != kEvents) state.SkipWithError("the counts differ");
  timing.report(state, static_cast<double>(all.size()), "bytes/s");
}
BENCHMARK(BM_EventStreamParser)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void BM_SnapshotDownload(benchmark::State& state) {
  Server s;
  const fs::path dir = fs::temp_directory_path() / ("veltra-bench-download-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  persistence::BackendHttpRequests requests([] { return std::shared_ptr<http::HttpClient>(); },
                                            http::HttpClient::create(http::ClientOptions{}));
  const std::string url = s.server.base() + "/snapshot";
  CURL* curl = curl_easy_init();
  SideBySide timing;
  std::uintmax_t engineBytes = 0;
  std::uintmax_t bareBytes = 0;
  std::string failure;
  for (auto _ : state) {
    const fs::path target = dir / "snapshot.sqlite";
    timing.engine(state, [&] {
      fs::remove(target);
      auto download = requests.getSnapshot(persistence::PresignUrlDto{url, {}}, target.string());
      s.loop.runUntil([&] { return download.isCompleted(); }, std::chrono::seconds(120));
      if (download.hasError()) {
        failure = "the download failed";
        download.ignore();
      }
    });
    engineBytes = fs::exists(target) ? fs::file_size(target) : 0;
    const fs::path plain = dir / "plain.sqlite";
    timing.bare([&] {
      FILE* file = std::fopen(plain.c_str(), "wb");
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
      if (curl_easy_perform(curl) != CURLE_OK) failure = "curl failed";
      std::fclose(file);
    });
    bareBytes = fs::file_size(plain);
  }
  curl_easy_cleanup(curl);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  if (engineBytes != kSnapshotBytes || bareBytes != kSnapshotBytes) state.SkipWithError("a file is short");
  timing.report(state, static_cast<double>(kSnapshotBytes), "bytes/s");
}
BENCHMARK(BM_SnapshotDownload)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

std::string condition(int i) {
  return R"({"type":"conditional","isSystem":false,"columnId":")" + std::to_string(1000 + i) +
         R"(","operator":"equals","value":{"kind":"LITERAL","type":"number","value":)" + std::to_string(i) + "}}";
}

// Argument 0: one "and" over 20,000 conditions (2 MB). Argument 1: 150 "and"s inside one another (300 levels of
// JSON, 150 of filter) around one condition, repeated 100 times in a list under one "or".
std::string filterText(int shape) {
  if (shape == 0) {
    std::string out = R"({"type":"and","isSystem":false,"expressions":[)";
    for (int i = 0; i < 20000; ++i) out += (i ? "," : "") + condition(i);
    return out + "]}";
  }
  std::string deep = condition(0);
  for (int i = 0; i < 150; ++i) deep = R"({"type":"and","isSystem":false,"expressions":[)" + deep + "]}";
  std::string out = R"({"type":"or","isSystem":false,"expressions":[)";
  for (int i = 0; i < 100; ++i) out += (i ? "," : "") + deep;
  return out + "]}";
}

void BM_FilterFromText(benchmark::State& state) {
  const std::string text = filterText(static_cast<int>(state.range(0)));
  SideBySide timing;
  std::size_t read = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto filter = persistence::data_sources::FilterExpression::fromJson(persistence::parseJsonText(text));
      read = filter ? 1 : 0;
      benchmark::DoNotOptimize(filter);
    });
    timing.bare([&] {
      auto json = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(json);
    });
  }
  if (read != 1) state.SkipWithError("no filter read");
  timing.report(state, static_cast<double>(text.size()), "bytes/s");
  state.SetLabel(state.range(0) == 0 ? "wide" : "deep");
}
BENCHMARK(BM_FilterFromText)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RefuseDeepText(benchmark::State& state) {
  const std::string text = std::string(100000, '[') + std::string(100000, ']');
  SideBySide timing;
  bool refused = false;
  bool accepted = false;
  for (auto _ : state) {
    timing.engine(state, [&] {
      try {
        benchmark::DoNotOptimize(persistence::parseJsonText(text));
        refused = false;
      } catch (const std::exception&) {
        refused = true;
      }
    });
    timing.bare([&] { accepted = nlohmann::json::accept(text); });
  }
  if (!refused || !accepted) state.SkipWithError("not refused, or not valid JSON");
  timing.report(state, static_cast<double>(text.size()), "bytes/s");
}
BENCHMARK(BM_RefuseDeepText)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// Argument 0: one row of 1,000,000 columns. Argument 1: 1,000 rows of 1,000 columns.
void BM_RefuseStoredWideTable(benchmark::State& state) {
  const bool square = state.range(0) == 1;
  const std::size_t rows = square ? 1000 : 1, columns = square ? 1000 : 1000000;
  persistence::Json matrix = persistence::Json::array();
  for (std::size_t r = 0; r < rows; ++r) {
    persistence::Json row = persistence::Json::array();
    for (std::size_t c = 0; c < columns; ++c) row.push_back("7340032000000" + std::to_string(c % 1000));
    matrix.push_back(std::move(row));
  }
  const auto bytes = persistence::encodeJsonb(
      persistence::DigestedJsonb::wrapWithDigest(persistence::Json{{"matrixIds", std::move(matrix)}}));
  const veltra::platform::sql::SqlValue stored(bytes);
  SideBySide timing;
  bool refused = false;
  for (auto _ : state) {
    timing.engine(state, [&] {
      try {
        benchmark::DoNotOptimize(persistence::modelFromStoredJson<persistence::ElementMetadata>(stored));
        refused = false;
      } catch (const persistence::JsonRangeError&) {
        refused = true;
      }
    });
    timing.bare([&] { benchmark::DoNotOptimize(persistence::decodeJsonb(bytes)); });
  }
  if (!refused) state.SkipWithError("the table past the bounds was read");
  timing.report(state, static_cast<double>(bytes.size()), "bytes/s");
  state.SetLabel(square ? "1,000 x 1,000" : "1 x 1,000,000");
}
BENCHMARK(BM_RefuseStoredWideTable)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Argument 0: the received change's text. Argument 1: the stored JSONB bytes.
void BM_ReadWideObject(benchmark::State& state) {
  constexpr std::size_t kMembers = 1000000;
  std::string text = "{";
  for (std::size_t i = 0; i < kMembers; ++i) text += (i ? ",\"" : "\"") + std::to_string(7340032000000 + i) + "\":40.5";
  text += "}";
  const bool stored = state.range(0) == 1;
  const auto bytes = persistence::encodeJsonb(persistence::parseExactJson(text));
  SideBySide timing;
  std::size_t members = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto read = stored ? persistence::decodeJsonb(bytes) : persistence::parseExactJson(text);
      members = read.size();
      benchmark::DoNotOptimize(read);
    });
    timing.bare([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
  }
  if (members != kMembers) state.SkipWithError("the object was not read whole");
  timing.report(state, static_cast<double>(text.size()), "bytes/s");
  state.SetLabel(stored ? "stored JSONB" : "received text");
}
BENCHMARK(BM_ReadWideObject)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
