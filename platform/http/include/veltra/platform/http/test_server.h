#pragma once
// Test helper: a local HTTP server on 127.0.0.1 with a random port, on its own thread. It records every
// request (line and headers; bodies are read later, by the handler) and wakes the test's loop when one arrives, so a test can wait for it with loop.runUntil. A handler
// may wait on the gate until the test opens it (to keep a request in flight).

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "veltra/platform/async/loop.h"

namespace veltra::platform::http::testing {

// The gzip form of the bytes, for answers a test serves compressed.
inline std::string gzipped(const std::string& plain) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}


struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> params;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class TestServer {
 public:
  explicit TestServer(async::Loop& loop) : loop_(loop.ref()) {
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(RecordedRequest{req.method, req.path, {req.params.begin(), req.params.end()}, req.headers});
      }
      poke();
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  ~TestServer() { stop(); }

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens once bound: connections made before the thread accepts wait in the backlog.
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listenerReturned_ = true;
    });
  }

  void stop() {
    open();
    if (thread_.joinable()) {
      // A stop before the accept loop runs would be lost, so wait until it does (a short spin at most).
      while (!server_.is_running() && !listenerReturned_) std::this_thread::yield();
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

  // Called from handlers: blocks until the test opens the gate.
  void waitAtGate() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    poke();
    gate_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  std::size_t waitingAtGate() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    gate_.notify_all();
  }

  // Wakes the test's loop so that it looks at its condition again.
  void poke() { loop_.post([] {}); }

 private:
  async::LoopRef loop_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> listenerReturned_{false};
  mutable std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  std::size_t waiting_ = 0;
  std::vector<RecordedRequest> requests_;
};

}  // namespace veltra::platform::http::testing
