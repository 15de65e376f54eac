#include "veltra/platform/http/sse_client.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace veltra::platform::http {

using async::StreamController;
using async::StreamHandlers;
using async::StreamSubscription;

namespace {

// Appends the bytes to `out` with every invalid UTF-8 sequence replaced by U+FFFD.
void appendUtf8Lossy(std::string& out, std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t copied = 0;  // bytes before this are already in `out`
  auto replace = [&](std::size_t from, std::size_t to) {
    out.append(bytes.substr(copied, from - copied));
    out.append(kReplacement);
    copied = to;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain ASCII, thirty-two and then eight bytes at a time: most of what a stream carries.
    while (i + 32 <= bytes.size()) {
      std::uint64_t words[4];
      std::memcpy(words, bytes.data() + i, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      replace(i, i + 1);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < needed; ++k, ++j) {
      if (j >= bytes.size()) break;
      const auto c = static_cast<unsigned char>(bytes[j]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
    }
    if (j - i == needed + 1) {
      i = j;
    } else {
      // The bytes that began a sequence become one U+FFFD; the byte that broke it is read afresh.
      replace(i, j);
      i = j;
    }
  }
  out.append(bytes.substr(copied));
}

// The end of a search for a line break: the scalar tail after a vector part.
std::size_t finishBreak(const char* data, std::size_t n, std::size_t i, bool high, bool& ascii) {
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '\n' || c == '\r') {
      ascii = !high;
      return i;
    }
    high = high || c >= 0x80;
  }
  ascii = !high;
  return std::string_view::npos;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELTRA_SSE_BREAKS 1
// Sixteen bytes at a time: the byte of the first CR or LF, and whether any byte before it has its top bit set.
inline std::size_t findBreakSse2(const char* data, std::size_t n, std::size_t i, bool& ascii) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  __m128i top = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned breaks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (breaks) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(breaks));
      const unsigned before = static_cast<unsigned>(_mm_movemask_epi8(v)) & ((1u << at) - 1u);
      ascii = _mm_movemask_epi8(top) == 0 && before == 0;
      return i + at;
    }
    top = _mm_or_si128(top, v);
  }
  return finishBreak(data, n, i, _mm_movemask_epi8(top) != 0, ascii);
}

// The same, thirty-two bytes at a time, on processors that have the wider registers.
// A byte is CR or LF exactly when it equals the entry its low four bits pick here: 0x0A and 0x0D pick themselves,
// every other entry differs from each byte that picks it, and a byte with its top bit set picks zero.
#define VELTRA_BREAKS_IN(v, table) _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v)

__attribute__((target("avx2"))) inline std::uint64_t mask(__m256i x) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
}

__attribute__((target("avx2"))) inline std::size_t findBreakAvx2(const char* data, std::size_t n, std::size_t i,
                                                                 bool& ascii) {
  const __m256i table = _mm256_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0,  //
                                         1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0);
  // The break at bit `at` of `breaks`; `high` holds the top bits of the same bytes, `before` those of earlier ones.
  auto found = [&](std::uint64_t breaks, std::uint64_t high, bool before, std::size_t base) {
    const auto at = static_cast<unsigned>(__builtin_ctzll(breaks));
    const std::uint64_t below = (std::uint64_t{1} << at) - 1u;
    ascii = !before && (high & below) == 0;
    return base + at;
  };
  __m256i top = _mm256_setzero_si256();
  // Most short lines (ids, names, the blank line that ends an event) end in their first thirty-two bytes.
  if (i + 32 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const auto breaks = static_cast<std::uint32_t>(_mm256_movemask_epi8(VELTRA_BREAKS_IN(v, table)));
    if (breaks) return found(breaks, static_cast<std::uint32_t>(_mm256_movemask_epi8(v)), false, i);
    top = v;
    i += 32;
  }
  // A hundred and twenty-eight bytes a round while no break shows (most of a long line); the round that holds one
  // tells where from the comparisons it made.
  for (; i + 128 <= n; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 96));
    const __m256i ba = VELTRA_BREAKS_IN(a, table);
    const __m256i bb = VELTRA_BREAKS_IN(b, table);
    const __m256i bc = VELTRA_BREAKS_IN(c, table);
    const __m256i bd = VELTRA_BREAKS_IN(d, table);
    const __m256i breaks = _mm256_or_si256(_mm256_or_si256(ba, bb), _mm256_or_si256(bc, bd));
    if (!_mm256_testz_si256(breaks, breaks)) {
      const bool before = _mm256_movemask_epi8(top) != 0;
      const std::uint64_t low = mask(ba) | mask(bb) << 32;
      if (low) return found(low, mask(a) | mask(b) << 32, before, i);
      const std::uint64_t highHalf = mask(bc) | mask(bd) << 32;
      return found(highHalf, mask(c) | mask(d) << 32, before || _mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0,
                   i + 64);
    }
    top = _mm256_or_si256(top, _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)));
  }
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const auto breaks = static_cast<std::uint32_t>(_mm256_movemask_epi8(VELTRA_BREAKS_IN(v, table)));
    if (breaks) {
      return found(breaks, static_cast<std::uint32_t>(_mm256_movemask_epi8(v)), _mm256_movemask_epi8(top) != 0, i);
    }
    top = _mm256_or_si256(top, v);
  }
  return finishBreak(data, n, i, _mm256_movemask_epi8(top) != 0, ascii);
}
#undef VELTRA_BREAKS_IN
#endif

// The next CR or LF at or after `from` (npos if none), in one pass that also tells whether every byte before it
// is ASCII: such a line needs no UTF-8 decoding, which is most of what a stream sends. One kind for each processor,
// each compiled into its own copy of the line loop so that a line costs no call to find.
#if defined(VELTRA_SSE_BREAKS)
struct Sse2Breaks {
  std::size_t operator()(const char* data, std::size_t n, std::size_t i, bool& ascii) const {
    return findBreakSse2(data, n, i, ascii);
  }
};
struct Avx2Breaks {
  __attribute__((target("avx2"))) std::size_t operator()(const char* data, std::size_t n, std::size_t i,
                                                        bool& ascii) const {
    return findBreakAvx2(data, n, i, ascii);
  }
};
#else
struct ScalarBreaks {
  std::size_t operator()(const char* data, std::size_t n, std::size_t i, bool& ascii) const {
    return finishBreak(data, n, i, false, ascii);
  }
};
#endif

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendUtf8Lossy(out, bytes);
  return out;
}

bool ServerSentEventParser::fail(std::string message) {
  failure_ = std::move(message);
  partial_.clear();
  partial_.shrink_to_fit();
  pending_ = {};
  return false;
}

__attribute__((always_inline)) inline bool ServerSentEventParser::line(std::string_view text, bool ascii,
                                                                     const Handler& emit) {
  if (text.empty()) {
    if (hasData_) {
      pending_.id.clear();
      pending_.id.append(lastId_);
      emit(std::move(pending_));
    }
    // Whatever the handler left is cleared, not freed: the next event writes into the same buffers. Room beyond
    // what ordinary events use is given back, so one very large event does not stay held by the stream.
    constexpr std::size_t kKeptDataBytes = 64 * 1024;
    pending_.event.clear();
    pending_.data.clear();
    if (pending_.data.capacity() > kKeptDataBytes) pending_.data.shrink_to_fit();
    hasData_ = false;
    return true;
  }
  // A line names a field by what comes before its first colon (the whole line if it has none). The three read here
  // are told apart by their first byte and then compared whole; comments (":"), "retry" and any other name are
  // ignored: the caller decides about reconnecting.
  auto value = [&](std::size_t nameLength) -> std::optional<std::string_view> {
    if (text.size() < nameLength) return std::nullopt;
    if (text.size() == nameLength) return std::string_view();
    if (text[nameLength] != ':') return std::nullopt;
    std::string_view v = text.substr(nameLength + 1);
    if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v;
  };
  switch (text.front()) {
    case 'd': {
      const auto v = value(4);
      if (!v || std::memcmp(text.data(), "data", 4) != 0) return true;
      // The line and its break in one allocation (the string still grows geometrically over many lines), unless
      // an earlier event left room enough.
      std::string& data = pending_.data;
      if (data.capacity() < data.size() + v->size() + 1) data.reserve(data.size() + v->size() + 1);
      if (ascii) {
        data.append(*v);
      } else {
        appendUtf8Lossy(data, *v);
      }
      data.push_back('\n');
      hasData_ = true;
      break;
    }
    case 'i': {
      const auto v = value(2);
      if (!v || text[1] != 'd' || v->find('\0') != std::string_view::npos) return true;
      if (ascii) {
        // Cleared and appended: cheaper than assign(), which allows for the value lying in the string itself.
        lastId_.clear();
        lastId_.append(*v);
      } else {
        lastId_ = decodeUtf8Lossy(*v);
      }
      return true;
    }
    case 'e': {
      const auto v = value(5);
      if (!v || std::memcmp(text.data(), "event", 5) != 0) return true;
      if (ascii) {
        pending_.event.clear();
        pending_.event.append(*v);
      } else {
        pending_.event = decodeUtf8Lossy(*v);
      }
      break;
    }
    default:
      return true;
  }
  if (pending_.data.size() + pending_.event.size() > maxBytes_) {
    return fail("The event stream sent an event larger than " + std::to_string(maxBytes_) + " bytes");
  }
  return true;
}


// The loop over a chunk's lines, written once and compiled for each kind of break search.
struct ServerSentEventParser::Lines {
  using Run = bool (*)(ServerSentEventParser&, std::string_view, const Handler&);

  template <class Breaks>
  __attribute__((always_inline)) static inline bool run(ServerSentEventParser& p, std::string_view bytes,
                                                         const Handler& emit) {
    const Breaks findBreak;
    std::size_t start = 0;
    bool ascii = false;
    const char* data = bytes.data();
    const std::size_t n = bytes.size();
    // Lines are cut at whichever of CR and LF comes first.
    for (std::size_t i = findBreak(data, n, 0, ascii); i != std::string_view::npos;
         i = findBreak(data, n, start, ascii)) {
      const char c = data[i];
      if (c == '\n' && p.afterCarriageReturn_ && i == start && p.partial_.empty()) {
        // The LF of a CRLF whose CR ended the previous chunk (or the previous line).
        p.afterCarriageReturn_ = false;
        start = i + 1;
        continue;
      }
      if (p.partial_.size() + (i - start) > p.maxBytes_) {
        return p.fail("The event stream sent a line longer than " + std::to_string(p.maxBytes_) + " bytes");
      }
      // A line inside this chunk is read where it lies; one begun in an earlier chunk is plain ASCII only if every
      // part was.
      std::string_view text = bytes.substr(start, i - start);
      bool plain = ascii;
      const bool joined = !p.partial_.empty();
      if (joined) {
        p.partial_.append(text);
        text = p.partial_;
        plain = p.partialAscii_ && ascii;
      }
      if (!p.line(text, plain, emit)) return false;
      if (joined) p.partial_.clear();
      p.afterCarriageReturn_ = c == '\r';
      start = i + 1;
    }
    if (start < n) {
      p.afterCarriageReturn_ = false;
      if (p.partial_.size() + (n - start) > p.maxBytes_) {
        return p.fail("The event stream sent a line longer than " + std::to_string(p.maxBytes_) + " bytes");
      }
      // The search that found no break looked at these bytes too.
      p.partialAscii_ = (p.partial_.empty() || p.partialAscii_) && ascii;
      p.partial_.append(bytes.substr(start));
    }
    return true;
  }

#if !defined(VELTRA_SSE_BREAKS)
  static bool scalar(ServerSentEventParser& p, std::string_view bytes, const Handler& emit) {
    return run<ScalarBreaks>(p, bytes, emit);
  }
#else
  static bool sse2(ServerSentEventParser& p, std::string_view bytes, const Handler& emit) {
    return run<Sse2Breaks>(p, bytes, emit);
  }
  __attribute__((target("avx2"))) static bool avx2(ServerSentEventParser& p, std::string_view bytes,
                                                   const Handler& emit) {
    return run<Avx2Breaks>(p, bytes, emit);
  }
#endif

  // Chosen once for the processor.
  static Run chosen() {
#if defined(VELTRA_SSE_BREAKS)
    static const Run best = __builtin_cpu_supports("avx2") ? &avx2 : &sse2;
    return best;
#else
    return &scalar;
#endif
  }
};

bool ServerSentEventParser::feed(std::string_view bytes, const Handler& emit) {
  if (!failure_.empty()) return false;
  if (!started_ && !bytes.empty()) {
    // A byte-order mark may open the stream; it is not part of the first line.
    partial_.append(bytes);
    if (partial_.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, partial_.size()) == partial_) return true;
    started_ = true;
    if (partial_.rfind("\xEF\xBB\xBF", 0) == 0) partial_.erase(0, 3);
    std::string first = std::move(partial_);
    partial_.clear();
    return feed(first, emit);
  }
  return Lines::chosen()(*this, bytes, emit);
}

struct SseClient::Connection {
  explicit Connection(std::size_t maxEventBytes) : parser(maxEventBytes) {}
  Handlers handlers;
  CancelToken token;
  StreamSubscription bytes;
  std::optional<StreamController<ServerSentEvent>> events;
  ServerSentEventParser parser;
  bool active = true;

  // The error or the end, once, unless the connection was dropped.
  void fail(const std::string& message) {
    if (!active) return;
    active = false;
    if (events) events->close().ignore();
    if (handlers.onError) handlers.onError(message);
  }
  void end() {
    if (!active) return;
    active = false;
    if (events) events->close().ignore();
    if (handlers.onClose) handlers.onClose();
  }
};

SseRequestAdapter clientAdapter(std::shared_ptr<HttpClient> client) {
  return [client = std::move(client)](RequestOptions request) {
    RequestOptions options = client->prepare(request.method, request.path);
    for (const auto& [name, values] : request.headers.entries()) {
      for (const auto& v : values) options.headers.set(name, v);
    }
    options.queryParameters = std::move(request.queryParameters);
    options.responseType = request.responseType;
    options.cancelToken = std::move(request.cancelToken);
    return client->fetch(std::move(options));
  };
}

std::string describeStreamFailure(const HttpException& error) {
  if (const auto& r = error.response(); r && r->statusCode) {
    std::string out = "Unexpected status code " + std::to_string(*r->statusCode);
    if (!r->statusMessage.empty()) out += " " + r->statusMessage;
    return out;
  }
  return error.message();
}

namespace {
// "Text/Event-Stream; charset=utf-8" is "text/event-stream".
std::string mediaType(std::string_view type) {
  std::string out;
  for (char ch : type.substr(0, type.find(';'))) {
    if (ch != ' ' && ch != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

// Stops a reply's transfer that nobody will read.
void cancelUnread(Response& response) {
  if (response.stream) response.stream->listen(StreamHandlers<Bytes>()).cancel().ignore();
}
}  // namespace

std::shared_ptr<SseClient> SseClient::create(std::size_t maxEventBytes) {
  return std::shared_ptr<SseClient>(new SseClient(maxEventBytes));
}

Future<void> SseClient::connect(std::string url, SseRequestAdapter adapter, Handlers handlers, Headers headers) {
  if (current_) drop(std::exchange(current_, nullptr));
  auto connection = std::make_shared<Connection>(maxEventBytes_);
  connection->handlers = std::move(handlers);
  current_ = connection;
  RequestOptions options;
  options.method = "GET";
  options.path = std::move(url);
  options.headers = std::move(headers);
  options.headers.set("Accept", "text/event-stream");
  options.headers.set("Cache-Control", "no-cache");
  options.responseType = ResponseType::stream;
  options.cancelToken = connection->token;
  Future<Response> reply;
  try {
    reply = adapter(std::move(options));
  } catch (const HttpException& e) {
    reply = Future<Response>::error(std::make_exception_ptr(e));
  } catch (...) {
    reply = Future<Response>::error(std::current_exception());
  }
  run(connection, std::move(reply)).ignore();
  return Future<void>::value();
}

Future<void> SseClient::run(std::shared_ptr<Connection> c, Future<Response> reply) {
  std::optional<Response> response;
  std::string failure;
  try {
    response = co_await reply;
  } catch (const HttpException& e) {
    failure = describeStreamFailure(e);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "The event stream request failed";
  }
  if (!response) {
    c->fail(failure);
    co_return;
  }
  if (!c->active) {
    cancelUnread(*response);
    co_return;
  }
  // Only a 200 that is an event stream is read as one: a 204, or a JSON error page sent as 200, fails.
  int status = response->statusCode.value_or(0);
  if (status != 200 || !response->stream) {
    cancelUnread(*response);
    std::string message = "Unexpected status code " + std::to_string(status);
    if (!response->statusMessage.empty()) message += " " + response->statusMessage;
    c->fail(message);
    co_return;
  }
  if (auto type = response->headers.value("content-type").value_or(""); mediaType(type) != "text/event-stream") {
    cancelUnread(*response);
    c->fail("Unexpected content type " + (type.empty() ? std::string("(none)") : type));
    co_return;
  }
  c->events.emplace();
  std::weak_ptr<Connection> weak = c;
  // The stream keeps each event, so it takes the parser's strings.
  const ServerSentEventParser::Handler emit = [weak](ServerSentEvent&& e) {
    if (auto self = weak.lock(); self && self->active) self->events->add(std::move(e));
  };
  // A reader that pauses the events pauses the bytes, and through them the transfer.
  c->events->setOnPause([weak] {
    if (auto self = weak.lock()) self->bytes.pause();
  });
  c->events->setOnResume([weak] {
    if (auto self = weak.lock()) self->bytes.resume();
  });
  c->bytes = response->stream->listen(
      [weak, emit](Bytes chunk) {
        auto self = weak.lock();
        if (!self || !self->active) return;
        if (self->handlers.onBytes) self->handlers.onBytes();
        if (!self->active) return;
        if (!self->parser.feed(chunk, emit)) {
          self->bytes.cancel().ignore();
          self->fail(self->parser.failure());
        }
      },
      [weak](std::exception_ptr e) {
        auto self = weak.lock();
        if (!self) return;
        try {
          std::rethrow_exception(e);
        } catch (const HttpException& h) {
          self->fail(h.message());
        } catch (const std::exception& x) {
          self->fail(x.what());
        } catch (...) {
          self->fail("The event stream failed");
        }
      },
      [weak] {
        if (auto self = weak.lock()) self->end();
      });
  if (c->handlers.onSuccess) c->handlers.onSuccess(c->events->stream());
}

void SseClient::drop(const std::shared_ptr<Connection>& c) {
  c->active = false;
  c->token.cancel("The event stream was disconnected");
  c->bytes.cancel().ignore();
  if (c->events) c->events->close().ignore();
}

Future<void> SseClient::disconnect() {
  if (current_) drop(std::exchange(current_, nullptr));
  return Future<void>::value();
}

}  // namespace veltra::platform::http
