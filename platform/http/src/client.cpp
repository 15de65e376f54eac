// The client and one request's way through the interceptor chain.

#include <atomic>
#include <chrono>

#include "engine.h"
#include "veltra/platform/http/answer_limits.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/http/http.h"

namespace veltra::platform::http {

namespace detail {

namespace {

bool isJsonContentType(const std::optional<std::string>& type) {
  if (!type) return false;
  std::string t;
  for (char c : *type) {
    if (c == ';') break;
    t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t == "application/json" || t == "text/json" || (t.size() > 5 && t.compare(t.size() - 5, 5, "+json") == 0);
}

std::string notJsonMessage(std::size_t byte) {
  return "The response is not valid JSON at byte " + std::to_string(byte);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string durationText(Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

}  // namespace

// A streamed transfer pauses while this many bytes wait for the loop (or the stream's reader has paused), and
// reads on once they are below the second figure, so a reader slower than the peer holds a bounded amount.
inline constexpr std::size_t kMaxWaitingStreamBytes = 1024 * 1024;
inline constexpr std::size_t kResumeWaitingStreamBytes = 256 * 1024;

class Call;

// The transfer's events, posted from the engine's thread to the call's loop.
struct LoopSink : TransferSink {
  async::LoopRef loop;
  std::weak_ptr<Call> call;
  // Bytes posted to the loop that it has not taken yet.
  std::atomic<std::size_t> waiting{0};
  // The engine was told no (so it paused, or is about to): the loop must resume it once there is room.
  std::atomic<bool> refused{false};
  std::atomic<bool> readerPaused{false};

  void onHeaders(int status, std::string reason, Headers headers) override;
  void onChunk(Bytes chunk) override;
  void onDone(TransferResult result) override;
  bool acceptsChunk() override {
    // Told no before looking, so that a loop making room right now sees the flag and resumes.
    refused = true;
    if (waiting.load() < kMaxWaitingStreamBytes && !readerPaused.load()) {
      refused = false;
      return true;
    }
    return false;
  }
};

class Call : public std::enable_shared_from_this<Call> {
 public:
  enum class Phase { request, transfer, response, error, done };

  Call(std::shared_ptr<HttpClient> client, std::uint64_t id)
      : client_(client),
        id_(id),
        engine_(client->engine_),
        interceptors_(client->interceptors_),
        transformer_(client->transformer_),
        loop_(async::Loop::current().ref()) {}

  Future<Response> future() const { return done_.future(); }
  std::uint64_t stage() const { return stage_; }

  void start(RequestOptions options) {
    sent_ = std::make_shared<const RequestOptions>(options);
    runRequest(0, std::move(options));
  }

  // Handler entry points; a handler of an earlier stage is ignored.
  bool claim(std::uint64_t stage) {
    if (stage != stage_ || phase_ == Phase::done) return false;
    ++stage_;
    return true;
  }

  void runRequest(std::size_t i, RequestOptions options) {
    phase_ = Phase::request;
    sent_ = std::make_shared<const RequestOptions>(options);
    if (i >= interceptors_.size()) {
      send(std::move(options));
      return;
    }
    auto self = shared_from_this();
    try {
      interceptors_[i]->onRequest(std::move(options), RequestHandler(self, i, stage_));
    } catch (const HttpException& e) {
      failFromInterceptor(e);
    } catch (const std::exception& e) {
      failFromInterceptor(HttpException(HttpErrorKind::unknown, e.what(), sent_));
    }
  }

  void runResponse(std::size_t i, Response response) {
    phase_ = Phase::response;
    if (i >= interceptors_.size()) {
      succeed(std::move(response));
      return;
    }
    auto self = shared_from_this();
    try {
      interceptors_[i]->onResponse(std::move(response), ResponseHandler(self, i, stage_));
    } catch (const HttpException& e) {
      failFromInterceptor(e);
    } catch (const std::exception& e) {
      failFromInterceptor(HttpException(HttpErrorKind::unknown, e.what(), sent_));
    }
  }

  void runError(std::size_t i, HttpException error) {
    phase_ = Phase::error;
    if (i >= interceptors_.size()) {
      fail(std::move(error));
      return;
    }
    auto self = shared_from_this();
    try {
      interceptors_[i]->onError(std::move(error), ErrorHandler(self, i, stage_));
    } catch (const HttpException& e) {
      fail(e);
    } catch (const std::exception& e) {
      fail(HttpException(HttpErrorKind::unknown, e.what(), sent_));
    }
  }

  void succeed(Response response) {
    if (phase_ == Phase::done) return;
    phase_ = Phase::done;
    ++stage_;
    done_.complete(std::move(response));
    if (transferId_ == 0) release();
  }

  void fail(HttpException error) {
    if (phase_ == Phase::done) return;
    phase_ = Phase::done;
    ++stage_;
    stopTransfer();
    done_.completeException(std::move(error));
    release();
  }

  // Stops the call where it stands: a transfer or a live stream ends, the failure runs the error chain.
  void abort(HttpErrorKind kind, const std::string& message) {
    if (stream_) {
      auto error = HttpException(kind, message, sent_);
      stopTransfer();
      endStream(std::make_exception_ptr(error));
      release();
      return;
    }
    if (phase_ == Phase::done) return;
    stopTransfer();
    ++stage_;
    runError(0, HttpException(kind, message, sent_));
  }

  // Transfer events, on the loop.
  void onHeaders(int status, std::string reason, Headers headers) {
    if (phase_ != Phase::transfer) return;
    armReceiveTimer();
    status_ = status;
    reason_ = std::move(reason);
    headers_ = std::move(headers);
    if (sent_->responseType != ResponseType::stream) return;
    Response r = baseResponse();
    async::StreamController<Bytes> controller;
    std::weak_ptr<Call> weak = weak_from_this();
    controller.setOnCancel([weak] {
      if (auto c = weak.lock()) c->listenerLeft();
    });
    controller.setOnPause([weak] {
      if (auto c = weak.lock()) c->readerPaused(true);
    });
    controller.setOnResume([weak] {
      if (auto c = weak.lock()) c->readerPaused(false);
    });
    r.stream = controller.stream();
    if (!statusAccepted()) {
      stopTransfer();
      controller.close().ignore();
      ++stage_;
      runError(0, badStatus(std::move(r)));
      return;
    }
    stream_ = controller;
    ++stage_;
    runResponse(0, std::move(r));
  }

  void onChunk(Bytes chunk) {
    const std::size_t n = chunk.size();
    if (stream_) {
      armReceiveTimer();
      stream_->add(std::move(chunk));
    }
    if (sink_) sink_->waiting -= n;
    resumeIfRoom();
  }

  void onDone(TransferResult result) {
    if (transferId_ == 0) return;
    transferId_ = 0;
    receiveTimer_.cancel();
    removeCancelListener();
    if (stream_) {
      if (result.error != TransferError::none) {
        endStream(std::make_exception_ptr(HttpException(kindOf(result.error), result.message, sent_)));
      } else {
        endStream(nullptr);
      }
      release();
      return;
    }
    if (phase_ != Phase::transfer) return;
    ++stage_;
    if (result.error != TransferError::none) {
      runError(0, HttpException(kindOf(result.error), result.message, sent_));
      return;
    }
    Response r = baseResponse();
    r.body = std::move(result.body);
    if (r.type == ResponseType::plain) r.data = r.body;
    if (r.type == ResponseType::json && !r.body.empty()) {
      if (!isJsonContentType(r.headers.value("content-type"))) {
        r.data = r.body;
      } else {
        decode(std::move(r));
        return;
      }
    }
    answer(std::move(r));
  }

 private:
  static HttpErrorKind kindOf(TransferError e) {
    switch (e) {
      case TransferError::connectTimeout: return HttpErrorKind::connectionTimeout;
      case TransferError::connect: return HttpErrorKind::connectionError;
      case TransferError::certificate: return HttpErrorKind::badCertificate;
      case TransferError::send: return HttpErrorKind::connectionError;
      case TransferError::receive: return HttpErrorKind::connectionError;
      case TransferError::aborted: return HttpErrorKind::connectionError;
      default: return HttpErrorKind::unknown;
    }
  }

  Response baseResponse() const {
    Response r;
    if (status_ > 0) r.statusCode = status_;
    r.statusMessage = reason_;
    r.headers = headers_;
    r.type = sent_->responseType;
    r.request = sent_;
    return r;
  }

  bool statusAccepted() const {
    std::optional<int> status;
    if (status_ > 0) status = status_;
    const auto& check = sent_->validateStatus ? sent_->validateStatus : StatusCheck(defaultStatusCheck);
    return check(status);
  }

  HttpException badStatus(Response r) const {
    std::string code = r.statusCode ? std::to_string(*r.statusCode) : std::string("none");
    return HttpException(HttpErrorKind::badResponse, "The request failed with status code " + code, sent_, std::move(r));
  }

  void answer(Response r) {
    if (statusAccepted()) {
      runResponse(0, std::move(r));
    } else {
      runError(0, badStatus(std::move(r)));
    }
  }

  void decode(Response r) {
    auto decoded = transformer_->decodeJson(r.body);
    auto stage = stage_;
    std::weak_ptr<Call> weak = weak_from_this();
    decoded.onComplete([weak, stage, r = std::move(r)](const Future<nlohmann::json>& f) mutable {
      auto self = weak.lock();
      if (!self || self->stage_ != stage || self->phase_ == Phase::done) {
        f.ignore();
        return;
      }
      try {
        r.data = std::move(f.result());
      } catch (const nlohmann::json::parse_error& e) {
        // The library's own text ("[json.exception...]") says nothing to a reader of our log; the offset does.
        self->runError(0, HttpException(HttpErrorKind::unknown, notJsonMessage(e.byte), self->sent_, std::move(r)));
        return;
      } catch (const std::exception& e) {
        self->runError(0, HttpException(HttpErrorKind::unknown, std::string("The response is not valid JSON: ") + e.what(),
                                        self->sent_, std::move(r)));
        return;
      }
      self->answer(std::move(r));
    });
  }

  void send(RequestOptions options) {
    auto client = client_.lock();
    if (!client || client->closed_) {
      ++stage_;
      runError(0, HttpException(HttpErrorKind::connectionError, kClientClosedMessage, sent_));
      return;
    }
    if (options.cancelToken && options.cancelToken->isCancelled()) {
      ++stage_;
      runError(0, HttpException(HttpErrorKind::cancel, *options.cancelToken->reason(), sent_));
      return;
    }
    TransferOrder order;
    order.method = options.method;
    order.url = options.uri();
    order.streamBody = options.responseType == ResponseType::stream;
    if (!order.streamBody) order.maxBodyBytes = kMaxBufferedBodyBytes;
    if (options.connectTimeout) {
      order.connectTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(*options.connectTimeout);
    }
    const char* contentType = nullptr;
    try {
      if (const auto* j = std::get_if<JsonBody>(&options.body)) {
        order.body = transformer_->encodeJson(j->value);
        contentType = "application/json";
      } else if (const auto* t = std::get_if<TextBody>(&options.body)) {
        order.body = t->text;
        contentType = "text/plain; charset=utf-8";
      } else if (const auto* b = std::get_if<BytesBody>(&options.body)) {
        order.body = b->bytes;
        contentType = "application/octet-stream";
      }
    } catch (const std::exception& e) {
      ++stage_;
      runError(0, HttpException(HttpErrorKind::unknown, e.what(), sent_));
      return;
    }
    if (contentType && !options.headers.contains("content-type")) options.headers.set("Content-Type", contentType);
    for (const auto& [name, values] : options.headers.entries()) {
      if (hasLineBreak(name) || name.find(':') != std::string::npos) {
        ++stage_;
        runError(0, HttpException(HttpErrorKind::unknown, "Invalid header name " + name, sent_));
        return;
      }
      for (const auto& v : values) {
        if (hasLineBreak(v)) {
          ++stage_;
          runError(0, HttpException(HttpErrorKind::unknown, "Invalid value of header " + name, sent_));
          return;
        }
        order.headerLines.push_back(v.empty() ? name + ";" : name + ": " + v);
      }
    }
    sent_ = std::make_shared<const RequestOptions>(std::move(options));
    phase_ = Phase::transfer;

    auto sink = std::make_shared<LoopSink>();
    sink->loop = loop_;
    sink->call = weak_from_this();
    sink_ = sink;
    transferId_ = engine_->start(std::move(order), sink);
    if (sent_->cancelToken) {
      std::weak_ptr<Call> weak = weak_from_this();
      cancelListener_ = sent_->cancelToken->onCancel([weak](const std::string& reason) {
        if (auto c = weak.lock()) {
          c->cancelListener_.reset();
          c->abort(HttpErrorKind::cancel, reason);
        }
      });
    }
    armReceiveTimer();
  }

  void readerPaused(bool paused) {
    if (!sink_) return;
    sink_->readerPaused = paused;
    if (paused) {
      receiveTimer_.cancel();  // a reader that waits is not a peer that is silent
    } else {
      armReceiveTimer();
      resumeIfRoom();
    }
  }

  void resumeIfRoom() {
    if (!sink_ || transferId_ == 0 || sink_->readerPaused) return;
    if (sink_->waiting.load() >= kResumeWaitingStreamBytes) return;
    if (sink_->refused.exchange(false)) engine_->resume(transferId_);
  }

  void armReceiveTimer() {
    receiveTimer_.cancel();
    if (!sent_->receiveTimeout || transferId_ == 0) return;
    if (sink_ && sink_->readerPaused) return;
    std::weak_ptr<Call> weak = weak_from_this();
    auto limit = *sent_->receiveTimeout;
    receiveTimer_ = async::Timer::run(limit, [weak, limit] {
      if (auto c = weak.lock()) {
        c->abort(HttpErrorKind::receiveTimeout, "No data received within " + durationText(limit));
      }
    });
  }

  void stopTransfer() {
    receiveTimer_.cancel();
    removeCancelListener();
    if (transferId_ != 0) {
      engine_->cancel(transferId_);
      transferId_ = 0;
    }
  }

  void removeCancelListener() {
    if (cancelListener_ && sent_ && sent_->cancelToken) sent_->cancelToken->removeListener(*cancelListener_);
    cancelListener_.reset();
  }

  void endStream(std::exception_ptr error) {
    if (!stream_) return;
    auto controller = *stream_;
    stream_.reset();
    if (error) controller.addError(error);
    controller.close().ignore();
  }

  void listenerLeft() {
    if (!stream_) return;
    stopTransfer();
    stream_.reset();
    release();
  }

  void failFromInterceptor(HttpException e) {
    ++stage_;
    runError(0, std::move(e));
  }

  // The client forgets the call once nothing of it can still arrive.
  void release() {
    if (auto client = client_.lock()) client->calls_.erase(id_);
  }

  std::weak_ptr<HttpClient> client_;
  std::uint64_t id_;
  std::shared_ptr<Engine> engine_;
  std::vector<std::shared_ptr<Interceptor>> interceptors_;
  std::shared_ptr<const Transformer> transformer_;
  async::LoopRef loop_;
  async::Completer<Response> done_;
  std::shared_ptr<const RequestOptions> sent_;
  Phase phase_ = Phase::request;
  std::uint64_t stage_ = 0;
  std::uint64_t transferId_ = 0;
  async::Timer receiveTimer_;
  std::optional<std::uint64_t> cancelListener_;
  int status_ = 0;
  std::string reason_;
  Headers headers_;
  std::optional<async::StreamController<Bytes>> stream_;
  std::shared_ptr<LoopSink> sink_;
};

void LoopSink::onHeaders(int status, std::string reason, Headers headers) {
  loop.post([c = call, status, reason = std::move(reason), headers = std::move(headers)]() mutable {
    if (auto self = c.lock()) self->onHeaders(status, std::move(reason), std::move(headers));
  });
}
void LoopSink::onChunk(Bytes chunk) {
  waiting += chunk.size();
  loop.post([c = call, chunk = std::move(chunk)]() mutable {
    if (auto self = c.lock()) self->onChunk(std::move(chunk));
  });
}
void LoopSink::onDone(TransferResult result) {
  loop.post([c = call, result = std::move(result)]() mutable {
    if (auto self = c.lock()) self->onDone(std::move(result));
  });
}

}  // namespace detail

void RequestHandler::next(RequestOptions options) const {
  if (call_->claim(stage_)) call_->runRequest(index_ + 1, std::move(options));
}
void RequestHandler::resolve(Response response) const {
  if (call_->claim(stage_)) call_->runResponse(0, std::move(response));
}
void RequestHandler::reject(HttpException error) const {
  if (call_->claim(stage_)) call_->runError(0, std::move(error));
}

void ResponseHandler::next(Response response) const {
  if (call_->claim(stage_)) call_->runResponse(index_ + 1, std::move(response));
}
void ResponseHandler::resolve(Response response) const {
  if (call_->claim(stage_)) call_->succeed(std::move(response));
}
void ResponseHandler::reject(HttpException error) const {
  if (call_->claim(stage_)) call_->runError(0, std::move(error));
}

void ErrorHandler::next(HttpException error) const {
  if (call_->claim(stage_)) call_->runError(index_ + 1, std::move(error));
}
void ErrorHandler::resolve(Response response) const {
  if (call_->claim(stage_)) call_->succeed(std::move(response));
}
void ErrorHandler::reject(HttpException error) const {
  if (call_->claim(stage_)) call_->fail(std::move(error));
}

std::shared_ptr<HttpClient> HttpClient::create(ClientOptions options) {
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

HttpClient::HttpClient(ClientOptions options)
    : options_(std::move(options)), transformer_(std::make_shared<Transformer>()), engine_(detail::Engine::shared()) {}

HttpClient::~HttpClient() { close(); }

void HttpClient::setTransformer(std::shared_ptr<const Transformer> transformer) {
  transformer_ = transformer ? std::move(transformer) : std::make_shared<Transformer>();
}

RequestOptions HttpClient::prepare(std::string method, std::string path) const {
  RequestOptions o;
  o.method = std::move(method);
  o.path = std::move(path);
  o.baseUrl = options_.baseUrl;
  o.headers = options_.headers;
  o.validateStatus = options_.validateStatus;
  o.connectTimeout = options_.connectTimeout;
  o.receiveTimeout = options_.receiveTimeout;
  o.responseType = options_.responseType;
  return o;
}

Future<Response> HttpClient::fetch(RequestOptions options) {
  auto id = nextCall_++;
  auto call = std::make_shared<detail::Call>(shared_from_this(), id);
  calls_.emplace(id, call);
  auto result = call->future();
  call->start(std::move(options));
  return result;
}

Future<Response> HttpClient::request(std::string method, std::string path, RequestBody body,
                                     std::function<void(RequestOptions&)> configure) {
  RequestOptions o = prepare(std::move(method), std::move(path));
  o.body = std::move(body);
  if (configure) configure(o);
  return fetch(std::move(o));
}

Future<Response> HttpClient::get(std::string path, std::function<void(RequestOptions&)> configure) {
  return request("GET", std::move(path), {}, std::move(configure));
}
Future<Response> HttpClient::post(std::string path, RequestBody body, std::function<void(RequestOptions&)> configure) {
  return request("POST", std::move(path), std::move(body), std::move(configure));
}
Future<Response> HttpClient::put(std::string path, RequestBody body, std::function<void(RequestOptions&)> configure) {
  return request("PUT", std::move(path), std::move(body), std::move(configure));
}
Future<Response> HttpClient::patch(std::string path, RequestBody body, std::function<void(RequestOptions&)> configure) {
  return request("PATCH", std::move(path), std::move(body), std::move(configure));
}
Future<Response> HttpClient::del(std::string path, RequestBody body, std::function<void(RequestOptions&)> configure) {
  return request("DELETE", std::move(path), std::move(body), std::move(configure));
}

void HttpClient::close() {
  closed_ = true;
  auto calls = std::move(calls_);
  calls_.clear();
  for (auto& [id, call] : calls) call->abort(HttpErrorKind::connectionError, kClientClosedMessage);
}

}  // namespace veltra::platform::http
