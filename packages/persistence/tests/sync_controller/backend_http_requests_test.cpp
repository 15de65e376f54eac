#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <veltra/persistence/tables/persistence__change_logs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::persistence {
namespace {

namespace http = platform::http;
using http::testing::gzipped;
using namespace std::chrono_literals;

// 2^60 + 1: loses digits as a double.
constexpr std::int64_t kBig = (1LL << 60) + 1;

ChangeLog logOf(std::int64_t id, std::optional<std::int64_t> transaction, Json changes, std::string table = "tags__tags") {
  Json key = Json::object();
  key["id"] = kBig;
  return ChangeLog{id,
                   core::DateTime(std::chrono::microseconds(1'709'647'629'120'000)),
                   core::UpdateKind::update,
                   std::move(table),
                   transaction ? std::optional<Tsid>(Tsid(*transaction)) : std::nullopt,
                   std::move(key),
                   std::move(changes),
                   std::string("abc"),
                   19,
                   std::nullopt};
}

Json change(Json oldValue, Json newValue) {
  Json c = Json::object();
  c["oldValue"] = std::move(oldValue);
  c["newValue"] = std::move(newValue);
  return c;
}

Json changes(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json c = Json::object();
  for (const auto& [k, v] : entries) c[k] = v;
  return c;
}

// The backend's side: each route answers what the test sets, and every body is kept.
struct BackendHttpRequestsTest : platform::async::testing::LoopFixture {
  struct Answer {
    int status = 200;
    std::string body;
    std::string errorHeader;
  };

  BackendHttpRequestsTest() {
    auto answerWith = [this](const std::string& route) {
      return [this, route](const httplib::Request& req, httplib::Response& res) {
        Answer a;
        {
          std::lock_guard lock(mutex);
          bodies[route].push_back(req.body);
          a = answers[route];
        }
        if (a.status == 0) {  // held until the test opens the gate
          server.waitAtGate();
          a.status = 200;
        }
        res.status = a.status;
        if (!a.errorHeader.empty()) res.set_header("X-Error-Response", a.errorHeader);
        res.set_content(a.body, "application/json");
      };
    };
    auto& s = server.server();
    s.Post("/r/v1/database/transactions/online", answerWith("online"));
    s.Post("/r/v1/database/transactions/offline", answerWith("offline"));
    s.Get("/r/v1/database/events", answerWith("events"));
    s.Get("/r/v1/database/snapshots", answerWith("snapshots"));
    s.Post("/r/v1/database/identifier", answerWith("identifier"));
    s.Get("/storage/snap", [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard lock(mutex);
        a = answers["storage"];
      }
      res.status = a.status;
      if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzipped(a.body), "application/octet-stream");
      } else {
        res.set_content(a.body, "application/octet-stream");
      }
    });
    // Bytes of their own for each download: "n" of them, each the letter 'a' + n.
    s.Get("/storage/own", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.get_param_value("n"));
      res.set_content(std::string(static_cast<std::size_t>(200'000 + n), static_cast<char>('a' + n)),
                      "application/octet-stream");
    });
    s.Get("/storage/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;  // cuts the transfer after the first chunk
        sink.write("partial", 7);
        return true;
      });
    });
    // One request per connection, so that stopping the server does not wait for idle connections.
    s.set_keep_alive_max_count(1);
    server.start();

    http::ClientOptions options;
    options.baseUrl = server.base();
    options.validateStatus = core::authenticatedStatusCheck;
    authenticated = http::HttpClient::create(options);

    core::HttpClientSources sources;
    sources.baseApiUrl = [this] { return server.base(); };
    sources.appVersion = [] { return std::string("1.0.0"); };
    sources.sessionHeaders = [] {
      return core::SessionHeaders{{"Authorization", "Bearer secret"}, {"X-Device-Id", "device-1"}};
    };
    clients = std::make_shared<core::HttpClients>(sources);
    auto client = authenticated;
    requests = std::make_shared<BackendHttpRequests>([client] { return client; }, clients->unauthenticatedClient());
    folder = std::filesystem::temp_directory_path() /
             ("veltra-requests-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
  }
  ~BackendHttpRequestsTest() override {
    server.stop();
    std::filesystem::remove_all(folder);
  }

  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mutex);
    answers[route] = std::move(a);
  }
  std::vector<std::string> bodiesOf(const std::string& route) {
    std::lock_guard lock(mutex);
    return bodies[route];
  }

  template <class T>
  std::exception_ptr failureOf(const platform::async::Future<T>& f) {
    f.ignore();  // the failure is looked at here
    loop.runUntil([&] { return f.isCompleted(); }, 10s);
    EXPECT_TRUE(f.hasError());
    return f.errorPtr();
  }

  template <class E, class T>
  E expectFailure(const platform::async::Future<T>& f) {
    auto error = failureOf(f);
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed with another error: " << e.what();
    }
    throw std::runtime_error("no failure of the expected kind");
  }

  http::testing::TestServer server{loop};
  std::shared_ptr<http::HttpClient> authenticated;
  std::shared_ptr<core::HttpClients> clients;
  std::shared_ptr<BackendHttpRequests> requests;
  std::filesystem::path folder;
  std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, std::vector<std::string>> bodies;
};

TEST_F(BackendHttpRequestsTest, OnlineTransactionBodyIsOrderedWithExactIntegers) {
  std::vector<ChangeLog> logs = {
      logOf(1, kBig, changes({{"name", change("a", "b")}, {"transient", change(1, 2)}, {"n", change(kBig, nullptr)}})),
      logOf(2, kBig, changes({{"count", change(5, 5)}})),
  };
  await(requests->sendOnlineChanges(logs));
  auto sent = bodiesOf("online");
  ASSERT_EQ(sent.size(), 1u);
  const std::string big = std::to_string(kBig);
  // The transaction id as text, the key and the change as bare integers; the unchanged and transient
  // columns and the log left without changes are gone.
  EXPECT_EQ(sent[0], R"({"id":")" + big + R"(","operations":[{"id":"1","creationDate":"2024-03-05T14:07:09.120Z",)"
                     R"("kind":"UPDATE","table":"tags__tags","transactionId":)" + big +
                         R"(,"primaryKey":{"id":)" + big + R"(},"changes":{"name":{"oldValue":"a","newValue":"b"},)"
                         R"("n":{"oldValue":)" + big +
                         R"(,"newValue":null}},"versionHash":"abc","schemaVersion":19,"squashedAt":null}]})");
}

TEST_F(BackendHttpRequestsTest, OnlineTransactionsSendNothingOrRefuseBeforeAnyRequest) {
  // Only redundant or transient changes: nothing to send, and the call succeeds.
  await(requests->sendOnlineChanges({logOf(1, 9, changes({{"count", change(5, 5)}, {"transient", change(1, 2)}}))}));
  await(requests->sendOnlineChanges({}));
  auto error = expectFailure<ChangeLogsArgumentError>(requests->sendOnlineChanges(
      {logOf(1, 9, changes({{"a", change(1, 2)}})), logOf(2, 10, changes({{"a", change(1, 2)}}))}));
  EXPECT_EQ(std::string(error.what()), "Expecting only one transaction.");
  EXPECT_EQ(error.name(), "changeLogs");
  EXPECT_NE(error.invalidValue().find("transactionId: 10"), std::string::npos);
  EXPECT_EQ(server.count(), 0u);
}

TEST_F(BackendHttpRequestsTest, OnlineRepliesMapToAcceptanceAlreadyAcceptedOrStatusErrors) {
  auto logs = std::vector<ChangeLog>{logOf(1, 9, changes({{"a", change(1, 2)}}))};
  struct Case {
    int status;
    std::string header;
    bool alreadyAccepted;
  };
  const std::vector<Case> cases = {
      {400, R"([{"code":"20180","data":{}}])", true},  // a reply the client hands back
      {409, R"([{"code":20180}])", true},              // a failed request that carries the reply
      {409, R"([{"code":10},{"code":"x"},5,{"code":20180}])", true},
      {409, R"({"code":20180})", false},  // one object, not a list: no codes
      {400, "not json", false},
      {204, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.header);
    answer("online", {c.status, "", c.header});
    auto f = requests->sendOnlineChanges(logs);
    auto error = failureOf(f);
    try {
      std::rethrow_exception(error);
    } catch (const TransactionAlreadyAcceptedException&) {
      EXPECT_TRUE(c.alreadyAccepted);
    } catch (const UnexpectedStatusCodeException& e) {
      EXPECT_FALSE(c.alreadyAccepted);
      EXPECT_EQ(e.status(), c.status);
      std::string expected = "Unexpected status code " + std::to_string(c.status);
      if (!c.header.empty()) expected += ": " + c.header;
      EXPECT_EQ(std::string(e.what()), expected);
      EXPECT_EQ(e.source().rfind("status code:" + std::to_string(c.status) + "\nheaders: {", 0), 0u);
    } catch (const http::HttpException& e) {
      // Failures above 400 without 20180 are passed on as the client reported them.
      EXPECT_FALSE(c.alreadyAccepted);
      ASSERT_TRUE(e.response());
      EXPECT_EQ(e.response()->statusCode, c.status);
    }
  }
  answer("online", {200, "", ""});
  await(requests->sendOnlineChanges(logs));

  // The caller's token aborts the request in flight.
  answer("online", {0, "", ""});
  http::CancelToken token;
  auto pending = requests->sendOnlineChanges(logs, token);
  loop.runUntil([&] { return server.waitingAtGate() > 0; }, 10s);
  token.cancel();
  auto cancelled = expectFailure<http::HttpException>(pending);
  EXPECT_EQ(cancelled.kind(), http::HttpErrorKind::cancel);
  server.open();
}

TEST_F(BackendHttpRequestsTest, ErrorCodesAreReadFromTheFirstHeaderValue) {
  struct Case {
    std::vector<std::string> values;
    std::vector<std::int64_t> codes;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{R"([{"code":"20180"},{"code":20150},{"data":{}},{"code":"1x"},"20180",{"code":-3}])"}, {20180, 20150, -3}},
      {{R"({"code":"20180"})"}, {}},
      {{"[oops"}, {}},
      {{"[]", R"([{"code":1}])"}, {}},
  };
  for (const auto& c : cases) {
    http::Response reply;
    reply.statusCode = 409;
    for (const auto& v : c.values) reply.headers.add("x-error-response", v);
    EXPECT_EQ(errorResponseCodes(reply), c.codes);
  }
}

TEST_F(BackendHttpRequestsTest, OfflinePageGroupsByTransactionAndDropsEmptyOnes) {
  platform::logging::LogHub hub;
  std::vector<std::string> warnings;
  hub.addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "BackendHttpRequests") warnings.push_back(r.message);
  });
  auto client = authenticated;
  BackendHttpRequests own([client] { return client; }, nullptr, {}, hub);
  std::vector<ChangeLog> logs = {
      logOf(1, 10, changes({{"name", change("secret-a", "secret-b")}})),
      logOf(2, 11, changes({{"name", change("same", "same")}})),
      logOf(3, 10, changes({{"age", change(1, 2)}})),
  };
  auto sent = await(own.sendOfflineChanges(logs, 2, 3));
  EXPECT_EQ(sent, std::vector<Tsid>{Tsid(10)});
  auto bodies = bodiesOf("offline");
  ASSERT_EQ(bodies.size(), 1u);
  auto body = parseExactJson(bodies[0]);
  EXPECT_EQ(body["currentPart"], 2);
  EXPECT_EQ(body["totalParts"], 3);
  ASSERT_EQ(body["transactionOperations"].size(), 1u);
  EXPECT_EQ(body["transactionOperations"][0]["id"], "10");
  ASSERT_EQ(body["transactionOperations"][0]["operations"].size(), 2u);
  EXPECT_EQ(body["transactionOperations"][0]["operations"][1]["id"], "3");
  // The dropped operation is named by its ids and table, never by its values.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Dropping operation of transaction 11: nothing left to send after cleanup.", 0), 0u);
  EXPECT_NE(warnings[0].find("tags__tags"), std::string::npos);
  EXPECT_EQ(warnings[0].find("same"), std::string::npos);

  // Nothing left at all: no request.
  EXPECT_TRUE(await(own.sendOfflineChanges({logs[1]}, 1, 1)).empty());
  EXPECT_EQ(bodiesOf("offline").size(), 1u);
  answer("offline", {400, "", R"([{"code":20400}])"});
  auto error = expectFailure<UnexpectedStatusCodeException>(own.sendOfflineChanges(logs, 1, 1));
  EXPECT_EQ(std::string(error.what()), R"(Unexpected status code 400: [{"code":20400}])");
}

TEST_F(BackendHttpRequestsTest, MissingEventsAskForTheWholeRangeAndReadEachEvent) {
  const std::string big = std::to_string(kBig);
  answer("events", {200,
                    R"([{"header":{},"userEventId":4,"eventType":"GENERAL_ERROR"},)"
                    R"({"header":{},"userEventId":5,"eventType":"DATABASE_CHANGES","payload":[{"header":)"
                    R"({"generationSource":"USER"},"payload":{"table":"t","action":"DELETE","primaryKey":{"id":)" +
                        big + R"(},"fields":{}}}]}])",
                    ""});
  auto events = await(requests->getMissingEvents(4, 5));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->userEventId(), 4);
  const auto* changes = events[1]->as<DatabaseUserTransactionChangesEvent>();
  ASSERT_NE(changes, nullptr);
  EXPECT_EQ(changes->payload()[0].payload["primaryKey"]["id"].dump(), big);
  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].params.find("startId")->second, "4");
  EXPECT_EQ(recorded[0].params.find("endId")->second, "5");

  // Every success reply with a list is applied; a redirect or a refusal handed back as a reply fails even with a
  // list body, and a success without a list fails when read.
  struct ListReply {
    int status;
    std::string body;
    bool applied;
  };
  const std::string oneEvent = R"([{"header":{},"userEventId":9,"eventType":"GENERAL_ERROR"}])";
  const std::vector<ListReply> listReplies = {
      {203, oneEvent, true},
      {206, oneEvent, true},
      {204, "", false},
      {300, oneEvent, false},
      {400, oneEvent, false},
  };
  for (const auto& c : listReplies) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    answer("events", {c.status, c.body, ""});
    auto f = requests->getMissingEvents(9, 9);
    if (c.applied) {
      auto got = await(f);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0]->userEventId(), 9);
    } else if (c.status >= 300) {
      EXPECT_EQ(expectFailure<UnexpectedStatusCodeException>(f).status(), c.status);
    } else {
      EXPECT_NE(failureOf(f), nullptr);
    }
  }

  // 20150 as a reply (400) means no events; a malformed list and other statuses fail.
  answer("events", {400, "{}", R"({"code":"20150","data":{}})"});
  EXPECT_TRUE(await(requests->getMissingEvents(6, 7)).empty());
  answer("events", {400, "{}", R"({"code":20150})"});
  expectFailure<UnexpectedStatusCodeException>(requests->getMissingEvents(6, 7));
  // An element that cannot be read keeps its place for the controller to set aside; a reply that is no list fails.
  answer("events", {200, R"([{"header":{},"userEventId":4}])", ""});
  auto unreadable = await(requests->getMissingEvents(4, 4));
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0]->userEventId(), 4);
  EXPECT_NE(unreadable[0]->as<UndecodableDatabaseUserEvent>(), nullptr);
  // One whose identifier cannot be read takes the one the asked range leaves for it.
  answer("events", {200, R"([{"header":{},"userEventId":"four"},{"header":{},"userEventId":5,"eventType":"GENERAL_ERROR"}])", ""});
  auto placed = await(requests->getMissingEvents(4, 5));
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0]->userEventId(), 4);
  EXPECT_NE(placed[0]->as<UndecodableDatabaseUserEvent>(), nullptr);
  EXPECT_EQ(placed[1]->userEventId(), 5);
  answer("events", {200, R"({"header":{},"userEventId":4})", ""});
  expectFailure<JsonTypeError>(requests->getMissingEvents(4, 4));
  answer("events", {404, "", ""});
  expectFailure<http::HttpException>(requests->getMissingEvents(4, 4));
}

TEST_F(BackendHttpRequestsTest, SnapshotIsStreamedIntoAnOwnerOnlyFileWithoutSessionHeaders) {
  answer("snapshots", {200,
                       R"({"isDownloadRequired":true,"presignedUrl":{"url":")" + server.url("/storage/snap") +
                           R"(","expiresAt":1700000000000}})",
                       ""});
  auto info = await(requests->getSnapshotDownloadData(42));
  ASSERT_TRUE(info.isDownloadRequired && info.presignedUrl);
  EXPECT_EQ(server.requests().back().params.find("lastUserEventId")->second, "42");

  std::string content(300'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  answer("storage", {200, content, ""});
  // A stale file at the path is replaced, not appended to or followed.
  std::filesystem::create_directories(folder);
  const auto file = (folder / "user" / "snapshot.sqlite").string();
  auto snapshot = await(requests->getSnapshot(*info.presignedUrl, file));
  EXPECT_EQ(snapshot.path, file);
  std::ifstream in(file, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, content);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder / "user").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto download = server.requests().back();
  EXPECT_EQ(download.path, "/storage/snap");
  EXPECT_FALSE(download.hasHeader("Authorization"));
  EXPECT_FALSE(download.hasHeader("X-Device-Id"));
  EXPECT_NE(download.header("Accept-Encoding").find("gzip"), std::string::npos);
}

// Downloads that name no path, made at once by processes of one user (their default place is the same): each
// gets a file of its own holding its own bytes, and one that fails removes only its own file.
TEST_F(BackendHttpRequestsTest, DownloadsAtOnceToTheDefaultPlaceEachGetAFileOfTheirOwn) {
  BackendHttpRequests::Options options;
  const auto place = folder / "user" / "snapshot.sqlite";
  options.defaultSnapshotPath = [place] { return place.string(); };
  auto client = authenticated;
  auto process = [&] {
    return std::make_shared<BackendHttpRequests>([client] { return client; }, clients->unauthenticatedClient(), options);
  };
  constexpr int kFine = 3;
  std::vector<std::shared_ptr<BackendHttpRequests>> processes;
  std::vector<platform::async::Future<Snapshot>> downloads;
  for (int n = 0; n <= kFine; ++n) {
    processes.push_back(process());
    const std::string url = n < kFine ? server.url("/storage/own?n=" + std::to_string(n)) : server.url("/storage/broken");
    downloads.push_back(processes.back()->getSnapshot(PresignUrlDto{url, core::DateTime{}}));
  }
  downloads.back().ignore();
  loop.runUntil([&] { return std::all_of(downloads.begin(), downloads.end(), [](const auto& d) { return d.isCompleted(); }); },
                20s);
  EXPECT_TRUE(downloads.back().hasError());
  std::set<std::string> paths;
  for (int n = 0; n < kFine; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(downloads[n].isCompleted() && !downloads[n].hasError());
    const std::filesystem::path file = downloads[n].result().path;
    paths.insert(file.string());
    EXPECT_EQ(file.parent_path(), place.parent_path());
    EXPECT_EQ(file.extension(), ".sqlite");
    EXPECT_EQ(file.stem().string().rfind("snapshot-", 0), 0u) << file;
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), static_cast<std::size_t>(200'000 + n));
    EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), static_cast<char>('a' + n))),
              written.size());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kFine));
  // Only the finished downloads' files are left: the failed one took its own away.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(place.parent_path())) ++files;
  EXPECT_EQ(files, static_cast<std::size_t>(kFine));
}

TEST_F(BackendHttpRequestsTest, AFailedSnapshotDownloadLeavesNoFile) {
  std::filesystem::create_directories(folder);
  const auto file = (folder / "snapshot.sqlite").string();
  struct Case {
    std::string path;
    int status;
  };
  for (const Case& c : {Case{"/storage/snap", 404}, Case{"/storage/snap", 204}, Case{"/storage/broken", 200}}) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.status));
    std::ofstream(file) << "stale plaintext";
    answer("storage", {c.status, "data", ""});
    PresignUrlDto url{server.url(c.path), core::DateTime{}};
    failureOf(requests->getSnapshot(url, file));
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// A small packed download can unpack to far more than the disk should give it: past its cap it is refused and
// nothing of it stays behind; within the cap it is taken whole.
TEST_F(BackendHttpRequestsTest, ASnapshotPastItsCapIsRefusedAndRemoved) {
  std::filesystem::create_directories(folder);
  const auto file = (folder / "snapshot.sqlite").string();
  BackendHttpRequests::Options options;
  options.maxSnapshotBytes = 1 << 20;
  auto client = authenticated;
  auto capped = std::make_shared<BackendHttpRequests>([client] { return client; }, clients->unauthenticatedClient(),
                                                      options);
  PresignUrlDto url{server.url("/storage/snap"), core::DateTime{}};
  struct Case {
    std::size_t size;
    bool taken;
  };
  for (const Case& c : {Case{(1 << 20) - 1, true}, Case{(1 << 20) + 1, false}, Case{8u << 20, false}}) {
    SCOPED_TRACE(c.size);
    answer("storage", {200, std::string(c.size, 'z'), ""});
    if (c.taken) {
      await(capped->getSnapshot(url, file));
      EXPECT_EQ(std::filesystem::file_size(file), c.size);
    } else {
      expectFailure<SnapshotTooLargeException>(capped->getSnapshot(url, file));
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
  // No room at all once the spare space is kept: refused before anything is written.
  options.maxSnapshotBytes = std::uint64_t{1} << 40;
  options.snapshotSpareBytes = std::numeric_limits<std::uint64_t>::max();
  auto full = std::make_shared<BackendHttpRequests>([client] { return client; }, clients->unauthenticatedClient(),
                                                    options);
  answer("storage", {200, "tiny", ""});
  expectFailure<SnapshotTooLargeException>(full->getSnapshot(url, file));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(BackendHttpRequestsTest, IdentifierRequestNamesTheTableAndItsIdentityColumns) {
  answer("identifier", {200, std::to_string(kBig), ""});
  IdentityValues values;
  values.table = "tags__tags";
  values.add("name", std::string("Goal")).add("owner_id", std::int64_t{kBig}).add("parent", nullptr);
  EXPECT_EQ(await(requests->getTsid(values)), Tsid(kBig));
  const std::string big = std::to_string(kBig);
  EXPECT_EQ(bodiesOf("identifier").at(0),
            R"({"table":"tags__tags","identityColumns":[{"column":"name","value":"Goal"},)"
            R"({"column":"owner_id","value":)" + big + R"(},{"column":"parent","value":null}]})");
  answer("identifier", {400, "", ""});
  expectFailure<UnexpectedStatusCodeException>(requests->getTsid(values));
}

}  // namespace
}  // namespace veltra::persistence
