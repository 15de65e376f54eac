#include "veltra/platform/messaging/messenger.h"

#include <map>
#include <mutex>

#include "veltra/platform/async/loop.h"

namespace veltra::platform::messaging {

BinaryMessenger::~BinaryMessenger() = default;

namespace {

struct Link {
  explicit Link(Dispatcher d) : dispatch(std::move(d)) {}
  std::mutex mutex;
  bool connected = true;
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers[2];
  Dispatcher dispatch;
};

class End final : public ConnectedMessenger {
 public:
  End(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) {}
  ~End() override {
    std::map<std::string, BinaryMessageHandler, std::less<>> dropped;
    std::lock_guard lock(link_->mutex);
    dropped.swap(link_->handlers[side_]);
  }

  void send(std::string_view channel, Bytes message, BinaryReply onReply) override {
    auto link = link_;
    int target = 1 - side_;
    link->dispatch([link, target, channel = std::string(channel), message = std::move(message),
                    onReply = std::move(onReply)]() mutable {
      BinaryMessageHandler handler;
      {
        std::lock_guard lock(link->mutex);
        if (link->connected) {
          auto& handlers = link->handlers[target];
          if (auto it = handlers.find(channel); it != handlers.end()) handler = it->second;
        }
      }
      if (!handler) {
        if (onReply) onReply(std::nullopt);
        return;
      }
      BinaryReply reply;
      if (onReply) {
        // The answer may come from any thread and at any time; it reaches the sender through the dispatcher.
        reply = [link, onReply = std::move(onReply)](std::optional<Bytes> answer) mutable {
          link->dispatch([onReply = std::move(onReply), answer = std::move(answer)]() mutable {
            onReply(std::move(answer));
          });
        };
      } else {
        reply = [](std::optional<Bytes>) {};
      }
      handler(std::move(message), std::move(reply));
    });
  }

  void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) override {
    BinaryMessageHandler old;
    std::lock_guard lock(link_->mutex);
    auto& handlers = link_->handlers[side_];
    if (auto it = handlers.find(channel); it != handlers.end()) {
      old = std::move(it->second);
      handlers.erase(it);
    }
    if (handler && link_->connected) handlers.emplace(std::string(channel), std::move(handler));
  }

  void disconnect() override {
    std::map<std::string, BinaryMessageHandler, std::less<>> dropped[2];
    {
      std::lock_guard lock(link_->mutex);
      link_->connected = false;
      dropped[0].swap(link_->handlers[0]);
      dropped[1].swap(link_->handlers[1]);
    }
  }

 private:
  std::shared_ptr<Link> link_;
  int side_;
};

}  // namespace

MessengerPair connectMessengers(Dispatcher dispatcher) {
  auto link = std::make_shared<Link>(std::move(dispatcher));
  return {std::make_shared<End>(link, 0), std::make_shared<End>(link, 1)};
}

Dispatcher loopDispatcher(const async::LoopRef& loop) {
  return [loop](std::function<void()> work) { loop.post(std::move(work)); };
}

}  // namespace veltra::platform::messaging
