#pragma once
// Named method channels over a binary messenger with the standard method codec.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/messaging/codec.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::platform::messaging {

class MessagingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The other side answered with an error.
class PlatformException : public MessagingError {
 public:
  PlatformException(std::string code, std::optional<std::string> message, Value details);
  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const Value& details() const { return details_; }

 private:
  std::string code_;
  std::optional<std::string> message_;
  Value details_;
};

// Nobody handles the channel, or the handler does not implement the method.
class MissingPluginException : public MessagingError {
 public:
  MissingPluginException(const std::string& channel, const std::string& method);
};

// The answer to one call; exactly one answer goes back, later ones are ignored. A result dropped unanswered
// answers with the error "NO_REPLY", so a caller never waits forever.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  void success(Value result = {});
  void error(std::string code, std::optional<std::string> message = {}, Value details = {});
  void notImplemented();
  void respond(const MethodResponse& response);
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using MethodResponseCallback = std::function<void(MethodResponse)>;

class MethodChannel {
 public:
  MethodChannel(std::shared_ptr<BinaryMessenger> messenger, std::string name);

  const std::string& name() const { return name_; }
  const std::shared_ptr<BinaryMessenger>& messenger() const { return messenger_; }

  // The handler stays installed on the messenger after this object is gone; an empty handler removes it.
  // A handler that throws before answering answers with the error "UNCAUGHT_EXCEPTION".
  void setMethodCallHandler(MethodCallHandler handler);

  void invokeMethod(std::string method, Value arguments, MethodResponseCallback onResponse);
  // Fire-and-forget: no answer is awaited.
  void invokeMethodNoReply(std::string method, Value arguments = {});
  // Completes with the result; fails with PlatformException, MissingPluginException or CodecError.
  async::Future<Value> invoke(std::string method, Value arguments = {});

 private:
  std::shared_ptr<BinaryMessenger> messenger_;
  std::string name_;
};

}  // namespace veltra::platform::messaging
