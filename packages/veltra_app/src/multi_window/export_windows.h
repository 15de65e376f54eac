#pragma once
// Handlers of a window's incoming calls by method name beside the window service's one handler, and the video
// export's view of the windows built on it (own id, hidden windows, calls, a notice when a window it made is gone).

#include <map>
#include <memory>
#include <set>
#include <string>

#include "multi_window/channel.h"
#include "veltra/match_analysis/video_export_windows.h"
#include "veltra/platform/async/timer.h"

namespace veltra::app {

// Calls for a method added here go to its handler; every other call to the handler set by setMethodHandler.
class RoutedMultiWindowPlatform final : public MultiWindowPlatform,
                                        public std::enable_shared_from_this<RoutedMultiWindowPlatform> {
 public:
  static std::shared_ptr<RoutedMultiWindowPlatform> over(std::shared_ptr<MultiWindowPlatform> inner);

  platform::async::Future<WindowDefinition> currentWindow() override { return inner_->currentWindow(); }
  platform::async::Future<std::vector<WindowDefinition>> allWindows() override { return inner_->allWindows(); }
  platform::async::Future<Value> invokeMethod(std::string windowId, std::string method, Value arguments) override {
    return inner_->invokeMethod(std::move(windowId), std::move(method), std::move(arguments));
  }
  platform::async::Future<std::string> createWindow(std::string argument) override {
    return inner_->createWindow(std::move(argument));
  }
  void setMethodHandler(Handler handler) override;
  void addMethodHandler(std::string method, Handler handler);

 private:
  explicit RoutedMultiWindowPlatform(std::shared_ptr<MultiWindowPlatform> inner) : inner_(std::move(inner)) {}
  void install();

  std::shared_ptr<MultiWindowPlatform> inner_;
  Handler fallback_;
  std::map<std::string, Handler> byMethod_;
  bool installed_ = false;
};

class PlatformExportWindows final : public match_analysis::ExportWindowsPort,
                                    public std::enable_shared_from_this<PlatformExportWindows> {
 public:
  // How often the windows this one made are looked for while any is open.
  static constexpr std::chrono::milliseconds kGoneCheck{1000};

  static std::shared_ptr<PlatformExportWindows> create(std::shared_ptr<RoutedMultiWindowPlatform> platform);
  ~PlatformExportWindows() override;

  platform::async::Future<std::string> ownId() override;
  platform::async::Future<std::optional<std::string>> hostId() override;
  platform::async::Future<std::string> createHidden(std::string argument) override;
  platform::async::Future<Value> call(std::string windowId, std::string method, Value arguments) override;
  void addHandler(std::string method, Handler handler) override;
  void onWindowGone(std::function<void(const std::string&)> listener) override { gone_ = std::move(listener); }

 private:
  explicit PlatformExportWindows(std::shared_ptr<RoutedMultiWindowPlatform> platform) : platform_(std::move(platform)) {}
  static platform::async::Future<void> check(std::shared_ptr<PlatformExportWindows> self);
  void watch();

  std::shared_ptr<RoutedMultiWindowPlatform> platform_;
  std::set<std::string> made_;
  std::function<void(const std::string&)> gone_;
  std::optional<platform::async::Timer> timer_;
  bool checking_ = false;
};

}  // namespace veltra::app
