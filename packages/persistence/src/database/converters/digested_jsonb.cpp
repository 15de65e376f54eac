#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/database/converters/stored_member_lists.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/json/ordered_objects.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/checked_values.h"
#include "database/converters/sha1_hex.h"
#include "veltra/platform/json/nesting.h"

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
    out += realText(json.get<double>());
    return;
  }
  out += json.dump();
}

[[noreturn]] void tooDeep() {
  throw JsonFormatError("JSON nested deeper than " + std::to_string(platform::json::kMaxNesting) + " levels");
}

void writeCompact(const Json& json, std::string& out, std::size_t depth) {
  if (json.is_structured() && depth >= platform::json::kMaxNesting) tooDeep();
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
        writeCompact(it.value(), out, depth + 1);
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
        writeCompact(e, out, depth + 1);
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
      throw std::invalid_argument("Unsupported JSON type.");
    case nlohmann::json::value_t::discarded:
      throw std::invalid_argument("Unsupported JSON type.");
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

void encode(const Json& json, platform::sql::Blob& out, std::size_t depth) {
  if (json.is_structured() && depth >= platform::json::kMaxNesting) tooDeep();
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
        for (const auto& e : json) encode(e, body, depth + 1);
      } else {
        for (auto it = json.begin(); it != json.end(); ++it) {
          writeText(body, it.key());
          encode(it.value(), body, depth + 1);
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A JSON number text parsed as the JSON reader parses it (so integers beyond 64 bits become reals, as they do
// when the engine's json() text is read).
Json parseNumberText(const std::string& text) {
  Json out = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!out.is_number()) badJsonb("bad number");
  return out;
}

// A JSON string literal of already checked content.
std::string parseStringLiteral(const std::string& quoted) {
  Json out = Json::parse(quoted, nullptr, /*allow_exceptions=*/false);
  if (!out.is_string()) badJsonb("bad text escape or encoding");
  return out.get<std::string>();
}

Json decodeInt(std::string_view t) {
  std::size_t j = 0;
  if (t.empty()) badJsonb("empty integer");
  if (t[0] == '-') {
    if (t.size() < 2) badJsonb("bad integer");
    j = 1;
  }
  for (std::size_t k = j; k < t.size(); ++k) {
    if (!isDigit(t[k])) badJsonb("bad integer");
  }
  if (t[j] == '0' && t.size() > j + 1) badJsonb("integer with a leading zero");
  if (t.size() - j <= 18) {
    std::int64_t v = 0;
    for (std::size_t k = j; k < t.size(); ++k) v = v * 10 + (t[k] - '0');
    return j ? Json(-v) : Json(static_cast<std::uint64_t>(v));
  }
  return parseNumberText(std::string(t));
}

// Hexadecimal integers, read as the engine's json() writes them: in decimal.
Json decodeInt5(std::string_view t) {
  std::size_t j = 0;
  if (t.size() < 3) badJsonb("bad JSON5 integer");
  const bool negative = t[0] == '-';
  if (negative) {
    if (t.size() < 4) badJsonb("bad JSON5 integer");
    j = 1;
  }
  if (t[j] != '0' || (t[j + 1] != 'x' && t[j + 1] != 'X')) badJsonb("bad JSON5 integer");
  std::uint64_t u = 0;
  bool overflow = false;
  for (std::size_t k = j + 2; k < t.size(); ++k) {
    const char c = t[k];
    if (!isHexDigit(c)) badJsonb("bad JSON5 integer");
    if ((u >> 60) != 0) {
      overflow = true;
    } else {
      u = u * 16 + static_cast<std::uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
  }
  // The engine writes such a value as 9.0e999, a real that JSON readers refuse: so is it refused here.
  if (overflow) badJsonb("JSON5 integer beyond the range of a real");
  return parseNumberText((negative ? "-" : "") + std::to_string(u));
}

// The engine's own check of a real: digits with one '.' or exponent at least; JSON5 reals may lack the digits
// on one side of the '.'.
Json decodeFloat(std::string_view t, bool json5) {
  std::size_t j = 0;
  const std::size_t k = t.size();
  int seen = 0;  // 1: '.' seen, 2: exponent seen
  if (k < 2) badJsonb("bad real");
  if (t[0] == '-') {
    if (k < 3) badJsonb("bad real");
    j = 1;
  }
  if (t[j] == '.') {
    if (!json5 || !isDigit(t[j + 1])) badJsonb("bad real");
    j += 2;
    seen = 1;
  } else if (t[j] == '0' && !json5) {
    if (j + 3 > k || (t[j + 1] != '.' && t[j + 1] != 'e' && t[j + 1] != 'E')) badJsonb("bad real");
    ++j;
  }
  for (; j < k; ++j) {
    const char c = t[j];
    if (isDigit(c)) continue;
    if (c == '.') {
      if (seen > 0) badJsonb("bad real");
      if (!json5 && (j == k - 1 || !isDigit(t[j + 1]))) badJsonb("bad real");
      seen = 1;
      continue;
    }
    if (c == 'e' || c == 'E') {
      if (seen == 2 || j == k - 1) badJsonb("bad real");
      if (t[j + 1] == '+' || t[j + 1] == '-') {
        ++j;
        if (j == k - 1) badJsonb("bad real");
      }
      seen = 2;
      continue;
    }
    badJsonb("bad real");
  }
  if (seen == 0) badJsonb("bad real");
  if (!json5) {
    // A checked real in JSON's form is read straight, to the same nearest double the JSON reader gives; what does
    // not fit one goes to the reader as before.
    double value = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + k, value);
    if (error == std::errc() && end == t.data() + k && std::isfinite(value)) return Json(value);
    return parseNumberText(std::string(t));
  }
  // The digit the JSON form needs beside a bare '.'.
  std::string text;
  std::size_t i = 0;
  if (t[0] == '-') {
    text += '-';
    i = 1;
  }
  if (t[i] == '.') text += '0';
  for (; i < k; ++i) {
    text += t[i];
    if (t[i] == '.' && (i + 1 == k || !isDigit(t[i + 1]))) text += '0';
  }
  return parseNumberText(text);
}

// Whether text needs no escapes, in one pass: plain text that is all ASCII needs no UTF-8 check after it (keys and
// digests almost always are); plain text with other bytes is checked as UTF-8 here, so a plain result is valid.
bool checkedPlainText(std::string_view t) {
  // Eight bytes at a time while none is a control, a quote, a backslash or beyond ASCII; the rest byte by byte.
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto hasZeroByte = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, t.data() + i, 8);
    if ((x & highs) != 0 || ((x - ones * 0x20) & highs) != 0 || hasZeroByte(x ^ (ones * '"')) ||
        hasZeroByte(x ^ (ones * '\\'))) {
      break;
    }
  }
  t.remove_prefix(i);
  bool ascii = true;
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20) return false;
    if (u >= 0x80) ascii = false;
  }
  if (!ascii && !isValidUtf8(t)) badJsonb("text that is not UTF-8");
  return true;
}

// Text that should need no escapes. The engine does not check that, and its json() writes such text between
// quotes as it is; it is read here the way that text would be read.
std::string decodePlainText(std::string_view t) {
  if (!checkedPlainText(t)) return parseStringLiteral("\"" + std::string(t) + "\"");
  return std::string(t);
}

std::string decodeRawText(std::string_view t) {
  if (!isValidUtf8(t)) badJsonb("text that is not UTF-8");
  return std::string(t);
}

void appendControlEscape(std::string& out, unsigned char c) {
  static const char* hex = "0123456789abcdef";
  out += "\\u00";
  out += hex[c >> 4];
  out += hex[c & 0x0F];
}

// Text with JSON escapes, or with JSON5 ones too: turned into a JSON string literal (JSON5 escapes become JSON
// ones) and read by the JSON reader, which also refuses unpaired surrogates and bytes that are not UTF-8.
std::string decodeEscapedText(std::string_view t, bool json5) {
  const std::size_t k = t.size();
  std::string literal = "\"";
  literal.reserve(k + 2);
  for (std::size_t j = 0; j < k; ++j) {
    const char c = t[j];
    if (c == '"') {
      if (!json5) badJsonb("unescaped quote in text");
      literal += "\\\"";
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      if (!json5) badJsonb("control character in text");
      appendControlEscape(literal, static_cast<unsigned char>(c));
      continue;
    }
    if (c != '\\') {
      literal += c;
      continue;
    }
    if (j + 1 >= k) badJsonb("escape at the end of a text");
    const char e = t[j + 1];
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        literal += '\\';
        literal += e;
        ++j;
        continue;
      case 'u':
        if (j + 5 >= k) badJsonb("short escape");
        for (std::size_t h = j + 2; h < j + 6; ++h) {
          if (!isHexDigit(t[h])) badJsonb("bad hexadecimal digit");
        }
        literal.append(t.substr(j, 6));
        j += 5;
        continue;
      default: break;
    }
    if (!json5) badJsonb("escape that JSON does not have");
    switch (e) {
      case '\'': literal += '\''; ++j; break;
      case 'v': literal += "\\u000b"; ++j; break;
      case '0': literal += "\\u0000"; ++j; break;
      case 'x':
        if (j + 3 >= k || !isHexDigit(t[j + 2]) || !isHexDigit(t[j + 3])) badJsonb("bad hexadecimal escape");
        literal += "\\u00";
        literal.append(t.substr(j + 2, 2));
        j += 3;
        break;
      case '\n': ++j; break;  // line continuations
      case '\r':
        ++j;
        if (j + 1 < k && t[j + 1] == '\n') ++j;
        break;
      case '\xe2':
        // U+2028 and U+2029 continue a line too.
        if (j + 3 >= k || t[j + 2] != '\x80' || (t[j + 3] != '\xa8' && t[j + 3] != '\xa9')) badJsonb("bad escape");
        j += 3;
        break;
      default: badJsonb("bad escape");
    }
  }
  literal += '"';
  return parseStringLiteral(literal);
}

// How many elements a container's payload holds, counted from their headers (for reserving room; the decoding
// itself refuses what is malformed).
std::size_t countElements(JsonbBytes b, std::size_t p, std::size_t stop) {
  std::size_t n = 0;
  while (p < stop) {
    std::size_t size = b[p++] >> 4;
    int extra = size == 12 ? 1 : size == 13 ? 2 : size == 14 ? 4 : size == 15 ? 8 : 0;
    if (extra) {
      if (p + static_cast<std::size_t>(extra) > stop) break;
      size = 0;
      for (int k = 0; k < extra; ++k) size = (size << 8) | b[p++];
    }
    if (size > stop - p) break;
    p += size;
    ++n;
  }
  return n;
}

// An element's header: its type, and where its payload lies. `pos` is left at the payload.
struct JsonbElement {
  std::uint8_t type;
  bool sizeBytes;  // the size was written after the header byte
  std::size_t stop;
  std::string_view payload;
};

JsonbElement readHeader(JsonbBytes b, std::size_t& pos, std::size_t end) {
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
  return {type, extra != 0, pos + size, std::string_view(reinterpret_cast<const char*>(b.data()) + pos, size)};
}

// The text of a text element, checked as its type asks.
std::string decodeText(const JsonbElement& e) {
  switch (e.type) {
    case kText: return decodePlainText(e.payload);
    case kTextRaw: return decodeRawText(e.payload);
    default: return decodeEscapedText(e.payload, e.type == kText5);
  }
}

bool isTextType(std::uint8_t type) { return type >= kText && type <= kTextRaw; }

// An object's label, read straight into the key it becomes.
std::string decodeLabel(JsonbBytes b, std::size_t& p, std::size_t stop) {
  if (!isTextType(b[p] & 0x0F)) badJsonb("object label is not text");
  JsonbElement label = readHeader(b, p, stop);
  p = label.stop;
  return decodeText(label);
}

Json decode(JsonbBytes b, std::size_t& pos, std::size_t end, std::size_t depth) {
  const JsonbElement e = readHeader(b, pos, end);
  const std::uint8_t type = e.type;
  const std::size_t stop = e.stop;
  const std::string_view payload = e.payload;
  Json out;
  switch (type) {
    case kNull: case kTrue: case kFalse:
      if (!payload.empty() || e.sizeBytes) badJsonb("a literal with a payload");
      out = type == kNull ? Json(nullptr) : Json(type == kTrue);
      break;
    case kInt: out = decodeInt(payload); break;
    case kInt5: out = decodeInt5(payload); break;
    case kFloat: case kFloat5: out = decodeFloat(payload, type == kFloat5); break;
    case kText: case kTextRaw: case kTextJ: case kText5: out = decodeText(e); break;
    case kArray: {
      if (depth >= platform::json::kMaxNesting) badJsonb("nested deeper than 1000 levels");
      out = Json::array();
      out.get_ref<Json::array_t&>().reserve(countElements(b, pos, stop));
      std::size_t p = pos;
      while (p < stop) out.push_back(decode(b, p, stop, depth + 1));
      break;
    }
    case kObject: {
      if (depth >= platform::json::kMaxNesting) badJsonb("nested deeper than 1000 levels");
      out = Json::object();
      out.get_ref<Json::object_t&>().reserve(countElements(b, pos, stop) / 2);
      std::size_t p = pos;
      // A repeated label keeps its first place and takes the last value; the key is moved in, not copied.
      platform::json::OrderedObjectFill<Json> members(out.get_ref<Json::object_t&>());
      while (p < stop) {
        std::string key = decodeLabel(b, p, stop);
        if (p >= stop) badJsonb("object label without value");
        Json value = decode(b, p, stop, depth + 1);
        members.slot(std::move(key)) = std::move(value);
      }
      break;
    }
    default: badJsonb("reserved element type");
  }
  pos = stop;
  return out;
}

}  // namespace

namespace {

Json sorted(const Json& json, std::size_t depth) {
  if (json.is_structured() && depth >= platform::json::kMaxNesting) tooDeep();
  if (json.is_object()) {
    // Members taken in place and appended: a label looked up, or added through the map, walks every member.
    using Member = Json::object_t::Container::value_type;
    const auto& members = static_cast<const Json::object_t::Container&>(json.get_ref<const Json::object_t&>());
    std::vector<const Member*> order;
    order.reserve(members.size());
    for (const auto& m : members) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return lessUtf16(a->first, b->first); });
    Json out = Json::object();
    auto& sortedMembers = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    sortedMembers.reserve(order.size());
    // The object's own labels, so none repeats.
    for (const Member* m : order) sortedMembers.emplace_back(m->first, sorted(m->second, depth + 1));
    return out;
  }
  if (json.is_array()) {
    Json out = Json::array();
    for (const auto& e : json) out.push_back(sorted(e, depth + 1));
    return out;
  }
  return json;
}

}  // namespace

Json JsonKeyAlphabeticalSorter::sort(const Json& json) { return sorted(json, 0); }

std::string compactJsonText(const Json& json) {
  std::string out;
  writeCompact(json, out, 0);
  return out;
}

std::string HashUtils::calculateJsonDigest(const Json& json) { return sha1Hex(compactJsonText(json)); }

namespace {
// Fetched once: the library's built-in digest objects look their implementation up again on every use, which
// costs more than hashing a change log's few values.
const EVP_MD* sha1Digest() {
  static const EVP_MD* const md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return fetched ? fetched : EVP_sha1();
  }();
  return md;
}
}  // namespace

void sha1HexInto(std::string_view text, char (&hex)[40]) {
  // One context per thread, reset for each digest: making and wiping one per call costs more than the hashing
  // of a change log's few values.
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Context context;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!context.ctx || EVP_DigestInit_ex2(context.ctx, sha1Digest(), nullptr) != 1 ||
      EVP_DigestUpdate(context.ctx, text.data(), text.size()) != 1 || EVP_DigestFinal_ex(context.ctx, md, &len) != 1 ||
      len != 20) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  static const char* hexDigits = "0123456789abcdef";
  for (unsigned int i = 0; i < len; ++i) {
    hex[2 * i] = hexDigits[md[i] >> 4];
    hex[2 * i + 1] = hexDigits[md[i] & 0x0F];
  }
}

std::string HashUtils::sha1Hex(const std::string& text) {
  char hex[40];
  sha1HexInto(text, hex);
  return std::string(hex, sizeof hex);
}

platform::sql::Blob encodeJsonb(const Json& json) {
  platform::sql::Blob out;
  encode(json, out, 0);
  return out;
}

Json decodeJsonb(const platform::sql::Blob& bytes) {
  std::size_t pos = 0;
  Json out = decode(JsonbBytes(bytes.data(), bytes.size()), pos, bytes.size(), 0);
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
  // What DigestedValue::fromJson takes for a wrapper, with its refusal of a digest that is no text; the value is
  // copied once, the digest not at all (every stored row of a JSON column comes through here).
  if (json.is_object()) {
    auto digest = json.find("digest");
    auto value = json.find("value");
    if (digest != json.end() && value != json.end()) {
      if (!digest->is_string()) throw JsonTypeError("The \"digest\" of a digested value must be text");
      return *value;
    }
  }
  return json;
}

namespace {
// A digest's text, checked as decodePlainText and decodeRawText check, without keeping it.
void checkDigestText(const JsonbElement& digest) {
  if (digest.type == kTextRaw) {
    if (!isValidUtf8(digest.payload)) badJsonb("text that is not UTF-8");
  } else if (digest.type != kText || !checkedPlainText(digest.payload)) {
    (void)decodeText(digest);
  }
}

// The wrapper's value element at `p` as a flat object, through the same checks in the same order as decode, so
// whatever fails here fails there first too. False, with nothing thrown, where the value takes another form.
bool readFlatObject(JsonbBytes b, std::size_t& p, std::size_t end, FlatJsonObject& out) {
  if ((b[p] & 0x0F) != kObject) return false;
  const JsonbElement object = readHeader(b, p, end);
  out.size = 0;
  for (std::size_t q = p; q < object.stop;) {
    const std::uint8_t labelType = b[q] & 0x0F;
    if (!isTextType(labelType)) badJsonb("object label is not text");
    if (labelType != kText) return false;
    const JsonbElement label = readHeader(b, q, object.stop);
    q = label.stop;
    if (!checkedPlainText(label.payload)) return false;
    if (q >= object.stop) badJsonb("object label without value");
    if ((b[q] & 0x0F) >= kArray || out.size == FlatJsonObject::kMaxMembers || out.find(label.payload)) return false;
    out.values[out.size] = decode(b, q, object.stop, 2);
    out.keys[out.size] = label.payload;
    ++out.size;
  }
  p = object.stop;
  return true;
}

// The wrapper's value out of JSONB bytes without making the digest's text: the digest is checked as decoding checks
// it, and every other element is decoded, so bytes refused by decodeJsonb are refused here too. Nullopt when the
// bytes hold no wrapper.
std::optional<Json> wrappedJsonbValue(JsonbBytes b) {
  std::size_t pos = 0;
  if (b.empty() || (b[0] & 0x0F) != kObject) return std::nullopt;
  const JsonbElement object = readHeader(b, pos, b.size());
  std::optional<Json> value;
  std::optional<bool> digestIsText;
  for (std::size_t p = pos; p < object.stop;) {
    std::string key = decodeLabel(b, p, object.stop);
    if (p >= object.stop) badJsonb("object label without value");
    if (key == "digest" && isTextType(b[p] & 0x0F)) {
      const JsonbElement digest = readHeader(b, p, object.stop);
      p = digest.stop;
      checkDigestText(digest);
      digestIsText = true;
      continue;
    }
    Json element = decode(b, p, object.stop, 1);
    if (key == "digest") {
      digestIsText = false;
    } else if (key == "value") {
      value = std::move(element);
    }
  }
  if (object.stop != b.size()) badJsonb("trailing bytes");
  if (!digestIsText || !value) return std::nullopt;
  if (!*digestIsText) throw JsonTypeError("The \"digest\" of a digested value must be text");
  return value;
}
}  // namespace

Json storedJsonValue(const platform::sql::SqlValue& v) {
  if (auto* blob = std::get_if<platform::sql::Blob>(&v)) {
    if (auto value = wrappedJsonbValue(JsonbBytes(blob->data(), blob->size()))) return std::move(*value);
  }
  Json json = DigestedJsonb::fromSqlJson(v);
  if (json.is_object()) {
    auto digest = json.find("digest");
    auto value = json.find("value");
    if (digest != json.end() && value != json.end()) {
      if (!digest->is_string()) throw JsonTypeError("The \"digest\" of a digested value must be text");
      return std::move(*value);
    }
  }
  return json;
}

namespace {
// The walk of wrappedJsonbValue over a wrapper whose value `readValue` reads flat; false, with nothing thrown, where
// the value takes another form, so the tree's reading is used instead.
template <class ReadValue>
bool readStoredWrapper(JsonbBytes b, ReadValue&& readValue) {
  std::size_t pos = 0;
  if (b.empty() || (b[0] & 0x0F) != kObject) return false;
  const JsonbElement object = readHeader(b, pos, b.size());
  bool digestSeen = false, digestIsText = false, valueSeen = false;
  for (std::size_t p = pos; p < object.stop;) {
    std::string key = decodeLabel(b, p, object.stop);
    if (p >= object.stop) badJsonb("object label without value");
    if (key == "digest" && isTextType(b[p] & 0x0F)) {
      const JsonbElement digest = readHeader(b, p, object.stop);
      p = digest.stop;
      checkDigestText(digest);
      digestSeen = digestIsText = true;
      continue;
    }
    if (key == "value") {
      if (valueSeen || !readValue(b, p, object.stop)) return false;
      valueSeen = true;
      continue;
    }
    (void)decode(b, p, object.stop, 1);
    if (key == "digest") {
      digestSeen = true;
      digestIsText = false;
    }
  }
  if (object.stop != b.size()) badJsonb("trailing bytes");
  return digestSeen && digestIsText && valueSeen;
}

// The wrapper's value element at `p` as an array of texts that need no escapes, through the same checks in the
// same order as decode. False, with nothing thrown, where the value takes another form.
bool readTextArray(JsonbBytes b, std::size_t& p, std::size_t end, std::vector<std::string_view>& out) {
  if ((b[p] & 0x0F) != kArray) return false;
  std::size_t q = p;
  const JsonbElement array = readHeader(b, q, end);
  out.clear();
  while (q < array.stop) {
    if ((b[q] & 0x0F) != kText) return false;
    const JsonbElement text = readHeader(b, q, array.stop);
    q = text.stop;
    if (!checkedPlainText(text.payload)) return false;
    out.push_back(text.payload);
  }
  p = array.stop;
  return true;
}
}  // namespace

bool flatStoredJsonbObject(const platform::sql::Blob& blob, FlatJsonObject& out) {
  return readStoredWrapper(JsonbBytes(blob.data(), blob.size()),
                           [&](JsonbBytes b, std::size_t& p, std::size_t end) { return readFlatObject(b, p, end, out); });
}

namespace {
// Where the stored object's members lie: the wrapper's value where both its members are there, else the bytes' own
// object (as extractValueOrOriginal takes them). None where that is not an object.
std::optional<JsonbElement> storedObject(JsonbBytes b, std::size_t& objectPos) {
  if (b.empty() || (b[0] & 0x0F) != kObject) return std::nullopt;
  std::size_t pos = 0;
  const JsonbElement top = readHeader(b, pos, b.size());
  // The wrapper's value where both its members are there, else the object itself (as extractValueOrOriginal takes it).
  std::optional<std::size_t> valueAt;
  bool digestSeen = false;
  for (std::size_t p = pos; p < top.stop;) {
    const std::string key = decodeLabel(b, p, top.stop);
    if (p >= top.stop) badJsonb("object label without value");
    if (key == "value") valueAt = p;
    if (key == "digest") digestSeen = true;
    std::size_t at = p;
    p = readHeader(b, at, top.stop).stop;
  }
  std::size_t objectAt = 0, end = b.size();
  if (digestSeen && valueAt) {
    if ((b[*valueAt] & 0x0F) != kObject) return std::nullopt;
    objectAt = *valueAt;
    end = top.stop;
  }
  objectPos = objectAt;
  const JsonbElement object = readHeader(b, objectPos, end);
  return object;
}

void collectPlainTexts(JsonbBytes b, std::size_t p, std::size_t stop, std::size_t depth,
                       std::vector<std::string_view>& out) {
  if (depth >= platform::json::kMaxNesting) badJsonb("nested deeper than 1000 levels");
  while (p < stop) {
    const JsonbElement e = readHeader(b, p, stop);
    if (e.type == kText) out.push_back(e.payload);
    if (e.type == kArray || e.type == kObject) collectPlainTexts(b, p, e.stop, depth + 1, out);
    p = e.stop;
  }
}
}  // namespace

std::vector<StoredListSize> storedJsonbListSizes(const platform::sql::Blob& blob,
                                                 std::initializer_list<std::string_view> keys) {
  std::vector<StoredListSize> out;
  const JsonbBytes b(blob.data(), blob.size());
  std::size_t p = 0;
  const auto object = storedObject(b, p);
  if (!object) return out;
  while (p < object->stop) {
    const std::string key = decodeLabel(b, p, object->stop);
    if (p >= object->stop) badJsonb("object label without value");
    const JsonbElement member = readHeader(b, p, object->stop);
    const std::size_t payload = p;
    p = member.stop;
    auto wanted = std::find(keys.begin(), keys.end(), std::string_view(key));
    if (wanted == keys.end() || (member.type != kArray && member.type != kObject)) continue;
    StoredListSize size{*wanted};
    if (member.type == kObject) {
      size.entries = countElements(b, payload, member.stop) / 2;
    } else {
      for (std::size_t q = payload; q < member.stop;) {
        const JsonbElement entry = readHeader(b, q, member.stop);
        if (entry.type == kArray) size.largestEntry = std::max(size.largestEntry, countElements(b, q, entry.stop));
        q = entry.stop;
        ++size.entries;
      }
    }
    out.push_back(size);
  }
  return out;
}

std::vector<std::string_view> storedJsonbMemberTexts(const platform::sql::Blob& blob, std::string_view key) {
  std::vector<std::string_view> out;
  const JsonbBytes b(blob.data(), blob.size());
  std::size_t p = 0;
  const auto object = storedObject(b, p);
  if (!object) return out;
  while (p < object->stop) {
    const std::string label = decodeLabel(b, p, object->stop);
    if (p >= object->stop) badJsonb("object label without value");
    const JsonbElement member = readHeader(b, p, object->stop);
    if (label == key && (member.type == kArray || member.type == kObject)) collectPlainTexts(b, p, member.stop, 2, out);
    p = member.stop;
  }
  return out;
}

bool textArrayOfStoredJsonb(JsonbBytes b, std::vector<std::string_view>& out) {
  return readStoredWrapper(b, [&](JsonbBytes bytes, std::size_t& p, std::size_t end) {
    return readTextArray(bytes, p, end, out);
  });
}

platform::sql::SqlValue DigestedJsonb::toSqlJson(const Json& json) { return encodeJsonb(wrapWithDigest(json)); }

Json DigestedJsonb::fromSqlJson(const platform::sql::SqlValue& v) {
  if (auto* blob = std::get_if<platform::sql::Blob>(&v)) return decodeJsonb(*blob);
  if (auto* text = std::get_if<std::string>(&v)) {
    return parseJsonText(*text);
  }
  throw JsonTypeError("A JSON column holds " + platform::sql::describe(v));
}

}  // namespace veltra::persistence
