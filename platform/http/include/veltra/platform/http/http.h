#pragma once
// An HTTP client with an ordered interceptor chain. Transfers run on a worker thread (libcurl); every future
// and stream of a client completes on the loop that made the request, so the UI never waits on the network.
//
// A request passes the request interceptors in order, is sent, and its response passes the response
// interceptors in order; a failure (no answer, a status the client's check refuses, a cancellation, a closed
// client, a rejection by an interceptor) passes the error interceptors in order. Each step hands its result
// on through a handler: next (go on), resolve (answer with a response) or reject (fail). A handler may be
// kept and called later, so interceptors can do asynchronous work; fetch() sends a request again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::platform::http {

using async::Duration;
using async::Future;
using async::Stream;

// Header names compare without regard to case; the order of first insertion is kept.
class Headers {
 public:
  using Entry = std::pair<std::string, std::vector<std::string>>;

  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string, std::string>> entries);

  // Replaces every value of the name.
  void set(std::string_view name, std::string value);
  // Appends a value (responses may repeat a header).
  void add(std::string_view name, std::string value);
  bool remove(std::string_view name);
  bool contains(std::string_view name) const;
  // The first value, or nothing.
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry>::iterator find(std::string_view name);
  std::vector<Entry>::const_iterator find(std::string_view name) const;
  std::vector<Entry> entries_;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The bytes of a request or response body.
using Bytes = std::string;

// What a request sends: nothing, a JSON value (encoded by the transformer), a text, or raw bytes.
struct JsonBody {
  nlohmann::json value;
};
struct TextBody {
  std::string text;
};
struct BytesBody {
  Bytes bytes;
};
// The content of a file, read as it is sent (never whole in memory); its size is taken when the transfer starts.
struct FileBody {
  std::string path;
};
using RequestBody = std::variant<std::monostate, JsonBody, TextBody, BytesBody, FileBody>;

// Bytes done and the total (-1 when unknown), on the loop that made the request.
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

// How the response body is handed over: decoded JSON (a body that is not JSON stays a JSON string), the text,
// the raw bytes, or a stream of chunks that starts as soon as the headers are in.
enum class ResponseType { json, plain, bytes, stream };

using StatusCheck = std::function<bool(std::optional<int> status)>;
// The default check: 200 to 299.
bool defaultStatusCheck(std::optional<int> status);

class CancelToken {
 public:
  CancelToken();
  // The first call counts; later calls change nothing.
  void cancel(std::string reason = "The request was cancelled");
  bool isCancelled() const;
  std::optional<std::string> reason() const;

  // Runs `f` (on the calling loop) when the token is cancelled, at once when it already is; returns an id.
  std::uint64_t onCancel(std::function<void(const std::string&)> f) const;
  void removeListener(std::uint64_t id) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Per-request values that interceptors share (a start time, a retry mark).
using Extra = std::map<std::string, nlohmann::json>;

struct RequestOptions {
  std::string method = "GET";
  // A path joined to the base URL, or a whole URL ("scheme://...") that ignores it.
  std::string path;
  std::string baseUrl;
  std::vector<std::pair<std::string, std::string>> queryParameters;
  Headers headers;
  RequestBody body;
  ResponseType responseType = ResponseType::json;
  Extra extra;
  StatusCheck validateStatus;
  // Connecting; waiting for the response (headers, then the whole buffered body, or each chunk of a stream).
  std::optional<Duration> connectTimeout;
  std::optional<Duration> receiveTimeout;
  std::optional<CancelToken> cancelToken;
  // The response body (unpacked) is written to this file, created or emptied, instead of memory; the response
  // then holds no body. The caller owns the file whatever the outcome.
  std::optional<std::string> downloadTo;
  // How much of the request body has been sent and of the response body received (as it came over the wire).
  ProgressCallback onSendProgress;
  ProgressCallback onReceiveProgress;

  // The URL the request goes to: base URL and path, then the encoded query parameters.
  std::string uri() const;
  bool hasBody() const { return !std::holds_alternative<std::monostate>(body); }
};

struct Response {
  std::optional<int> statusCode;
  std::string statusMessage;
  Headers headers;
  ResponseType type = ResponseType::json;
  // json: the decoded value (a JSON string when the body is not JSON); plain: the text as a JSON string;
  // null for bytes, streams and empty bodies.
  nlohmann::json data;
  // The body as received (json, plain and bytes).
  Bytes body;
  // The chunks of a streamed body; ends when the transfer ends, fails with its HttpException.
  std::optional<Stream<Bytes>> stream;
  std::shared_ptr<const RequestOptions> request;
};

enum class HttpErrorKind { connectionTimeout, sendTimeout, receiveTimeout, badCertificate, badResponse, cancel, connectionError, unknown };
std::string_view errorKindName(HttpErrorKind kind);

class HttpException : public std::runtime_error {
 public:
  HttpException(HttpErrorKind kind, std::string message, std::shared_ptr<const RequestOptions> request,
                std::optional<Response> response = std::nullopt);

  HttpErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::shared_ptr<const RequestOptions>& request() const { return request_; }
  const std::optional<Response>& response() const { return response_; }

 private:
  HttpErrorKind kind_;
  std::string message_;
  std::shared_ptr<const RequestOptions> request_;
  std::optional<Response> response_;
};

namespace detail {
class Call;
}

class RequestHandler {
 public:
  void next(RequestOptions options) const;
  void resolve(Response response) const;
  void reject(HttpException error) const;

 private:
  friend class detail::Call;
  RequestHandler(std::shared_ptr<detail::Call> call, std::size_t index, std::uint64_t stage)
      : call_(std::move(call)), index_(index), stage_(stage) {}
  std::shared_ptr<detail::Call> call_;
  std::size_t index_;
  std::uint64_t stage_;
};

class ResponseHandler {
 public:
  void next(Response response) const;
  void resolve(Response response) const;
  void reject(HttpException error) const;

 private:
  friend class detail::Call;
  ResponseHandler(std::shared_ptr<detail::Call> call, std::size_t index, std::uint64_t stage)
      : call_(std::move(call)), index_(index), stage_(stage) {}
  std::shared_ptr<detail::Call> call_;
  std::size_t index_;
  std::uint64_t stage_;
};

class ErrorHandler {
 public:
  void next(HttpException error) const;
  void resolve(Response response) const;
  void reject(HttpException error) const;

 private:
  friend class detail::Call;
  ErrorHandler(std::shared_ptr<detail::Call> call, std::size_t index, std::uint64_t stage)
      : call_(std::move(call)), index_(index), stage_(stage) {}
  std::shared_ptr<detail::Call> call_;
  std::size_t index_;
  std::uint64_t stage_;
};

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual void onRequest(RequestOptions options, RequestHandler handler) { handler.next(std::move(options)); }
  virtual void onResponse(Response response, ResponseHandler handler) { handler.next(std::move(response)); }
  virtual void onError(HttpException error, ErrorHandler handler) { handler.next(std::move(error)); }
};

// Turns request bodies into bytes and response texts into JSON values.
class Transformer {
 public:
  virtual ~Transformer() = default;
  virtual Bytes encodeJson(const nlohmann::json& value) const;
  // Decodes a JSON text; a text that is not JSON fails.
  virtual Future<nlohmann::json> decodeJson(std::string text) const;
};

struct ClientOptions {
  std::string baseUrl;
  Headers headers;
  StatusCheck validateStatus = defaultStatusCheck;
  std::optional<Duration> connectTimeout;
  std::optional<Duration> receiveTimeout;
  ResponseType responseType = ResponseType::json;
};

namespace detail {
class Engine;
}

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  static std::shared_ptr<HttpClient> create(ClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  ClientOptions& options() { return options_; }
  const ClientOptions& options() const { return options_; }
  // The chain, in order; a request runs the list as it was when the request started.
  std::vector<std::shared_ptr<Interceptor>>& interceptors() { return interceptors_; }
  void addInterceptor(std::shared_ptr<Interceptor> interceptor) { interceptors_.push_back(std::move(interceptor)); }
  void setTransformer(std::shared_ptr<const Transformer> transformer);
  const std::shared_ptr<const Transformer>& transformer() const { return transformer_; }

  // Options for a request on this client: its base URL, headers, status check, time-outs and response type.
  RequestOptions prepare(std::string method, std::string path) const;
  // Runs the whole chain for the options as given.
  Future<Response> fetch(RequestOptions options);
  Future<Response> request(std::string method, std::string path, RequestBody body = {},
                           std::function<void(RequestOptions&)> configure = {});
  Future<Response> get(std::string path, std::function<void(RequestOptions&)> configure = {});
  Future<Response> post(std::string path, RequestBody body = {}, std::function<void(RequestOptions&)> configure = {});
  Future<Response> put(std::string path, RequestBody body = {}, std::function<void(RequestOptions&)> configure = {});
  Future<Response> patch(std::string path, RequestBody body = {}, std::function<void(RequestOptions&)> configure = {});
  Future<Response> del(std::string path, RequestBody body = {}, std::function<void(RequestOptions&)> configure = {});

  // Abandons every transfer in flight (each fails with a connection error through the error interceptors);
  // later requests fail the same way.
  void close();
  bool isClosed() const { return closed_; }
  std::size_t inFlight() const { return calls_.size(); }

 private:
  friend class detail::Call;
  explicit HttpClient(ClientOptions options);

  ClientOptions options_;
  std::vector<std::shared_ptr<Interceptor>> interceptors_;
  std::shared_ptr<const Transformer> transformer_;
  std::shared_ptr<detail::Engine> engine_;
  std::map<std::uint64_t, std::shared_ptr<detail::Call>> calls_;
  std::uint64_t nextCall_ = 1;
  bool closed_ = false;
};

// The message of the failure of a request on a closed client.
inline constexpr const char* kClientClosedMessage = "The HTTP client was closed";

// Scheme, host and port of a URL (the port defaults by scheme); nothing when the URL has no scheme or host.
struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};
std::optional<Origin> originOf(std::string_view url);

}  // namespace veltra::platform::http
