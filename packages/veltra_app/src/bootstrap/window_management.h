#pragma once
// The library's side of the window-management plug-in of its window.

#include <functional>
#include <memory>
#include <string>

#include "veltra/platform/async/future.h"

namespace veltra::platform::messaging {
class BinaryMessenger;
class MethodChannel;
}

namespace veltra::app {

class WindowManagement {
 public:
  explicit WindowManagement(std::shared_ptr<platform::messaging::BinaryMessenger> messenger);
  ~WindowManagement();

  platform::async::Future<void> setTitle(std::string title);
  platform::async::Future<void> setPreventClose(bool prevent);
  platform::async::Future<void> showWhenReady(int width, int height, bool center, std::string title);
  platform::async::Future<void> focus();
  platform::async::Future<void> close();
  platform::async::Future<void> destroy();
  // Called when the user asks to close while closing is prevented.
  void setCloseListener(std::function<void()> listener);
  bool preventsClose() const { return preventClose_; }

 private:
  std::shared_ptr<platform::messaging::MethodChannel> channel_;
  std::shared_ptr<std::function<void()>> listener_ = std::make_shared<std::function<void()>>();
  bool preventClose_ = false;
};

}  // namespace veltra::app
