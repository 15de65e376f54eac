#pragma once
// The transfer engine: one libcurl multi handle driven by one worker thread, shared by every client of the
// process while any of them lives. Its callbacks run on the worker thread; the client posts them to its loop.
// The worker loads libcurl (curl_library.h) when the engine is made; should it fail, every transfer ends with
// TransferError::other and the loader's reason, on the thread that started it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/platform/http/http.h"

namespace veltra::platform::async {
class Worker;
}

namespace veltra::platform::http::detail {

struct TransferOrder {
  std::string method;
  std::string url;
  std::vector<std::string> headerLines;  // "Name: value"
  std::optional<Bytes> body;
  std::optional<std::chrono::milliseconds> connectTimeout;
  bool streamBody = false;
  // The most bytes a buffered body may hold once unpacked; 0 for no limit.
  std::size_t maxBodyBytes = 0;
  // The request body is read from this file as it is sent.
  std::optional<std::string> uploadFile;
  // The unpacked response body goes to this file instead of memory (no size limit then).
  std::optional<std::string> downloadFile;
  bool reportProgress = false;
};

// badBody: the body could not be taken as sent (too large, or a compressed body that is corrupt or cut short).
enum class TransferError { none, connectTimeout, connect, certificate, send, receive, aborted, badBody, other };

struct TransferResult {
  TransferError error = TransferError::none;
  std::string message;
  Bytes body;  // buffered transfers only
};

struct TransferSink {
  virtual ~TransferSink() = default;
  // Once, when the final header block is complete.
  virtual void onHeaders(int status, std::string reason, Headers headers) = 0;
  // Streamed transfers only.
  virtual void onChunk(Bytes chunk) = 0;
  // Streamed transfers: whether the reader can take another chunk now. False pauses the transfer (nothing more is
  // read from the peer) until Engine::resume.
  virtual bool acceptsChunk() { return true; }
  // Once, last; after cancel() it may not come at all.
  virtual void onDone(TransferResult result) = 0;
  // When asked for: bytes sent and received so far with their totals (-1 unknown), at most every 64 KiB and at
  // each end.
  virtual void onProgress(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}
};

struct CurlLibrary;

class Engine {
 public:
  static std::shared_ptr<Engine> shared();
  Engine();
  // With libcurl from `library` (a file name or path) rather than the usual one.
  explicit Engine(std::string library);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::uint64_t start(TransferOrder order, std::shared_ptr<TransferSink> sink);
  // Stops a transfer; its sink hears nothing more.
  void cancel(std::uint64_t id);
  // Reads on from a transfer that its sink paused; nothing when it is not paused.
  void resume(std::uint64_t id);

 private:
  struct Transfer;
  struct Command {
    std::uint64_t id;
    std::unique_ptr<Transfer> start;  // null: cancel, or resume
    bool resume = false;
  };
  void run();
  void wake();

  std::string library_;
  // Set by the worker once loaded; the multi handle is read by other threads to wake it.
  const CurlLibrary* curl_ = nullptr;
  std::atomic<void*> multi_{nullptr};
  std::mutex mutex_;
  std::deque<Command> commands_;
  // Why no transfer can run, once the worker has failed to load the library.
  std::optional<std::string> unavailable_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> nextId_{1};
  std::unique_ptr<async::Worker> worker_;
};

}  // namespace veltra::platform::http::detail
