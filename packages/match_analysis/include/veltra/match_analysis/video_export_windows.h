#pragma once
// What the video export needs of the windows of the process: its own id, a hidden window made with an argument,
// calls to a window by id, handlers of its own incoming methods beside the window service's, and a notice when a
// window has gone. The shell gives one per window through the window's locator.

#include <functional>
#include <optional>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/messaging/value.h"

namespace veltra::match_analysis {

class ExportWindowsPort {
 public:
  // The caller's id as the transport knows it, and the call's arguments.
  using Handler = std::function<platform::async::Future<platform::messaging::Value>(std::string fromWindowId,
                                                                                    platform::messaging::Value)>;
  virtual ~ExportWindowsPort() = default;
  virtual platform::async::Future<std::string> ownId() = 0;
  // The application's main window, when one is open.
  virtual platform::async::Future<std::optional<std::string>> hostId() = 0;
  // A hidden window whose start reads the argument; answers its id.
  virtual platform::async::Future<std::string> createHidden(std::string argument) = 0;
  virtual platform::async::Future<platform::messaging::Value> call(std::string windowId, std::string method,
                                                                   platform::messaging::Value arguments) = 0;
  // Calls of `method` addressed to this window reach the handler; the window's other methods stay as they are.
  virtual void addHandler(std::string method, Handler handler) = 0;
  // Told the id of each window that has closed.
  virtual void onWindowGone(std::function<void(const std::string& windowId)> listener) = 0;
};

// The export window's own chrome, handed in by the shell.
class ExportWindowChrome {
 public:
  virtual ~ExportWindowChrome() = default;
  virtual platform::async::Future<void> setTitle(std::string title) = 0;
  virtual platform::async::Future<void> setPreventClose(bool prevent) = 0;
  // Sizes, centres and shows the window with focus once it is ready.
  virtual platform::async::Future<void> showWhenReady(int width, int height, bool center, std::string title) = 0;
  virtual platform::async::Future<void> close() = 0;
  // Told when the user asks to close while closing is prevented.
  virtual void setCloseListener(std::function<void()> listener) = 0;
};

}  // namespace veltra::match_analysis
