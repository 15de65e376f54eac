#include "veltra/platform/messaging/method_channel.h"

#include <atomic>

namespace veltra::platform::messaging {

PlatformException::PlatformException(std::string code, std::optional<std::string> message, Value details)
    : MessagingError("PlatformException(" + code + ", " + message.value_or("null") + ")"),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MissingPluginException::MissingPluginException(const std::string& channel, const std::string& method)
    : MessagingError("No implementation found for method " + method + " on channel " + channel) {}

struct MethodResult::State {
  explicit State(BinaryReply r) : reply(std::move(r)) {}
  ~State() {
    if (!answered.exchange(true) && reply) {
      reply(StandardMethodCodec::encodeErrorEnvelope("NO_REPLY", "The handler did not answer the call", {}));
    }
  }
  bool claim() { return !answered.exchange(true); }
  BinaryReply reply;
  std::atomic<bool> answered{false};
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>(std::move(reply))) {}

void MethodResult::respond(const MethodResponse& response) {
  if (!state_->claim()) return;
  if (state_->reply) state_->reply(StandardMethodCodec::encodeResponse(response));
}

void MethodResult::success(Value result) { respond(MethodResponse::success(std::move(result))); }

void MethodResult::error(std::string code, std::optional<std::string> message, Value details) {
  respond(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() { respond(MethodResponse::notImplemented()); }

bool MethodResult::answered() const { return state_->answered.load(); }

MethodChannel::MethodChannel(std::shared_ptr<BinaryMessenger> messenger, std::string name)
    : messenger_(std::move(messenger)), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_->setMessageHandler(name_, {});
    return;
  }
  messenger_->setMessageHandler(name_, [handler = std::move(handler)](Bytes message, BinaryReply reply) {
    MethodCall call;
    try {
      call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const CodecError& e) {
      if (reply) reply(StandardMethodCodec::encodeErrorEnvelope("INVALID_MESSAGE", std::string(e.what()), {}));
      return;
    }
    MethodResult result(std::move(reply));
    try {
      handler(call, result);
    } catch (const std::exception& e) {
      result.error("UNCAUGHT_EXCEPTION", std::string(e.what()));
    }
  });
}

void MethodChannel::invokeMethod(std::string method, Value arguments, MethodResponseCallback onResponse) {
  Bytes message = StandardMethodCodec::encodeMethodCall({std::move(method), std::move(arguments)});
  if (!onResponse) {
    messenger_->send(name_, std::move(message));
    return;
  }
  messenger_->send(name_, std::move(message), [onResponse = std::move(onResponse)](std::optional<Bytes> reply) {
    if (!reply) {
      onResponse(MethodResponse::notImplemented());
      return;
    }
    MethodResponse response;
    try {
      response = StandardMethodCodec::decodeResponse(*reply);
    } catch (const CodecError& e) {
      response = MethodResponse::error("INVALID_REPLY", std::string(e.what()));
    }
    onResponse(std::move(response));
  });
}

void MethodChannel::invokeMethodNoReply(std::string method, Value arguments) {
  invokeMethod(std::move(method), std::move(arguments), {});
}

async::Future<Value> MethodChannel::invoke(std::string method, Value arguments) {
  async::Completer<Value> done;
  auto future = done.future();
  Bytes message = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
  messenger_->send(name_, std::move(message),
                   [done, channel = name_, method](std::optional<Bytes> reply) mutable {
                     if (!reply) {
                       done.completeError(std::make_exception_ptr(MissingPluginException(channel, method)));
                       return;
                     }
                     try {
                       auto response = StandardMethodCodec::decodeResponse(*reply);
                       switch (response.kind) {
                         case MethodResponse::Kind::Success: done.complete(std::move(response.result)); return;
                         case MethodResponse::Kind::Error:
                           throw PlatformException(std::move(response.code), std::move(response.message),
                                                   std::move(response.details));
                         case MethodResponse::Kind::NotImplemented: throw MissingPluginException(channel, method);
                       }
                     } catch (...) {
                       done.completeError(std::current_exception());
                     }
                   });
  return future;
}

}  // namespace veltra::platform::messaging
