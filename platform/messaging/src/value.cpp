#include "veltra/platform/messaging/value.h"

#include <sstream>

namespace veltra::platform::messaging {

bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

const Value* Value::find(std::string_view key) const {
  auto map = getIf<Map>();
  if (!map) return nullptr;
  for (const auto& e : *map) {
    if (auto k = e.key.getIf<std::string>(); k && *k == key) return &e.value;
  }
  return nullptr;
}

const std::string* Value::findString(std::string_view key) const {
  auto v = find(key);
  return v ? v->getIf<std::string>() : nullptr;
}

namespace {

void write(std::ostringstream& out, const Value& v) {
  switch (v.type()) {
    case ValueType::Null: out << "null"; break;
    case ValueType::Bool: out << (v.as<bool>() ? "true" : "false"); break;
    case ValueType::Int: out << v.as<std::int64_t>(); break;
    case ValueType::Double: out << v.as<double>(); break;
    case ValueType::String: out << '"' << v.as<std::string>() << '"'; break;
    case ValueType::Bytes: out << "bytes[" << v.as<Bytes>().size() << "]"; break;
    case ValueType::List: {
      out << '[';
      bool first = true;
      for (const auto& e : v.as<List>()) {
        if (!first) out << ", ";
        first = false;
        write(out, e);
      }
      out << ']';
      break;
    }
    case ValueType::Map: {
      out << '{';
      bool first = true;
      for (const auto& e : v.as<Map>()) {
        if (!first) out << ", ";
        first = false;
        write(out, e.key);
        out << ": ";
        write(out, e.value);
      }
      out << '}';
      break;
    }
  }
}

}  // namespace

std::string toDebugString(const Value& v) {
  std::ostringstream out;
  write(out, v);
  return out.str();
}

}  // namespace veltra::platform::messaging
