#include "veltra/dev_backend/dev_backend_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "crypto.h"

extern char** environ;

namespace veltra::dev_backend::testing {

namespace {
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(20);
constexpr const char* kBanner = "dev_backend listening on http://127.0.0.1:";

// Every stand-in of this process signs with one key: making an RSA key took a good part of each start, and the
// stand-ins of a process are told apart by their data, not their keys.
const std::string& processSigningKey() {
  static const std::string pem = RsaKey::generate().privatePem();
  return pem;
}

// The key's file in the data folder, written once (only its owner may read it, like the folder's databases).
std::string signingKeyFileIn(const std::string& dataDir) {
  auto path = (std::filesystem::path(dataDir) / "signing-key.pem").string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return path;
    throw std::runtime_error("cannot write " + path);
  }
  const auto& pem = processSigningKey();
  bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  ::close(fd);
  if (!written) {
    std::filesystem::remove(path);
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}
}  // namespace

DevBackendProcess::DevBackendProcess(std::string dataDir, std::vector<std::string> arguments)
    : dataDir_(std::move(dataDir)), arguments_(std::move(arguments)) {}

DevBackendProcess::~DevBackendProcess() {
  if (running()) stop();
}

// VELTRA_STAND_IN_EXECUTABLE names another build's stand-in (scripts/test runs the run build's with its program).
std::string DevBackendProcess::executable() {
  if (const char* named = std::getenv("VELTRA_STAND_IN_EXECUTABLE"); named && *named) {
    return std::filesystem::absolute(named).string();
  }
  return VELTRA_DEV_BACKEND_EXECUTABLE;
}

std::string DevBackendProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void DevBackendProcess::start(int port) {
  if (running()) throw std::logic_error("dev_backend is already running");
  std::filesystem::create_directories(dataDir_);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {executable(), "--data", dataDir_, "--port", std::to_string(port),
                                   "--exit-with-parent", "--signing-key", signingKeyFileIn(dataDir_)};
  args.insert(args.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  pid_ = pid;

  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    auto n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  auto at = line.find(kBanner);
  if (at == std::string::npos) {
    stop();
    throw std::runtime_error("dev_backend did not start: \"" + line + "\"");
  }
  port_ = std::stoi(line.substr(at + std::string(kBanner).size()));
}

int DevBackendProcess::stop() {
  if (!running()) return 0;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  return status;
}

void DevBackendProcess::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string freshDataDir(const std::string& label) {
  auto base = std::filesystem::temp_directory_path() / ("veltra-dev-backend-" + label + "-XXXXXX");
  std::string pattern = base.string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

}  // namespace veltra::dev_backend::testing
