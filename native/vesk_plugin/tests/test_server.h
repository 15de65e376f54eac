#pragma once
// A log service stand-in on 127.0.0.1 with a random port: records every batch and answers with scripted statuses.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct LogServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<int> script;  // statuses to answer with before answering 200
  std::vector<nlohmann::json> accepted;  // entries of the batches answered with 2xx, in arrival order
  int requests = 0;
  std::vector<httplib::Headers> headers;

  LogServer() {
    server.Post("/logs", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++requests;
      headers.push_back(req.headers);
      int status = 200;
      if (!script.empty()) {
        status = script.front();
        script.pop_front();
      }
      res.status = status;
      if (status >= 200 && status < 300) {
        for (auto& e : nlohmann::json::parse(req.body)) accepted.push_back(e);
      }
      res.set_content("{}", "application/json");
      changed.notify_all();
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~LogServer() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/logs"; }

  // Waits for the condition with a generous bound, so a broken logger fails the test instead of hanging it.
  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return pred(); });
  }
};
