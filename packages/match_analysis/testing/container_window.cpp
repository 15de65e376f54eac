#include "veltra/match_analysis/testing/container_window.h"

#include "veltra/platform/async/idle_pause.h"

namespace veltra::match_analysis::testing {

void ContainerWindow::until(FunctionRef<bool()> condition, const char* what) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  platform::async::Loop::Scope scope(host.loop);
  platform::async::testing::IdlePause pause;
  while (!condition()) {
    bool ran = host.loop.runOnce();
    if (!ran) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for: " << what;
    }
    pause.after(ran);
  }
  host.loop.runUntilIdle();
}

void ContainerWindow::settle(std::chrono::milliseconds quiet) {
  platform::async::Loop::Scope scope(host.loop);
  auto quietSince = std::chrono::steady_clock::now();
  platform::async::testing::IdlePause pause;
  while (std::chrono::steady_clock::now() - quietSince < quiet) {
    bool ran = host.loop.runOnce();
    if (ran) quietSince = std::chrono::steady_clock::now();
    pause.after(ran);
  }
}

void ContainerWindow::drainWhile(FunctionRef<bool()> held) {
  platform::async::Loop::Scope scope(host.loop);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  platform::async::testing::IdlePause pause;
  while (held() && std::chrono::steady_clock::now() < deadline) pause.after(host.loop.runOnce());
}

void ContainerWindow::passTime(std::chrono::milliseconds d) {
  platform::async::Loop::Scope scope(host.loop);
  host.loop.advance(d);
}

}  // namespace veltra::match_analysis::testing
