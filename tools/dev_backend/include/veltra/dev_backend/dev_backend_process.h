#pragma once
// Test helper: runs the dev_backend program on 127.0.0.1 with a data folder of the test's own, reads the port
// from its first line, and stops it (SIGTERM, then SIGKILL) when asked or when destroyed.

#include <string>
#include <sys/types.h>
#include <vector>

namespace veltra::dev_backend::testing {

class DevBackendProcess {
 public:
  // `dataDir`: created when missing. `arguments`: further flags (--auto-approve, faults, ...).
  explicit DevBackendProcess(std::string dataDir, std::vector<std::string> arguments = {});
  ~DevBackendProcess();
  DevBackendProcess(const DevBackendProcess&) = delete;
  DevBackendProcess& operator=(const DevBackendProcess&) = delete;

  // Starts the program and waits for its port; throws when it does not come up. `port` 0 takes any free port;
  // a restart usually passes the port it had, so that addresses handed out before stay valid.
  void start(int port = 0);
  // Stops it and waits until it has exited; returns its exit status (as waitpid reports it).
  int stop();
  // Ends it at once, as a crash would (SIGKILL), and waits until it is gone; what it had committed stays.
  void kill();
  bool running() const { return pid_ > 0; }
  // Speaks to a stand-in that another process started on `port` (this object neither starts nor stops it).
  void useRunningAt(int port) { port_ = port; }

  int port() const { return port_; }
  std::string baseUrl() const;
  const std::string& dataDir() const { return dataDir_; }

  // The program's path in the build (or the one VELTRA_STAND_IN_EXECUTABLE names).
  static std::string executable();

 private:
  std::string dataDir_;
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A fresh empty folder under the temporary folder (removed by the caller when it wants).
std::string freshDataDir(const std::string& label);

}  // namespace veltra::dev_backend::testing
