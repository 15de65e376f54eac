#include "veltra/core/shared/utils/extensions/string_extension.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veltra::core {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space as regular expressions and trimming know it.
bool isWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0xFEFF; }

// Decomposes, drops the combining marks, then spells the remaining Latin letters in ASCII (Æ -> AE, Ø -> O).
// A transliterator is not safe to share between threads, so each thread has its own.
const icu::Transliterator& folder() {
  thread_local std::unique_ptr<icu::Transliterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "NFD; [:Nonspacing Mark:] Remove; NFC; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) throw std::runtime_error(std::string("Cannot load the text folder: ") + u_errorName(status));
    return t;
  }();
  return *instance;
}

bool isTrimmedSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The character of the well-formed UTF-8 sequence s[at, at + length), or none.
std::optional<char32_t> decodedAt(std::string_view s, std::size_t at, std::size_t length) {
  if (at + length > s.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  if (length == 1) return byte(0) < 0x80 ? std::optional<char32_t>(byte(0)) : std::nullopt;
  const unsigned char lead = byte(0);
  char32_t c = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  if ((length == 2 && (lead & 0xE0) != 0xC0) || (length == 3 && (lead & 0xF0) != 0xE0) ||
      (length == 4 && (lead & 0xF8) != 0xF0)) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return c;
}

// The length of the white space that starts (or, with `fromEnd`, ends) at the given edge of s, or 0.
std::size_t spaceAt(std::string_view s, std::size_t edge, bool fromEnd) {
  for (std::size_t length = 1; length <= 3; ++length) {
    if (fromEnd && length > edge) break;
    const std::size_t at = fromEnd ? edge - length : edge;
    if (auto c = decodedAt(s, at, length); c && isTrimmedSpace(*c)) return length;
  }
  return 0;
}

}  // namespace

std::string toSnakeCase(std::string_view text) {
  if (text.empty()) return {};
  // "([A-Z])([A-Z][a-z])" -> "$1_$2"; matches of this pattern cannot overlap, so one scan finds them all.
  std::string first;
  first.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    first += text[i];
    if (i + 2 < text.size() && isUpper(text[i]) && isUpper(text[i + 1]) && isLower(text[i + 2])) first += '_';
  }
  // "([a-z0-9])([A-Z])" -> "$1_$2".
  std::string second;
  second.reserve(first.size() + 8);
  for (std::size_t i = 0; i < first.size(); ++i) {
    second += first[i];
    if (i + 1 < first.size() && (isLower(first[i]) || isDigit(first[i])) && isUpper(first[i + 1])) second += '_';
  }
  auto lowered = fromUtf8(second);
  lowered.toLower(icu::Locale::getRoot());
  return toUtf8(lowered);
}

std::string normalize(std::string_view text) {
  // Plain ASCII folds to itself: only trimming and lower case are left, without a round trip through ICU.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    std::string out(text.substr(start, end - start));
    for (char& c : out) {
      if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  auto u = fromUtf8(text);
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end && isWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    int32_t before = u.moveIndex32(end, -1);
    if (!isWhiteSpace(u.char32At(before))) break;
    end = before;
  }
  icu::UnicodeString trimmed(u, start, end - start);
  folder().transliterate(trimmed);
  trimmed.toLower(icu::Locale::getRoot());
  return toUtf8(trimmed);
}

std::string toSentenceCase(std::string_view text) {
  if (text.empty()) return {};
  auto u = fromUtf8(text);
  u.toLower(icu::Locale::getRoot());
  // "(^|[.!?]\s+)([a-z])": a lower-case ASCII letter at the start, or after a sentence mark and white space.
  for (int32_t i = 0; i < u.length(); ++i) {
    char16_t c = u.charAt(i);
    if (c < u'a' || c > u'z') continue;
    bool raise = i == 0;
    if (!raise) {
      int32_t j = i;
      while (j > 0 && isWhiteSpace(u.charAt(j - 1))) --j;
      raise = j < i && j > 0 && (u.charAt(j - 1) == u'.' || u.charAt(j - 1) == u'!' || u.charAt(j - 1) == u'?');
    }
    if (raise) u.setCharAt(i, static_cast<char16_t>(c - u'a' + u'A'));
  }
  return toUtf8(u);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string unicodeTrimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    const std::size_t n = spaceAt(s.substr(0, e), b, false);
    if (n == 0) break;
    b += n;
  }
  while (e > b) {
    const std::size_t n = spaceAt(s.substr(0, e), e, true);
    if (n == 0 || e - n < b) break;
    e -= n;
  }
  return std::string(s.substr(b, e - b));
}

std::string unicodeLower(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return asciiLower(text);
  }
  auto u = fromUtf8(text);
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

int compareByCodeUnits(std::string_view a, std::string_view b) {
  // UTF-8 bytes order as code points do; UTF-16 differs only where a character above U+FFFF meets one at or above
  // U+E000.
  return fromUtf8(a).compare(fromUtf8(b));
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace veltra::core
