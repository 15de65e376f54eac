#pragma once
// A client of server-sent event streams: a streamed GET ("Accept: text/event-stream") sent through a request
// adapter that the caller supplies (usually its authenticated client), the reply's UTF-8 lines parsed into
// events, and three callbacks: the stream of events once the reply is in, an error (a refused status, a failed
// request or a transfer that breaks), and the end of the stream. It never reconnects by itself.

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

// Incremental parser of the event-stream format. Lines end with CRLF, LF or CR, also when the ending is split
// across two chunks; lines starting with ":" are comments; a blank line ends an event. An event block with no
// field at all (only comments) is not an event; a block the stream ends in the middle of is dropped.
class ServerSentEventParser {
 public:
  void feed(std::string_view bytes, const std::function<void(ServerSentEvent)>& emit);

 private:
  void line(std::string_view text, const std::function<void(ServerSentEvent)>& emit);

  std::string partial_;
  bool afterCarriageReturn_ = false;
  bool started_ = false;
  ServerSentEvent pending_;
  bool hasFields_ = false;
  std::string lastId_;
};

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
  };

  static std::shared_ptr<SseClient> create();

  // Starts the request and returns once it is under way; an open connection is dropped first. The callbacks of
  // a connection run on this loop, each at most once, and never after disconnect().
  Future<void> connect(std::string url, SseRequestAdapter adapter, Handlers handlers, Headers headers = {});
  // Stops the reading (the transfer is cancelled) and closes the event stream.
  Future<void> disconnect();
  bool isConnected() const { return static_cast<bool>(current_); }

 private:
  SseClient() = default;
  struct Connection;
  static Future<void> run(std::shared_ptr<Connection> connection, Future<Response> reply);
  static void drop(const std::shared_ptr<Connection>& connection);

  std::shared_ptr<Connection> current_;
};

// The message of a failed stream request: the status and reason when there was a reply.
std::string describeStreamFailure(const HttpException& error);

}  // namespace veltra::platform::http
