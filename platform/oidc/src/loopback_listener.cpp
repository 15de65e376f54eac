#include "veltra/platform/oidc/loopback_listener.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "veltra/platform/async/worker.h"
#include "veltra/platform/oidc/jose.h"

namespace veltra::platform::oidc {

namespace {

std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    auto slash = path.find('/', pos);
    auto part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (!part.empty()) out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return out;
}

// The request's path and query, encoded again from what the server decoded.
std::string requestTarget(const httplib::Request& req) {
  std::string out = req.path;
  char sep = '?';
  for (const auto& [name, value] : req.params) {
    out += sep + formEncode(name) + "=" + formEncode(value);
    sep = '&';
  }
  return out;
}

// The server's connections, newest first. Each connection holds a thread while it waits for its first request
// (up to the keep-alive time), so in arrival order a pile of silent connections opened before the browser's
// would each take their turn before it; taken newest first, the browser's waits at most for one thread to free.
class NewestFirstPool final : public httplib::TaskQueue {
 public:
  explicit NewestFirstPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~NewestFirstPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
    }
    wake_.notify_one();
  }

  // The stopped server's connections left waiting end at once, so running them all is quick.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

struct LoopbackListener::Impl {
  httplib::Server server;
  async::Worker worker{"loopback-listener"};
  std::string path;
  std::string page;
  int port = 0;
  std::mutex mutex;
  std::optional<std::string> redirect;
  std::atomic<bool> closed{false};
  async::Future<std::optional<std::string>> result;
};

std::shared_ptr<LoopbackListener> LoopbackListener::start(std::string path, std::string page,
                                                          std::optional<std::string> state, int port) {
  auto impl = std::make_unique<Impl>();
  impl->path = path.empty() ? "/" : path;
  impl->page = std::move(page);
  Impl* raw = impl.get();
  auto wanted = segments(raw->path);
  auto handler = [raw, wanted, state](const httplib::Request& req, httplib::Response& res) {
    if (segments(req.path) != wanted) {
      res.status = 404;
      res.set_content("<!DOCTYPE html><html><body>Not found</body></html>", "text/html; charset=utf-8");
      return;
    }
    if (state && (!req.has_param("state") || req.get_param_value("state") != *state)) {
      res.status = 400;
      res.set_content("<!DOCTYPE html><html><body>This answer does not belong to the sign-in under way.</body></html>",
                      "text/html; charset=utf-8");
      return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(raw->page, "text/html; charset=utf-8");
    {
      std::lock_guard lock(raw->mutex);
      if (!raw->redirect) raw->redirect = "http://127.0.0.1:" + std::to_string(raw->port) + requestTarget(req);
    }
    raw->server.stop();
  };
  raw->server.Get(".*", handler);
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_content("<!DOCTYPE html><html><body>Method not allowed</body></html>", "text/html; charset=utf-8");
  };
  raw->server.Post(".*", refuse);
  raw->server.Put(".*", refuse);
  raw->server.Delete(".*", refuse);
  raw->server.Patch(".*", refuse);
  raw->server.Options(".*", refuse);
  // A browser sends its request at once; a connection that stays silent only takes a server thread.
  raw->server.set_read_timeout(0, 250'000);
  raw->server.set_write_timeout(2, 0);
  raw->server.new_task_queue = [] { return new NewestFirstPool(32); };
  raw->server.set_keep_alive_max_count(1);
  raw->server.set_keep_alive_timeout(1);
  // The library's default shares the port (SO_REUSEPORT): a second listener on it, in another program or another copy
  // of this one, would then take some of the redirects meant for the first, codes included. A port in use must
  // make this one choose another.
  raw->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  raw->port = 0;
  if (port > 0 && port < 65536 && raw->server.bind_to_port("127.0.0.1", port)) raw->port = port;
  if (raw->port <= 0) raw->port = raw->server.bind_to_any_port("127.0.0.1");
  if (raw->port <= 0) throw std::runtime_error("The loopback listener could not bind 127.0.0.1");
  auto served = raw->worker.run([raw] { raw->server.listen_after_bind(); });
  // stop() acts only on a running server: wait (briefly) until the worker is in its accept loop.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!raw->server.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  raw->result = served.then([raw]() -> std::optional<std::string> {
    std::lock_guard lock(raw->mutex);
    return raw->redirect;
  });
  return std::shared_ptr<LoopbackListener>(new LoopbackListener(std::move(impl)));
}

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackListener::~LoopbackListener() {
  // The worker joins on destruction: the server must have stopped first.
  impl_->server.stop();
  impl_->result.ignore();
}

int LoopbackListener::port() const { return impl_->port; }

std::string LoopbackListener::redirectUri() const {
  std::string path = impl_->path == "/" ? "" : impl_->path;
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

async::Future<std::optional<std::string>> LoopbackListener::result() const { return impl_->result; }

void LoopbackListener::close() {
  impl_->closed = true;
  impl_->server.stop();
}

bool LoopbackListener::closed() const { return impl_->closed; }

}  // namespace veltra::platform::oidc
