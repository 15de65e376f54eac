#include "veltra/platform/messaging/codec.h"

#include <cstring>
#include <limits>

namespace veltra::platform::messaging {

namespace {

enum Tag : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

template <class T>
void putRaw(Bytes& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

void align(Bytes& out, std::size_t n) {
  while (out.size() % n != 0) out.push_back(0);
}

void putSize(Bytes& out, std::size_t size) {
  if (size < 254) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xffff) {
    out.push_back(254);
    putRaw<std::uint16_t>(out, static_cast<std::uint16_t>(size));
  } else {
    if (size > std::numeric_limits<std::uint32_t>::max()) throw CodecError("value too large to encode");
    out.push_back(255);
    putRaw<std::uint32_t>(out, static_cast<std::uint32_t>(size));
  }
}

void put(Bytes& out, const Value& v) {
  switch (v.type()) {
    case ValueType::Null: out.push_back(kNull); break;
    case ValueType::Bool: out.push_back(v.as<bool>() ? kTrue : kFalse); break;
    case ValueType::Int: {
      auto i = v.as<std::int64_t>();
      if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
        out.push_back(kInt32);
        putRaw<std::int32_t>(out, static_cast<std::int32_t>(i));
      } else {
        out.push_back(kInt64);
        putRaw<std::int64_t>(out, i);
      }
      break;
    }
    case ValueType::Double:
      out.push_back(kFloat64);
      align(out, 8);
      putRaw<double>(out, v.as<double>());
      break;
    case ValueType::String: {
      const auto& s = v.as<std::string>();
      out.push_back(kString);
      putSize(out, s.size());
      out.insert(out.end(), s.begin(), s.end());
      break;
    }
    case ValueType::Bytes: {
      const auto& b = v.as<Bytes>();
      out.push_back(kUint8List);
      putSize(out, b.size());
      out.insert(out.end(), b.begin(), b.end());
      break;
    }
    case ValueType::List: {
      const auto& l = v.as<List>();
      out.push_back(kList);
      putSize(out, l.size());
      for (const auto& e : l) put(out, e);
      break;
    }
    case ValueType::Map: {
      const auto& m = v.as<Map>();
      out.push_back(kMap);
      putSize(out, m.size());
      for (const auto& e : m) {
        put(out, e.key);
        put(out, e.value);
      }
      break;
    }
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  bool atEnd() const { return pos_ == data_.size(); }

  std::uint8_t byte() {
    need(1);
    return data_[pos_++];
  }

  template <class T>
  T raw() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }

  void align(std::size_t n) {
    std::size_t mod = pos_ % n;
    if (mod) skip(n - mod);
  }

  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }

  std::size_t size() {
    std::uint8_t b = byte();
    if (b < 254) return b;
    if (b == 254) return raw<std::uint16_t>();
    return raw<std::uint32_t>();
  }

  std::span<const std::uint8_t> take(std::size_t n) {
    need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  // Every element takes at least one byte, so a count beyond what is left is corrupt.
  void needElements(std::size_t count, std::size_t width) {
    if (count > remaining() / width) throw CodecError("message corrupted: truncated data");
  }

  Value value(int depth) {
    if (depth > kMaxDepth) throw CodecError("message corrupted: nesting too deep");
    switch (byte()) {
      case kNull: return {};
      case kTrue: return true;
      case kFalse: return false;
      case kInt32: return static_cast<std::int64_t>(raw<std::int32_t>());
      case kInt64: return raw<std::int64_t>();
      case kFloat64: align(8); return raw<double>();
      case kString: {
        auto s = take(size());
        return std::string(s.begin(), s.end());
      }
      case kUint8List: {
        auto s = take(size());
        return Bytes(s.begin(), s.end());
      }
      case kInt32List: return numberList<std::int32_t, std::int64_t>();
      case kInt64List: return numberList<std::int64_t, std::int64_t>();
      case kFloat32List: return numberList<float, double>();
      case kFloat64List: return numberList<double, double>();
      case kList: {
        std::size_t n = size();
        needElements(n, 1);
        List l;
        l.reserve(n);
        for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
        return l;
      }
      case kMap: {
        std::size_t n = size();
        needElements(n, 2);
        Map m;
        m.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
          Value k = value(depth + 1);
          Value v = value(depth + 1);
          m.push_back({std::move(k), std::move(v)});
        }
        return m;
      }
      default: throw CodecError("message corrupted: unknown type tag");
    }
  }

 private:
  static constexpr int kMaxDepth = 1000;

  template <class Wire, class Out>
  Value numberList() {
    std::size_t n = size();
    align(sizeof(Wire));
    needElements(n, sizeof(Wire));
    List l;
    l.reserve(n);
    for (std::size_t i = 0; i < n; ++i) l.emplace_back(static_cast<Out>(raw<Wire>()));
    return l;
  }

  std::size_t remaining() const { return data_.size() - pos_; }
  void need(std::size_t n) const {
    if (n > remaining()) throw CodecError("message corrupted: truncated data");
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

void requireEnd(const Reader& r) {
  if (!r.atEnd()) throw CodecError("message corrupted: unexpected trailing bytes");
}

}  // namespace

Bytes StandardMessageCodec::encode(const Value& value) {
  Bytes out;
  put(out, value);
  return out;
}

void StandardMessageCodec::encodeInto(Bytes& out, const Value& value) { put(out, value); }

Value StandardMessageCodec::decode(std::span<const std::uint8_t> message) {
  Reader r(message);
  Value v = r.value(0);
  requireEnd(r);
  return v;
}

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  Bytes out;
  put(out, Value(call.method));
  put(out, call.arguments);
  return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> message) {
  Reader r(message);
  Value name = r.value(0);
  auto method = name.getIf<std::string>();
  if (!method) throw CodecError("method call corrupted: method name is not a string");
  Value args = r.value(0);
  requireEnd(r);
  return {*method, std::move(args)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const Value& result) {
  Bytes out{0};
  put(out, result);
  return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                               const Value& details) {
  Bytes out{1};
  put(out, Value(code));
  put(out, message ? Value(*message) : Value());
  put(out, details);
  return out;
}

Bytes StandardMethodCodec::encodeResponse(const MethodResponse& response) {
  switch (response.kind) {
    case MethodResponse::Kind::Success: return encodeSuccessEnvelope(response.result);
    case MethodResponse::Kind::Error:
      return encodeErrorEnvelope(response.code, response.message, response.details);
    case MethodResponse::Kind::NotImplemented: break;
  }
  return {};
}

MethodResponse StandardMethodCodec::decodeResponse(std::span<const std::uint8_t> reply) {
  if (reply.empty()) return MethodResponse::notImplemented();
  Reader r(reply);
  std::uint8_t kind = r.byte();
  if (kind == 0) {
    Value v = r.value(0);
    requireEnd(r);
    return MethodResponse::success(std::move(v));
  }
  if (kind != 1) throw CodecError("envelope corrupted: unknown kind");
  Value code = r.value(0);
  Value message = r.value(0);
  Value details = r.value(0);
  // Some senders add a stack trace (string or null) after the details.
  if (!r.atEnd()) {
    Value trace = r.value(0);
    if (!trace.isNull() && !trace.is<std::string>()) throw CodecError("envelope corrupted: bad stack trace");
  }
  requireEnd(r);
  auto c = code.getIf<std::string>();
  if (!c) throw CodecError("envelope corrupted: error code is not a string");
  if (!message.isNull() && !message.is<std::string>()) throw CodecError("envelope corrupted: bad error message");
  std::optional<std::string> m;
  if (auto s = message.getIf<std::string>()) m = *s;
  return MethodResponse::error(*c, std::move(m), std::move(details));
}

}  // namespace veltra::platform::messaging
