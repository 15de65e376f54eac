// A club of a thousand devices online: each holds its event stream open, and still a transaction and a new
// stream are answered at once, and every open stream receives the transaction's event.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.h"

namespace veltra::dev_backend::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kStreams = 1000;

// An event stream read by hand: many of them are watched from one thread.
struct RawStream {
  int fd = -1;
  std::string received;

  bool open(int port, const std::string& request) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    return ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  ~RawStream() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads every stream that has something until each holds `text` or the time is up; how many do.
std::size_t readUntilEachHolds(std::vector<RawStream>& streams, const std::string& text,
                               std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto holding = [&] {
    std::size_t n = 0;
    for (const auto& s : streams) n += s.received.find(text) != std::string::npos;
    return n;
  };
  std::vector<pollfd> polled(streams.size());
  while (holding() < streams.size() && Clock::now() < deadline) {
    for (std::size_t i = 0; i < streams.size(); ++i) polled[i] = {streams[i].fd, POLLIN, 0};
    if (::poll(polled.data(), polled.size(), 200) <= 0) continue;
    char buffer[8192];
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const auto n = ::recv(streams[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) streams[i].received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return holding();
}

class ManyStreamsTest : public Backend {
 protected:
  void SetUp() override {
    // A thousand connections on each side: this program and the stand-in it starts take the most files allowed.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    Backend::SetUp();
  }
  std::vector<std::string> arguments() const override { return {"--ping-interval-ms", "5000", "--quiet"}; }
};

TEST_F(ManyStreamsTest, AThousandOpenStreamsLeaveTransactionsAndNewStreamsAnsweredAtOnce) {
  auto device = openDevice("device-a");
  std::string request = "GET /sse/v1/database/events?sinceId=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n";
  for (const auto& [name, value] : device.headers()) request += name + ": " + value + "\r\n";
  request += "\r\n";

  std::vector<RawStream> streams(kStreams);
  for (auto& s : streams) ASSERT_TRUE(s.open(process_->port(), request)) << "the stand-in takes the connection";
  ASSERT_EQ(readUntilEachHolds(streams, "event: syncFinishedEvent", 120s), kStreams) << "every stream is served";
  auto state = control("GET", "/control/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(json::parse(state->body).value("openStreams", 0), static_cast<int>(kStreams));

  // With every stream open: a transaction is answered, and a new stream starts, at once.
  const auto sent = Clock::now();
  auto posted = postTransaction(device, transaction(7101, {tagInsert(7101, "Under load")}));
  const auto answeredIn = Clock::now() - sent;
  ASSERT_TRUE(posted) << "the transaction is answered";
  EXPECT_EQ(posted->status, 200);
  EXPECT_LT(answeredIn, 1s);

  std::vector<RawStream> late(1);
  const auto opened = Clock::now();
  ASSERT_TRUE(late[0].open(process_->port(), request));
  EXPECT_EQ(readUntilEachHolds(late, "event: syncFinishedEvent", 30s), 1u);
  EXPECT_LT(Clock::now() - opened, 1s) << "a new stream starts at once";

  EXPECT_EQ(readUntilEachHolds(streams, "\"originTransactionId\":7101", 120s), kStreams)
      << "every open stream receives the event";
}

}  // namespace
}  // namespace veltra::dev_backend::test
