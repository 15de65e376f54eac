// A test program that dies without stopping its stand-in must not leave it running: it would hold the test
// runner's output pipe open until the runner's own time-out.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "veltra/dev_backend/dev_backend_process.h"

namespace veltra::dev_backend::test {
namespace {

TEST(StandInProcess, StopsOnceTheProgramThatStartedItIsGone) {
  auto dir = testing::freshDataDir("orphan");
  int ports[2];
  ASSERT_EQ(pipe(ports), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The starter: brings the stand-in up, tells its port, and dies as an aborted test would (no destructors).
    close(ports[0]);
    int port = 0;
    try {
      auto* backend = new testing::DevBackendProcess(dir);
      backend->start();
      port = backend->port();
    } catch (...) {
    }
    (void)!write(ports[1], &port, sizeof port);
    _exit(0);
  }
  close(ports[1]);
  int port = 0;
  ASSERT_EQ(read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(ports[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(port, 0) << "the stand-in did not start";

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(std::chrono::milliseconds(300));
  bool gone = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    gone = !client.Get("/r/v1/status");
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the stand-in still answers after its starter died";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltra::dev_backend::test
