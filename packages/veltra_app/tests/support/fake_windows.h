#pragma once
// Windows of one process without a display: each has its own loop (all on one clock, a fake one unless given) and
// answers the calls addressed to it on that loop, as the multi-window plug-in does. A window can be told to stop answering, or
// closed, to show what its peers do then.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "multi_window/channel.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::app::testing {

namespace async = platform::async;

struct ReceivedCall {
  std::string method;
  std::string fromWindowId;
  Value arguments;
};

class FakeWindows {
 public:
  struct Window {
    std::string id;
    std::string argument;
    std::unique_ptr<async::Loop> loop;
    MultiWindowPlatform::Handler handler;
    std::vector<ReceivedCall> calls;
    bool answers = true;
    bool open = true;
    std::vector<std::string> created;
  };

  explicit FakeWindows(std::shared_ptr<async::Clock> clock = std::make_shared<async::FakeClock>()) : clock_(std::move(clock)) {}

  // The first window added with an empty argument is the host.
  Window& add(std::string id, std::string argument = {}) {
    auto w = std::make_unique<Window>();
    w->id = std::move(id);
    w->argument = std::move(argument);
    w->loop = std::make_unique<async::Loop>(clock_);
    windows_.push_back(std::move(w));
    return *windows_.back();
  }

  std::shared_ptr<MultiWindowPlatform> platformFor(Window& w) { return std::make_shared<Platform>(this, &w); }

  Window* find(const std::string& id) {
    for (auto& w : windows_) {
      if (w->id == id && w->open) return w.get();
    }
    return nullptr;
  }

  // Runs every loop until none has anything left to do now.
  void run() {
    for (bool any = true; any;) {
      any = false;
      // By index: a window made while running is added to the list.
      for (std::size_t i = 0; i < windows_.size(); ++i) {
        while (windows_[i]->loop->runOnce()) any = true;
      }
    }
  }
  void advance(async::Duration d) {
    run();
    auto step = std::chrono::milliseconds(1);
    for (async::Duration done{}; done < d; done += step) {
      if (auto* fake = dynamic_cast<async::FakeClock*>(clock_.get())) fake->advance(step);
      run();
    }
  }
  template <class F>
  decltype(auto) in(Window& w, F&& f) {
    async::Loop::Scope scope(*w.loop);
    return std::forward<F>(f)();
  }


  // Called for every window that createWindow makes.
  std::function<void(Window&)> onCreate;

 private:
  class Platform final : public MultiWindowPlatform {
   public:
    Platform(FakeWindows* hub, Window* self) : hub_(hub), self_(self) {}
    async::Future<WindowDefinition> currentWindow() override {
      return async::Future<WindowDefinition>::value(WindowDefinition{self_->id, self_->argument});
    }
    async::Future<std::vector<WindowDefinition>> allWindows() override {
      std::vector<WindowDefinition> out;
      for (auto& w : hub_->windows_) {
        if (w->open) out.push_back({w->id, w->argument});
      }
      return async::Future<std::vector<WindowDefinition>>::value(std::move(out));
    }
    async::Future<Value> invokeMethod(std::string windowId, std::string method, Value arguments) override {
      Window* target = hub_->find(windowId);
      if (!target) {
        return async::Future<Value>::failWith(
            platform::messaging::PlatformException("WINDOW_NOT_FOUND", "No window with id " + windowId, Value()));
      }
      async::Completer<Value> answer;
      std::string from = self_->id;
      target->loop->post([target, answer, method, from, arguments]() mutable {
        target->calls.push_back({method, from, arguments});
        if (!target->answers) return;
        if (!target->handler) {
          answer.complete(Value());
          return;
        }
        auto f = target->handler(method, from, arguments);
        f.onComplete([answer](const async::Future<Value>& r) mutable {
          if (r.hasError()) answer.completeError(r.errorPtr());
          else answer.complete(r.result());
        });
      });
      return answer.future();
    }
    async::Future<std::string> createWindow(std::string argument) override {
      std::string id = std::to_string(100 + hub_->windows_.size());
      self_->created.push_back(argument);
      Window& w = hub_->add(id, argument);
      if (hub_->onCreate) hub_->onCreate(w);
      return async::Future<std::string>::value(id);
    }
    void setMethodHandler(Handler handler) override { self_->handler = std::move(handler); }

   private:
    FakeWindows* hub_;
    Window* self_;
  };

  std::shared_ptr<async::Clock> clock_;
  std::vector<std::unique_ptr<Window>> windows_;
};

// A mode service that only holds a snapshot, for the "appMode" relay.
class HeldModes final : public core::ApplicationModes {
 public:
  bool isOnline() const override { return snapshot_.appStatus == core::ApplicationMode::online; }
  async::Future<bool> hasBackendConnectivity() const override { return async::Future<bool>::value(true); }
  bool inMaintenance() const override { return snapshot_.inMaintenance; }
  core::ApplicationModeSnapshot snapshot() const override { return snapshot_; }
  async::Future<void> enableOnlineMode() override {
    requests.push_back("online");
    return async::Future<void>::value();
  }
  async::Future<void> enableOfflineMode(bool forced) override {
    requests.push_back(forced ? "offline forced" : "offline");
    return async::Future<void>::value();
  }
  async::Future<void> activateMaintenanceMode() override {
    requests.push_back("maintenance");
    return async::Future<void>::value();
  }
  void applyFromPeer(const core::ApplicationModeSnapshot& s) override { applied.push_back(s); }
  // The requests carried out here: "online", "offline" or "offline forced", "maintenance".
  std::vector<std::string> requests;
  async::Future<bool> forcedOfflineMode() const override { return async::Future<bool>::value(false); }
  void set(core::ApplicationModeSnapshot s) { snapshot_ = s; }
  std::vector<core::ApplicationModeSnapshot> applied;

 private:
  core::ApplicationModeSnapshot snapshot_;
};

// The log records of the test, by logger.
class RecordedLogs {
 public:
  RecordedLogs() {
    previous_ = platform::logging::LogHub::instance().level();
    platform::logging::LogHub::instance().setLevel(platform::logging::Level::ALL);
    id_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) { records_.push_back(r); });
  }
  ~RecordedLogs() {
    platform::logging::LogHub::instance().removeListener(id_);
    platform::logging::LogHub::instance().setLevel(previous_);
  }
  // The messages of a logger at a level, in order.
  std::vector<std::string> messages(const std::string& logger, platform::logging::Level level) const {
    std::vector<std::string> out;
    for (const auto& r : records_) {
      if (r.loggerName == logger && r.level.value == level.value) out.push_back(r.message);
    }
    return out;
  }
  bool has(const std::string& logger, const std::string& message) const {
    return std::any_of(records_.begin(), records_.end(),
                       [&](const auto& r) { return r.loggerName == logger && r.message == message; });
  }
  void clear() { records_.clear(); }

 private:
  std::vector<platform::logging::LogRecord> records_;
  platform::logging::ListenerId id_ = 0;
  platform::logging::Level previous_ = platform::logging::Level::INFO;
};

}  // namespace veltra::app::testing
