#pragma once
// The one standard binary codec of every channel, and the method-call form on top of it.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "veltra/platform/messaging/value.h"

namespace veltra::platform::messaging {

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Type tags, little-endian payloads; sizes take 1, 3 or 5 bytes; numeric payloads are aligned to their width
// relative to the start of the message.
class StandardMessageCodec {
 public:
  static Bytes encode(const Value& value);
  static void encodeInto(Bytes& out, const Value& value);
  // Throws CodecError on a malformed or truncated message, or one with bytes left over.
  static Value decode(std::span<const std::uint8_t> message);
};

struct MethodCall {
  std::string method;
  Value arguments;
};

struct MethodResponse {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  Value result;                        // success
  std::string code;                    // error
  std::optional<std::string> message;  // error
  Value details;                       // error

  static MethodResponse success(Value v = {}) { return {Kind::Success, std::move(v), {}, {}, {}}; }
  static MethodResponse error(std::string code, std::optional<std::string> message = {}, Value details = {}) {
    return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
  }
  static MethodResponse notImplemented() { return {}; }
};

class StandardMethodCodec {
 public:
  static Bytes encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(std::span<const std::uint8_t> message);
  static Bytes encodeSuccessEnvelope(const Value& result);
  static Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                   const Value& details);
  // Not implemented travels as an empty reply.
  static Bytes encodeResponse(const MethodResponse& response);
  static MethodResponse decodeResponse(std::span<const std::uint8_t> reply);
};

}  // namespace veltra::platform::messaging
