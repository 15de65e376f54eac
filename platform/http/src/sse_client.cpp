#include "veltra/platform/http/sse_client.h"

namespace veltra::platform::http {

using async::StreamController;
using async::StreamHandlers;
using async::StreamSubscription;

void ServerSentEventParser::feed(std::string_view bytes, const std::function<void(ServerSentEvent)>& emit) {
  if (!started_ && !bytes.empty()) {
    // A byte-order mark may open the stream; it is not part of the first line.
    partial_.append(bytes);
    if (partial_.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, partial_.size()) == partial_) return;
    started_ = true;
    if (partial_.rfind("\xEF\xBB\xBF", 0) == 0) partial_.erase(0, 3);
    std::string first = std::move(partial_);
    partial_.clear();
    feed(first, emit);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\n' && afterCarriageReturn_ && i == start && partial_.empty()) {
      // The LF of a CRLF whose CR ended the previous chunk (or the previous line).
      afterCarriageReturn_ = false;
      start = i + 1;
      continue;
    }
    partial_.append(bytes.substr(start, i - start));
    line(partial_, emit);
    partial_.clear();
    afterCarriageReturn_ = c == '\r';
    start = i + 1;
  }
  if (start < bytes.size()) {
    afterCarriageReturn_ = false;
    partial_.append(bytes.substr(start));
  }
}

void ServerSentEventParser::line(std::string_view text, const std::function<void(ServerSentEvent)>& emit) {
  if (text.empty()) {
    if (hasFields_) {
      pending_.id = lastId_;
      emit(std::move(pending_));
    }
    pending_ = {};
    hasFields_ = false;
    return;
  }
  if (text.front() == ':') return;
  std::string_view field = text;
  std::string_view value;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    field = text.substr(0, colon);
    value = text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (field == "event") {
    pending_.event = std::string(value);
  } else if (field == "data") {
    pending_.data.append(value);
    pending_.data.push_back('\n');
  } else if (field == "id") {
    if (value.find('\0') != std::string_view::npos) return;
    lastId_ = std::string(value);
  } else {
    return;  // "retry" and unknown fields: the caller decides about reconnecting
  }
  hasFields_ = true;
}

struct SseClient::Connection {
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
// Stops a reply's transfer that nobody will read.
void cancelUnread(Response& response) {
  if (response.stream) response.stream->listen(StreamHandlers<Bytes>()).cancel().ignore();
}
}  // namespace

std::shared_ptr<SseClient> SseClient::create() { return std::shared_ptr<SseClient>(new SseClient()); }

Future<void> SseClient::connect(std::string url, SseRequestAdapter adapter, Handlers handlers, Headers headers) {
  if (current_) drop(std::exchange(current_, nullptr));
  auto connection = std::make_shared<Connection>();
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
  int status = response->statusCode.value_or(0);
  if (status < 200 || status > 299 || !response->stream) {
    cancelUnread(*response);
    std::string message = "Unexpected status code " + std::to_string(status);
    if (!response->statusMessage.empty()) message += " " + response->statusMessage;
    c->fail(message);
    co_return;
  }
  c->events.emplace();
  std::weak_ptr<Connection> weak = c;
  auto emit = [weak](ServerSentEvent e) {
    if (auto self = weak.lock(); self && self->active) self->events->add(std::move(e));
  };
  c->bytes = response->stream->listen(
      [weak, emit](Bytes chunk) {
        if (auto self = weak.lock(); self && self->active) self->parser.feed(chunk, emit);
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
