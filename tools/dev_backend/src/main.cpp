// dev_backend: the local stand-in of the backend and its identity provider, for tests and development.
// The first line on standard output is "dev_backend listening on http://127.0.0.1:<port>"; request logs go to
// standard error.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "options.h"
#include "server.h"

int main(int argc, char** argv) {
  using namespace veltra::dev_backend;
  ServerOptions options;
  try {
    options = parseArguments(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "dev_backend: " << e.what() << "\n\n" << usageText();
    return 2;
  }
  if (options.dataDir.empty()) {
    std::cout << usageText();
    return 0;
  }

  // Keys, tokens and the tenants' data stay readable by this user only.
  umask(077);

  // Every connection is a file: as many as the system lets this user have, so a club's devices are not cut at
  // the default of a shell.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals are taken by one thread; the server's threads never see them. A peer that goes away is no signal.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // A test that dies (a sanitizer abort, a time-out) cannot stop its stand-in; left running, it would hold the test
  // runner's output pipe open. Once the starting program is gone this one is re-parented, and stops as if signalled.
  if (options.exitWithParent) {
    pid_t parent = getppid();
    std::thread([parent] {
      while (getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    }).detach();
  }

  try {
    Server server(options);
    int port = server.bind();
    std::cout << "dev_backend listening on http://127.0.0.1:" << port << std::endl;
    std::atomic<bool> signalled{false};
    std::atomic<bool> served{false};
    std::thread signals([&] {
      int received = 0;
      sigwait(&stopSignals, &received);
      signalled = true;
      // A stop that comes before listen() has started is lost by the HTTP server, so it is repeated until
      // listen() has returned: a signal right after the banner line must still end the program.
      while (!served) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    server.listen();
    served = true;
    // listen() also returns when serving fails: then the signal thread still waits and is woken here.
    if (!signalled) pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
  } catch (const std::exception& e) {
    std::cerr << "dev_backend: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
