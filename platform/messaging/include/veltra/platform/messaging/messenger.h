#pragma once
// Binary messengers: named channels carrying encoded messages, each answered at most once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "veltra/platform/messaging/value.h"

namespace veltra::platform::async {
class LoopRef;
}

namespace veltra::platform::messaging {

// Called once with the answer; nullopt when nobody on the other side handles the channel.
using BinaryReply = std::function<void(std::optional<Bytes>)>;
using BinaryMessageHandler = std::function<void(Bytes message, BinaryReply reply)>;
// Runs work later, never inline; what it is handed may come from any thread.
using Dispatcher = std::function<void(std::function<void()>)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger();
  // An empty onReply makes the message fire-and-forget.
  virtual void send(std::string_view channel, Bytes message, BinaryReply onReply = {}) = 0;
  // An empty handler removes the channel's handler.
  virtual void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) = 0;
};

// Two connected ends: a message sent on one end reaches the handler of the other end for that channel, and the
// reply comes back to the sender. Delivery and replies go through the dispatcher, so a sender never sees its
// handler run inside send(). An end that is gone drops what is addressed to it; a sender whose peer is gone is
// answered with nullopt.
class ConnectedMessenger : public BinaryMessenger {
 public:
  // Drops the handlers of both ends (breaking cycles of handlers that hold their own channel) and answers what
  // is sent afterwards with nullopt.
  virtual void disconnect() = 0;
};
struct MessengerPair {
  std::shared_ptr<ConnectedMessenger> first;
  std::shared_ptr<ConnectedMessenger> second;
};
MessengerPair connectMessengers(Dispatcher dispatcher);

// A dispatcher that posts onto a loop (thread-safe); work for a loop that is gone is dropped.
Dispatcher loopDispatcher(const async::LoopRef& loop);

}  // namespace veltra::platform::messaging
