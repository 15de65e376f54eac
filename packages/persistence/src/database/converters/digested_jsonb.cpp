#include "veltra/persistence/database/converters/digested_jsonb.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace veltra::persistence {

namespace {

// Next code point of UTF-8 text (invalid bytes are taken one by one).
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (i + static_cast<std::size_t>(extra) >= s.size() + (extra ? 0 : 1)) extra = 0;
  char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

// Ordering by UTF-16 code units: like code points, except that supplementary characters (surrogate pairs,
// 0xD800-0xDBFF) come before U+E000..U+FFFF.
bool lessUtf16(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextCodePoint(a, i), y = nextCodePoint(b, j);
    if (x == y) continue;
    auto unit = [](char32_t c) -> char32_t { return c >= 0x10000 ? 0xD800 + ((c - 0x10000) >> 10) : c; };
    char32_t ux = unit(x), uy = unit(y);
    if (ux != uy) return ux < uy;
    // Same high surrogate: the low surrogates decide, which follow the code points.
    return x < y;
  }
  return i >= a.size() && j < b.size();
}

void writeNumber(const Json& json, std::string& out) {
  if (json.is_number_float()) {
    double d = json.get<double>();
    if (!std::isfinite(d)) {
      out += "null";
      return;
    }
  }
  out += json.dump();
}

void writeCompact(const Json& json, std::string& out) {
  switch (json.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = json.begin(); it != json.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += it.key();
        out += "\":";
        writeCompact(it.value(), out);
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : json) {
        if (!first) out += ',';
        first = false;
        writeCompact(e, out);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::string: {
      out += '"';
      for (char c : json.get_ref<const std::string&>()) {
        switch (c) {
          case '\\': out += "\\\\"; break;
          case '"': out += "\\\""; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          default: out += c;
        }
      }
      out += '"';
      break;
    }
    case nlohmann::json::value_t::boolean: out += json.get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::null: out += "null"; break;
    case nlohmann::json::value_t::binary:
      throw std::invalid_argument("Binary data is not a JSON value");
    case nlohmann::json::value_t::discarded:
      throw std::invalid_argument("A discarded value is not a JSON value");
    default: writeNumber(json, out);
  }
}

// ---- JSONB ---------------------------------------------------------------------------------------------
enum : std::uint8_t {
  kNull = 0, kTrue = 1, kFalse = 2, kInt = 3, kInt5 = 4, kFloat = 5, kFloat5 = 6,
  kText = 7, kTextJ = 8, kText5 = 9, kTextRaw = 10, kArray = 11, kObject = 12
};

void writeHeader(platform::sql::Blob& out, std::uint8_t type, std::size_t size) {
  if (size <= 11) {
    out.push_back(static_cast<std::uint8_t>((size << 4) | type));
  } else if (size <= 0xFF) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | type));
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(static_cast<std::uint8_t>(0xD0 | type));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(size));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xE0 | type));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  }
}

void writePayload(platform::sql::Blob& out, std::uint8_t type, const std::string& payload) {
  writeHeader(out, type, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

void writeText(platform::sql::Blob& out, const std::string& s) {
  bool plain = std::none_of(s.begin(), s.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  writePayload(out, plain ? kText : kTextRaw, s);
}

void encode(const Json& json, platform::sql::Blob& out) {
  switch (json.type()) {
    case nlohmann::json::value_t::null: out.push_back(kNull); break;
    case nlohmann::json::value_t::boolean: out.push_back(json.get<bool>() ? kTrue : kFalse); break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: writePayload(out, kInt, json.dump()); break;
    case nlohmann::json::value_t::number_float: {
      double d = json.get<double>();
      if (!std::isfinite(d)) {
        out.push_back(kNull);
      } else {
        writePayload(out, kFloat, json.dump());
      }
      break;
    }
    case nlohmann::json::value_t::string: writeText(out, json.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: {
      platform::sql::Blob body;
      if (json.is_array()) {
        for (const auto& e : json) encode(e, body);
      } else {
        for (auto it = json.begin(); it != json.end(); ++it) {
          writeText(body, it.key());
          encode(it.value(), body);
        }
      }
      writeHeader(out, json.is_array() ? kArray : kObject, body.size());
      out.insert(out.end(), body.begin(), body.end());
      break;
    }
    default: throw std::invalid_argument("Not a JSON value");
  }
}

[[noreturn]] void badJsonb(const char* why) { throw JsonFormatError(std::string("Malformed JSONB: ") + why); }

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Text with JSON (and JSON5) escapes.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) badJsonb("escape at the end of a text");
    char e = s[i];
    auto hex = [&](std::size_t n) {
      char32_t v = 0;
      for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= s.size()) badJsonb("short escape");
        char h = s[i + k];
        v <<= 4;
        if (h >= '0' && h <= '9') v |= static_cast<char32_t>(h - '0');
        else if (h >= 'a' && h <= 'f') v |= static_cast<char32_t>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') v |= static_cast<char32_t>(h - 'A' + 10);
        else badJsonb("bad hexadecimal digit");
      }
      i += n;
      return v;
    };
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '0': out += '\0'; break;
      case 'x': appendUtf8(out, hex(2)); break;
      case 'u': {
        char32_t cp = hex(4);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
          i += 2;
          char32_t low = hex(4);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, cp);
        break;
      }
      case '\n': break;  // JSON5 line continuation
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      default: out += e;  // \" \\ \/ \'
    }
  }
  return out;
}

Json decodeNumber(std::uint8_t type, const std::string& text) {
  if (type == kInt) {
    try {
      return Json::parse(text);
    } catch (const std::exception&) {
      badJsonb("bad integer");
    }
  }
  if (type == kInt5) {
    bool negative = !text.empty() && text[0] == '-';
    std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (text.size() < start + 3 || text[start] != '0' || (text[start + 1] != 'x' && text[start + 1] != 'X')) {
      badJsonb("bad JSON5 integer");
    }
    unsigned long long v = std::strtoull(text.c_str() + start + 2, nullptr, 16);
    if (negative) return Json(-static_cast<std::int64_t>(v));
    return Json(static_cast<std::uint64_t>(v));
  }
  double d = std::strtod(text.c_str(), nullptr);
  return Json(d);
}

Json decode(const platform::sql::Blob& b, std::size_t& pos, std::size_t end) {
  if (pos >= end) badJsonb("truncated");
  std::uint8_t head = b[pos++];
  std::uint8_t type = head & 0x0F;
  std::size_t size = head >> 4;
  int extra = size == 12 ? 1 : size == 13 ? 2 : size == 14 ? 4 : size == 15 ? 8 : 0;
  if (extra) {
    if (pos + static_cast<std::size_t>(extra) > end) badJsonb("truncated size");
    size = 0;
    for (int k = 0; k < extra; ++k) size = (size << 8) | b[pos++];
  }
  if (size > end - pos) badJsonb("element larger than its container");
  std::size_t stop = pos + size;
  auto payload = [&] { return std::string(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(stop)); };
  Json out;
  switch (type) {
    case kNull: out = nullptr; break;
    case kTrue: out = true; break;
    case kFalse: out = false; break;
    case kInt: case kInt5: case kFloat: case kFloat5: out = decodeNumber(type, payload()); break;
    case kText: case kTextRaw: out = payload(); break;
    case kTextJ: case kText5: out = unescape(payload()); break;
    case kArray: {
      out = Json::array();
      std::size_t p = pos;
      while (p < stop) out.push_back(decode(b, p, stop));
      break;
    }
    case kObject: {
      out = Json::object();
      std::size_t p = pos;
      while (p < stop) {
        Json key = decode(b, p, stop);
        if (!key.is_string()) badJsonb("object label is not text");
        if (p >= stop) badJsonb("object label without value");
        out[key.get<std::string>()] = decode(b, p, stop);
      }
      break;
    }
    default: badJsonb("reserved element type");
  }
  pos = stop;
  return out;
}

}  // namespace

Json JsonKeyAlphabeticalSorter::sort(const Json& json) {
  if (json.is_object()) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    std::stable_sort(keys.begin(), keys.end(), lessUtf16);
    Json out = Json::object();
    for (const auto& k : keys) out[k] = sort(json.at(k));
    return out;
  }
  if (json.is_array()) {
    Json out = Json::array();
    for (const auto& e : json) out.push_back(sort(e));
    return out;
  }
  return json;
}

std::string compactJsonText(const Json& json) {
  std::string out;
  writeCompact(json, out);
  return out;
}

std::string HashUtils::calculateJsonDigest(const Json& json) { return sha1Hex(compactJsonText(json)); }

std::string HashUtils::sha1Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  static const char* hexDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += hexDigits[md[i] >> 4];
    hex += hexDigits[md[i] & 0x0F];
  }
  return hex;
}

platform::sql::Blob encodeJsonb(const Json& json) {
  platform::sql::Blob out;
  encode(json, out);
  return out;
}

Json decodeJsonb(const platform::sql::Blob& bytes) {
  std::size_t pos = 0;
  Json out = decode(bytes, pos, bytes.size());
  if (pos != bytes.size()) badJsonb("trailing bytes");
  return out;
}

DigestedValue DigestedValue::fromValue(const Json& json) {
  Json sorted = JsonKeyAlphabeticalSorter::sort(json);
  std::string digest = HashUtils::calculateJsonDigest(sorted);
  return DigestedValue{std::move(digest), std::move(sorted)};
}

std::optional<DigestedValue> DigestedValue::fromJson(const Json& json) {
  if (!json.is_object() || !json.contains("digest") || !json.contains("value")) return std::nullopt;
  const Json& d = json.at("digest");
  if (!d.is_string()) throw JsonTypeError("The \"digest\" of a digested value must be text");
  return DigestedValue{d.get<std::string>(), json.at("value")};
}

Json DigestedValue::toJson() const {
  Json out = Json::object();
  out["digest"] = digest;
  out["value"] = value;
  return out;
}

Json DigestedJsonb::wrapWithDigest(const Json& json) { return DigestedValue::fromValue(json).toJson(); }

Json DigestedJsonb::extractValueOrOriginal(const Json& json) {
  if (auto wrapped = DigestedValue::fromJson(json)) return wrapped->value;
  return json;
}

platform::sql::SqlValue DigestedJsonb::toSqlJson(const Json& json) { return encodeJsonb(wrapWithDigest(json)); }

Json DigestedJsonb::fromSqlJson(const platform::sql::SqlValue& v) {
  if (auto* blob = std::get_if<platform::sql::Blob>(&v)) return decodeJsonb(*blob);
  if (auto* text = std::get_if<std::string>(&v)) {
    try {
      return Json::parse(*text);
    } catch (const nlohmann::json::parse_error& e) {
      throw JsonFormatError(std::string("Not JSON text: ") + e.what());
    }
  }
  throw JsonTypeError("A JSON column holds " + platform::sql::describe(v));
}

}  // namespace veltra::persistence
