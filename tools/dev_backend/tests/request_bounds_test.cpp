// No request ends the stand-in: a body nested far deeper than any value a device stores, or larger than the bound,
// sent whole, in chunks or to a path that takes no body, is answered with a 4xx and an error body, nothing of it
// is stored, and the stand-in goes on serving. A value at the nesting bound still travels. A request head that
// never ends ends its connection only.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::dev_backend::test {
namespace {

constexpr std::size_t kSmallBound = 64 * 1024;

// A JSON list nested `levels` deep.
std::string deepList(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct WrittenAnswer {
  int status = 0;
  std::string body;
};

// One request written as it is given, on its own connection; the answer's status and body (0: none came).
WrittenAnswer writtenExchange(int port, const std::string& request) {
  WrittenAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return answer;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      const auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
      const auto n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      const auto end = received.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const auto lengthAt = received.find("Content-Length: ");
      if (lengthAt == std::string::npos || lengthAt > end) break;
      const auto length = std::stoul(received.substr(lengthAt + 16));
      if (received.size() >= end + 4 + length) break;
    }
    if (received.rfind("HTTP/1.1 ", 0) == 0) {
      answer.status = std::stoi(received.substr(9, 3));
      const auto end = received.find("\r\n\r\n");
      if (end != std::string::npos) answer.body = received.substr(end + 4);
    }
  }
  ::close(fd);
  return answer;
}

class RequestBoundsTest : public Backend {
 protected:
  std::vector<std::string> arguments() const override {
    auto args = Backend::arguments();
    args.insert(args.end(), {"--max-transaction-bytes", std::to_string(kSmallBound)});
    return args;
  }
  void SetUp() override {
    Backend::SetUp();
    device = openDevice("device-a");
  }
  std::string headerLines() const {
    std::string out;
    for (const auto& [name, value] : device.headers()) out += name + ": " + value + "\r\n";
    return out;
  }
  // The request line and headers of a body of `length` bytes (none: sent in chunks).
  std::string head(const std::string& method, const std::string& path, std::optional<std::size_t> length) const {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           headerLines() + (length ? "Content-Length: " + std::to_string(*length) : "Transfer-Encoding: chunked") +
           "\r\n\r\n";
  }
  static std::string chunked(const std::string& body) {
    std::string out;
    constexpr std::size_t piece = 16 * 1024;
    for (std::size_t at = 0; at < body.size(); at += piece) {
      const auto part = body.substr(at, piece);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  }
  std::int64_t lastEventId() {
    std::int64_t last = 0;
    for (;;) {
      auto one = std::to_string(last + 1);
      auto r = client().Get("/r/v1/database/events?startId=" + one + "&endId=" + one, device.headers());
      if (!r || r->status != 200) return last;
      ++last;
    }
  }
  void expectServing() {
    auto status = client().Get("/r/v1/status");
    ASSERT_TRUE(status) << "the stand-in no longer answers";
    EXPECT_EQ(status->status, 200);
  }
  Device device;
};

const std::string kOnline = "/r/v1/database/transactions/online";
const std::string kOffline = "/r/v1/database/transactions/offline";
const std::string kEvents = "/r/v1/database/events?startId=1&endId=1";

std::string deepTransaction(std::int64_t id, std::size_t levels) {
  return R"({"id":")" + std::to_string(id) + R"(","operations":[)" + deepList(levels) + "]}";
}
std::string deepPage(std::int64_t id, std::size_t levels) {
  return R"({"currentPart":1,"totalParts":1,"transactionOperations":[)" + deepTransaction(id, levels) + "]}";
}
// A well-formed transaction of a tag whose name pads it to `bytes`.
std::string largeTransaction(std::int64_t id, std::size_t bytes) {
  return transaction(id, {tagInsert(id, std::string(bytes, 'x'))}).dump();
}
std::string largePage(std::int64_t id, std::size_t bytes) {
  return R"({"currentPart":1,"totalParts":1,"transactionOperations":[)" + largeTransaction(id, bytes) + "]}";
}

TEST_F(RequestBoundsTest, DeepAndOversizedBodiesAreRefusedAndTheStandInServesOn) {
  const auto before = lastEventId();
  struct Case {
    std::string what;
    std::string method, path, body;
    bool inChunks;
    int status;
  };
  std::vector<Case> cases;
  for (std::size_t levels : {5000u, 30000u}) {
    const auto n = std::to_string(levels);
    cases.push_back({"online, " + n + " levels", "POST", kOnline, deepTransaction(7001, levels), false, 400});
    cases.push_back({"offline, " + n + " levels", "POST", kOffline, deepPage(7002, levels), false, 400});
    cases.push_back({"online in chunks, " + n + " levels", "POST", kOnline, deepTransaction(7003, levels), true, 400});
    cases.push_back({"event page, " + n + " levels", "GET", kEvents, deepList(levels), false, 400});
  }
  const std::size_t large = 4 * kSmallBound;
  cases.push_back({"online past the bound", "POST", kOnline, largeTransaction(7011, large), false, 413});
  cases.push_back({"offline past the bound", "POST", kOffline, largePage(7012, large), false, 413});
  cases.push_back({"online in chunks past the bound", "POST", kOnline, largeTransaction(7013, large), true, 413});
  cases.push_back({"offline in chunks past the bound", "POST", kOffline, largePage(7014, large), true, 413});
  cases.push_back({"event page past the bound", "GET", kEvents, std::string(large, ' '), false, 413});
  cases.push_back({"a session, deep", "POST", "/r/v1/me/sessions", deepList(30000), false, 400});
  cases.push_back({"a text query, deep", "POST", "/r/v1/queries", deepList(30000), false, 400});
  cases.push_back({"the faults, deep", "PUT", "/control/faults", deepList(30000), false, 400});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string request = head(c.method, c.path, c.inChunks ? std::nullopt : std::optional(c.body.size()));
    request += c.inChunks ? chunked(c.body) : c.body;
    const auto answer = writtenExchange(process_->port(), request);
    EXPECT_EQ(answer.status, c.status) << answer.body.substr(0, 200);
    const auto body = json::parse(answer.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("code")) << "an error body: " << answer.body.substr(0, 200);
    if (c.status == 413 && c.path.rfind("/r/v1/database/transactions/", 0) == 0 && body.is_object()) {
      EXPECT_EQ(body.value("code", 0), persistence::kTransactionTooLargeCode) << "the code devices read";
    }
    expectServing();
  }
  EXPECT_EQ(lastEventId(), before) << "nothing of a refused body is stored";

  // A value nested as deep as a device may store it travels, as a row's value and in an offline page.
  auto nested = [](const std::string& leaf) {
    json value = json::array({leaf});
    for (std::size_t level = 1; level < platform::json::kMaxNesting; ++level) value = json::array({std::move(value)});
    return value;
  };
  auto tag = tagInsert(7021, "deep");
  tag["changes"]["display_name"]["newValue"] = nested("online");
  auto accepted = postTransaction(device, transaction(7021, {tag}));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200) << accepted->body;
  tag = tagInsert(7022, "deep");
  tag["changes"]["display_name"]["newValue"] = nested("offline");
  json page = {{"currentPart", 1}, {"totalParts", 1}, {"transactionOperations", json::array({transaction(7022, {tag})})}};
  auto paged = client().Post(kOffline, device.headers(), page.dump(), "application/json");
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->status, 200) << paged->body;
  EXPECT_EQ(lastEventId(), before + 2);
  for (auto id : {before + 1, before + 2}) {
    auto event = client().Get("/r/v1/database/events?startId=" + std::to_string(id) + "&endId=" + std::to_string(id),
                              device.headers());
    ASSERT_TRUE(event);
    EXPECT_EQ(json::parse(event->body)[0].value("eventType", ""), "DATABASE_CHANGES");
  }
  expectServing();
}

// A request line or header that never ends is cut at the head's bound: the connection ends, nothing of it is kept,
// and the next request is answered.
TEST_F(RequestBoundsTest, AnEndlessRequestLineOrHeaderEndsOnlyItsConnection) {
  const std::string endless(8 * 1024 * 1024, 'a');
  for (const auto& [what, request] : {std::pair<std::string, std::string>{"request line", "GET /r/v1/status?x=" + endless},
                                      {"header", "GET /r/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + endless}}) {
    SCOPED_TRACE(what);
    const auto answer = writtenExchange(process_->port(), request);
    EXPECT_TRUE(answer.status == 0 || answer.status >= 400) << answer.status;
    expectServing();
  }
}

}  // namespace
}  // namespace veltra::dev_backend::test
