#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include "engine.h"

#include "curl_library.h"

#include <zlib.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "veltra/platform/async/worker.h"

namespace veltra::platform::http::detail {

namespace {

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

TransferError classify(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransferError::none;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferError::connectTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return TransferError::connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return TransferError::certificate;
    case CURLE_SEND_ERROR:
    case CURLE_READ_ERROR:
      return TransferError::send;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return TransferError::receive;
    default:
      return TransferError::other;
  }
}

}  // namespace

// Unpacks a gzip (or zlib "deflate") body as it arrives, so that a small answer cannot expand unchecked in memory
// and a corrupt or truncated one is an error rather than a short body.
class BodyInflater {
 public:
  enum class Format { gzip, deflate };
  explicit BodyInflater(Format format) : format_(format) {
    // 15 window bits; +16 reads gzip only, +32 reads zlib or gzip.
    if (inflateInit2(&z_, format == Format::gzip ? 15 + 16 : 15 + 32) != Z_OK) failure_ = "Cannot unpack the body";
  }
  ~BodyInflater() { inflateEnd(&z_); }
  BodyInflater(const BodyInflater&) = delete;
  BodyInflater& operator=(const BodyInflater&) = delete;

  // Feeds received bytes; `out` gets what they unpack to. False on corrupt data (see failure()).
  bool feed(const char* data, std::size_t size, const std::function<bool(const char*, std::size_t)>& out) {
    if (!failure_.empty()) return false;
    if (size > 0) seen_ = true;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    char buffer[65536];
    while (z_.avail_in > 0) {
      if (ended_) {
        // A gzip body may hold several members one after the other; anything else after the end is corrupt.
        if (format_ != Format::gzip || inflateReset(&z_) != Z_OK) return fail("data after the end of the compressed body");
        ended_ = false;
      }
      z_.next_out = reinterpret_cast<Bytef*>(buffer);
      z_.avail_out = sizeof buffer;
      int rc = inflate(&z_, Z_NO_FLUSH);
      std::size_t produced = sizeof buffer - z_.avail_out;
      if (produced > 0 && !out(buffer, produced)) return false;
      if (rc == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced == 0 && z_.avail_in == 0)) {
        return fail(z_.msg ? z_.msg : "corrupt data");
      }
    }
    return true;
  }

  // After the last bytes: false when the compressed body stopped before its end.
  bool finish() {
    if (!failure_.empty()) return false;
    if (seen_ && !ended_) return fail("the compressed body ends before its end");
    return true;
  }
  const std::string& failure() const { return failure_; }

 private:
  bool fail(const std::string& why) {
    failure_ = "The response body cannot be unpacked: " + why;
    return false;
  }
  Format format_;
  z_stream z_{};
  bool seen_ = false;
  bool ended_ = false;
  std::string failure_;
};

struct Engine::Transfer {
  const CurlLibrary* curl = nullptr;
  std::uint64_t id = 0;
  TransferOrder order;
  std::shared_ptr<TransferSink> sink;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  int status = 0;
  std::string reason;
  Headers received;
  bool headersDelivered = false;
  bool connected = false;
  // The sink refused a chunk: libcurl holds it and reads nothing more until resumed.
  bool paused = false;
  Bytes body;
  bool decodingChosen = false;
  std::unique_ptr<BodyInflater> inflater;
  // Why the body was refused, when it was.
  std::string bodyFailure;
  std::FILE* uploadFrom = nullptr;
  std::FILE* downloadTo = nullptr;
  std::int64_t reportedSent = -1, reportedReceived = -1;

  ~Transfer() {
    if (easy) curl->easyCleanup(easy);
    if (headers) curl->slistFreeAll(headers);
    if (uploadFrom) std::fclose(uploadFrom);
    if (downloadTo) std::fclose(downloadTo);
  }

  static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = std::fread(buffer, 1, size * count, t->uploadFrom);
    if (n == 0 && std::ferror(t->uploadFrom)) return CURL_READFUNC_ABORT;
    return n;
  }

  static int onTransferInfo(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    constexpr curl_off_t step = 64 * 1024;
    bool sentMoved = ulNow != t->reportedSent &&
                     (ulNow - t->reportedSent >= step || (ulTotal > 0 && ulNow == ulTotal) || t->reportedSent < 0);
    bool receivedMoved = dlNow != t->reportedReceived && (dlNow - t->reportedReceived >= step ||
                                                          (dlTotal > 0 && dlNow == dlTotal) || t->reportedReceived < 0);
    if (!sentMoved && !receivedMoved) return 0;
    t->reportedSent = ulNow;
    t->reportedReceived = dlNow;
    t->sink->onProgress(ulNow, t->uploadFrom || t->order.body ? ulTotal : -1, dlNow, dlTotal > 0 ? dlTotal : -1);
    return 0;
  }

  void deliverHeaders() {
    if (headersDelivered) return;
    headersDelivered = true;
    sink->onHeaders(status, reason, received);
  }

  static size_t onHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trim(line).empty()) {
      if (t->status >= 200 || t->status == 0) t->deliverHeaders();
      return size * count;
    }
    // A bare CR ends a line too, as it does for the standard's parsers: "OK\rX-Name: v" is the reason "OK" and
    // a header, never one reason that swallows the header's text.
    for (std::size_t start = 0;;) {
      auto cr = line.find('\r', start);
      t->headerLine(line.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start));
      if (cr == std::string_view::npos) break;
      start = cr + 1;
    }
    return size * count;
  }

  void headerLine(std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
      // A new header block (after an interim 1xx answer, or the first).
      received = Headers();
      reason.clear();
      status = 0;
      auto sp = line.find(' ');
      if (sp != std::string_view::npos) {
        auto rest = line.substr(sp + 1);
        auto sp2 = rest.find(' ');
        status = std::atoi(std::string(rest.substr(0, sp2)).c_str());
        if (sp2 != std::string_view::npos) reason = trim(rest.substr(sp2 + 1));
      }
      return;
    }
    std::string text = trim(line);
    auto colon = text.find(':');
    if (colon != std::string::npos) received.add(trim(text.substr(0, colon)), trim(text.substr(colon + 1)));
  }

  // Unpacked bytes of the body: a chunk of a stream, or more of the buffered body within its limit.
  bool take(const char* data, std::size_t n) {
    if (downloadTo) {
      if (std::fwrite(data, 1, n, downloadTo) != n) {
        bodyFailure = "The response body could not be written to " + *order.downloadFile;
        return false;
      }
      return true;
    }
    if (order.streamBody) {
      sink->onChunk(Bytes(data, n));
      return true;
    }
    if (order.maxBodyBytes && n > order.maxBodyBytes - body.size()) {
      bodyFailure = "The response body is larger than " + std::to_string(order.maxBodyBytes) + " bytes";
      return false;
    }
    body.append(data, n);
    return true;
  }

  // The body's encoding decides, once, whether it is unpacked here.
  bool chooseDecoding() {
    decodingChosen = true;
    std::string encoding;
    for (char c : received.value("content-encoding").value_or("")) {
      encoding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    encoding = trim(encoding);
    if (encoding.empty() || encoding == "identity") return true;
    if (encoding == "gzip" || encoding == "x-gzip") {
      inflater = std::make_unique<BodyInflater>(BodyInflater::Format::gzip);
    } else if (encoding == "deflate") {
      inflater = std::make_unique<BodyInflater>(BodyInflater::Format::deflate);
    } else {
      bodyFailure = "The response body has an encoding that cannot be unpacked: " + encoding;
      return false;
    }
    return true;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->deliverHeaders();
    const std::size_t n = size * count;
    if (t->order.streamBody && !t->sink->acceptsChunk()) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same bytes again once resumed
    }
    if (!t->decodingChosen && !t->chooseDecoding()) return 0;
    if (!t->inflater) return t->take(data, n) ? n : 0;
    bool ok = t->inflater->feed(data, n, [t](const char* d, std::size_t k) { return t->take(d, k); });
    if (!ok) {
      if (t->bodyFailure.empty()) t->bodyFailure = t->inflater->failure();
      return 0;  // the transfer stops here
    }
    return n;
  }

  // At the end of a transfer that went well: whether the body is whole.
  bool bodyComplete() {
    if (inflater && !inflater->finish()) {
      bodyFailure = inflater->failure();
      return false;
    }
    if (downloadTo && std::fflush(downloadTo) != 0) {
      bodyFailure = "The response body could not be written to " + *order.downloadFile;
      return false;
    }
    return true;
  }

  bool setUp() {
    easy = curl->easyInit();
    if (!easy) return false;
    curl->easySetopt(easy, CURLOPT_URL, order.url.c_str());
    curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easySetopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
    curl->easySetopt(easy, CURLOPT_HEADERDATA, this);
    curl->easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl->easySetopt(easy, CURLOPT_WRITEDATA, this);
    curl->easySetopt(easy, CURLOPT_PRIVATE, this);
    // Redirects are not followed: the headers of a request must not travel to another host.
    curl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (order.connectTimeout) curl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(order.connectTimeout->count()));
    if (order.uploadFile) {
      int fd = ::open(order.uploadFile->c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return false;
      }
      uploadFrom = ::fdopen(fd, "rb");
      if (!uploadFrom) {
        ::close(fd);
        return false;
      }
      curl->easySetopt(easy, CURLOPT_UPLOAD, 1L);
      curl->easySetopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
      curl->easySetopt(easy, CURLOPT_READDATA, this);
      curl->easySetopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
      curl->easySetopt(easy, CURLOPT_CUSTOMREQUEST, order.method.c_str());
    }
    if (order.downloadFile) {
      int fd = ::open(order.downloadFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      downloadTo = ::fdopen(fd, "wb");
      if (!downloadTo) {
        ::close(fd);
        return false;
      }
      order.maxBodyBytes = 0;
    }
    if (order.reportProgress) {
      curl->easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl->easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onTransferInfo);
      curl->easySetopt(easy, CURLOPT_XFERINFODATA, this);
    }
    if (order.uploadFile) {
      // Method set with the upload above.
    } else if (order.method == "HEAD") {
      curl->easySetopt(easy, CURLOPT_NOBODY, 1L);
    } else if (order.method != "GET" || order.body) {
      curl->easySetopt(easy, CURLOPT_CUSTOMREQUEST, order.method.c_str());
    }
    if (order.body) {
      curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(order.body->size()));
      curl->easySetopt(easy, CURLOPT_POSTFIELDS, order.body->data());
    } else if (!order.uploadFile && (order.method == "POST" || order.method == "PUT" || order.method == "PATCH")) {
      // A method that carries a body says that it has none; a server would otherwise wait for one.
      curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl->easySetopt(easy, CURLOPT_POSTFIELDS, "");
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl->slistAppend(headers, "Expect:");
    // gzip answers are unpacked by the transfer itself (see BodyInflater); the caller sees the plain body.
    bool acceptEncoding = false;
    for (const auto& line : order.headerLines) {
      headers = curl->slistAppend(headers, line.c_str());
      if (line.size() >= 16 && curl->strnequal(line.c_str(), "accept-encoding:", 16)) acceptEncoding = true;
    }
    if (!acceptEncoding) headers = curl->slistAppend(headers, "Accept-Encoding: gzip");
    curl->easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    return true;
  }
};

std::shared_ptr<Engine> Engine::shared() {
  static std::mutex mutex;
  static std::weak_ptr<Engine> current;
  std::lock_guard lock(mutex);
  if (auto e = current.lock()) return e;
  auto e = std::make_shared<Engine>();
  current = e;
  return e;
}

Engine::Engine() : Engine(kCurlLibraryFile) {}

Engine::Engine(std::string library) : library_(std::move(library)) {
  // The worker loads the library: the thread that makes the first client never waits for it.
  worker_ = std::make_unique<async::Worker>("http");
  worker_->post([this] { run(); });
}

Engine::~Engine() {
  stopping_ = true;
  wake();
  worker_.reset();  // joins
  if (void* multi = multi_.load()) curl_->multiCleanup(static_cast<CURLM*>(multi));
}

// Before the worker has its handle there is nothing to wake: it reads the queue once it has.
void Engine::wake() {
  if (void* multi = multi_.load()) curl_->multiWakeup(static_cast<CURLM*>(multi));
}

std::uint64_t Engine::start(TransferOrder order, std::shared_ptr<TransferSink> sink) {
  auto t = std::make_unique<Transfer>();
  t->id = nextId_++;
  t->order = std::move(order);
  t->sink = std::move(sink);
  auto id = t->id;
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    if (unavailable_) failure = unavailable_;
    else commands_.push_back(Command{id, std::move(t)});
  }
  if (failure) {
    t->sink->onDone(TransferResult{TransferError::other, *failure, {}});
    return id;
  }
  wake();
  return id;
}

void Engine::cancel(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(Command{id, nullptr});
  }
  wake();
}

void Engine::resume(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(Command{id, nullptr, true});
  }
  wake();
}

void Engine::run() {
  std::string failure;
  const CurlLibrary* curl = loadCurlLibrary(library_, &failure);
  CURLM* multi = curl ? curl->multiInit() : nullptr;
  if (curl && !multi) failure = "The HTTP library " + library_ + " could not make a transfer handle";
  if (!multi) {
    // No transfer can run: those asked for meanwhile end now, and later ones as they are asked for.
    std::deque<Command> commands;
    {
      std::lock_guard lock(mutex_);
      unavailable_ = failure;
      commands.swap(commands_);
    }
    for (auto& c : commands) {
      if (c.start) c.start->sink->onDone(TransferResult{TransferError::other, failure, {}});
    }
    return;
  }
  curl_ = curl;
  multi_ = multi;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;

  auto finish = [&](std::uint64_t id, TransferResult result) {
    auto it = active.find(id);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl->multiRemoveHandle(multi, t->easy);
    if (result.error == TransferError::none) t->deliverHeaders();
    result.body = std::move(t->body);
    t->sink->onDone(std::move(result));
  };

  while (!stopping_) {
    std::deque<Command> commands;
    {
      std::lock_guard lock(mutex_);
      commands.swap(commands_);
    }
    for (auto& c : commands) {
      if (c.start) {
        auto t = std::move(c.start);
        t->curl = curl;
        if (!t->setUp() || curl->multiAddHandle(multi, t->easy) != CURLM_OK) {
          t->sink->onDone(TransferResult{TransferError::other, "Could not start the transfer", {}});
          continue;
        }
        active.emplace(c.id, std::move(t));
      } else if (c.resume) {
        auto it = active.find(c.id);
        if (it != active.end() && it->second->paused) {
          it->second->paused = false;
          curl->easyPause(it->second->easy, CURLPAUSE_CONT);
        }
      } else {
        auto it = active.find(c.id);
        if (it != active.end()) {
          curl->multiRemoveHandle(multi, it->second->easy);
          active.erase(it);
        }
      }
    }

    int running = 0;
    curl->multiPerform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl->multiInfoRead(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl->easyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      CURLcode code = msg->data.result;
      TransferResult result;
      result.error = classify(code);
      if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connectUs = 0;
        curl->easyGetinfo(msg->easy_handle, CURLINFO_CONNECT_TIME_T, &connectUs);
        if (connectUs > 0) result.error = TransferError::receive;
      }
      if (code != CURLE_OK) {
        result.message = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl->easyStrerror(code));
      }
      if ((code == CURLE_OK && !t->bodyComplete()) || !t->bodyFailure.empty()) {
        result.error = TransferError::badBody;
        result.message = t->bodyFailure;
      }
      finish(t->id, std::move(result));
    }
    curl->multiPoll(multi, nullptr, 0, 1000, nullptr);
  }

  // Shutting down: whatever is still running is abandoned.
  for (auto& [id, t] : active) {
    curl->multiRemoveHandle(multi, t->easy);
    t->sink->onDone(TransferResult{TransferError::aborted, "The transfer was abandoned", {}});
  }
  active.clear();
}

}  // namespace veltra::platform::http::detail
