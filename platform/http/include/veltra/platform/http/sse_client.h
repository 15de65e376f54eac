#pragma once
// A client of server-sent event streams: a streamed GET ("Accept: text/event-stream") sent through a request
// adapter that the caller supplies (usually its authenticated client), the reply's UTF-8 lines parsed into
// events, and three callbacks: the stream of events once the reply is in, an error (a status other than 200, a
// content type other than "text/event-stream", a failed request, a transfer that breaks, or an event over the size
// limit), and the end of the stream. It never reconnects by itself. A reader that pauses the event stream pauses
// the transfer too.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "veltra/platform/http/http.h"

namespace veltra::platform::http {

// One event: its "event" field, its "data" lines (each followed by a line break), and the last "id" seen.
struct ServerSentEvent {
  std::string event;
  std::string data;
  std::string id;
  bool operator==(const ServerSentEvent&) const = default;
};

// The most bytes one line, or the fields of one event together, may hold. A stream that sends more is failed:
// otherwise an event that never ends, or a line without a break, grows without bound.
inline constexpr std::size_t kMaxServerSentEventBytes = 8 * 1024 * 1024;

// Incremental parser of the event-stream format. Lines end with CRLF, LF or CR, also when the ending is split
// across two chunks; lines starting with ":" are comments; a blank line ends an event. Only a block with a "data"
// field is an event ("event" or "id" alone dispatch nothing, though the id is kept); a block the stream ends in
// the middle of is dropped. Field values are decoded as UTF-8, each invalid sequence becoming U+FFFD.
class ServerSentEventParser {
 public:
  // Gets each event as it ends. It may take the event's strings (move them out) to keep them; a handler that only
  // reads them leaves their buffers to the next event, so a stream of events costs no allocation per event.
  using Handler = std::function<void(ServerSentEvent&&)>;

  explicit ServerSentEventParser(std::size_t maxEventBytes = kMaxServerSentEventBytes) : maxBytes_(maxEventBytes) {}

  // False once the stream broke the size limit (see failure()); nothing more is parsed then.
  bool feed(std::string_view bytes, const Handler& emit);
  const std::string& failure() const { return failure_; }

 private:
  struct Lines;
  // `ascii`: every byte of the line is known to be ASCII, so nothing needs decoding. False once the stream failed.
  bool line(std::string_view text, bool ascii, const Handler& emit);
  bool fail(std::string message);

  std::size_t maxBytes_;
  std::string partial_;
  bool partialAscii_ = true;  // every byte of partial_ is ASCII
  bool afterCarriageReturn_ = false;
  bool started_ = false;
  ServerSentEvent pending_;
  bool hasData_ = false;
  std::string lastId_;
  std::string failure_;
};

// The text with every invalid UTF-8 sequence replaced by U+FFFD, as the standard's decoder does (one for each
// maximal part of a sequence that cannot go on).
std::string decodeUtf8Lossy(std::string_view bytes);

// Sends the prepared request (a GET whose reply body is a stream) and hands over the reply.
using SseRequestAdapter = std::function<Future<Response>(RequestOptions)>;

// Sends through `client`: its base URL, headers, status check and interceptors, with the request's path, query,
// headers, response type and cancel token.
SseRequestAdapter clientAdapter(std::shared_ptr<HttpClient> client);

class SseClient : public std::enable_shared_from_this<SseClient> {
 public:
  struct Handlers {
    std::function<void(Stream<ServerSentEvent>)> onSuccess;
    std::function<void(std::string message)> onError;
    std::function<void()> onClose;
    // Each part of the reply's body as it arrives, before its events: a stream busy with one long event is alive.
    std::function<void()> onBytes;
  };

  // `maxEventBytes`: the largest line, or event, its streams read; a larger one fails the stream.
  static std::shared_ptr<SseClient> create(std::size_t maxEventBytes = kMaxServerSentEventBytes);

  // Starts the request and returns once it is under way; an open connection is dropped first. The callbacks of
  // a connection run on this loop, each at most once, and never after disconnect().
  Future<void> connect(std::string url, SseRequestAdapter adapter, Handlers handlers, Headers headers = {});
  // Stops the reading (the transfer is cancelled) and closes the event stream.
  Future<void> disconnect();
  bool isConnected() const { return static_cast<bool>(current_); }

 private:
  explicit SseClient(std::size_t maxEventBytes) : maxEventBytes_(maxEventBytes) {}
  struct Connection;
  static Future<void> run(std::shared_ptr<Connection> connection, Future<Response> reply);
  static void drop(const std::shared_ptr<Connection>& connection);

  std::size_t maxEventBytes_;
  std::shared_ptr<Connection> current_;
};

// The message of a failed stream request: the status and reason when there was a reply.
std::string describeStreamFailure(const HttpException& error);

}  // namespace veltra::platform::http
