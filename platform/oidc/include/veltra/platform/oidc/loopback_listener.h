#pragma once
// A one-shot HTTP listener on the IPv4 loopback address for the browser's redirect after a sign-in or sign-out.
// It binds 127.0.0.1 on the port asked for or one the system chooses, answers a GET on its path with the given page and ends with
// that request's whole URI; other paths get 404, other methods 405, and it keeps waiting. Closing it (or its
// time-out) ends the wait with nothing. The listener serves on a worker thread; its results arrive on the loop
// that started it.

#include <memory>
#include <optional>
#include <string>

#include "veltra/platform/async/future.h"

namespace veltra::platform::oidc {

class LoopbackListener : public std::enable_shared_from_this<LoopbackListener> {
 public:
  // `path`: the redirect's path ("/" and "" are the same); `page`: the HTML shown to the browser. With `state`,
  // only a redirect carrying that "state" ends the wait: any other request on the path (a stray or forged
  // callback) is answered 400 and the listener keeps waiting. `port`: the port to bind, when it is free (the
  // system chooses one otherwise, and with 0). Connections that send nothing are dropped after a short read
  // time, so idle ones cannot hold the listener up.
  static std::shared_ptr<LoopbackListener> start(std::string path, std::string page,
                                                 std::optional<std::string> state = std::nullopt, int port = 0);
  ~LoopbackListener();

  int port() const;
  // "http://127.0.0.1:<port>" followed by the path.
  std::string redirectUri() const;
  // The whole URI of the redirect, or nothing when closed before one came.
  async::Future<std::optional<std::string>> result() const;
  // Ends the wait (from the loop); the result is then nothing unless the redirect already came.
  void close();
  bool closed() const;

 private:
  struct Impl;
  explicit LoopbackListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::platform::oidc
