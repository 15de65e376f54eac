// Two devices of one user as programs of their own, committing in the same milliseconds, while the stand-in and
// each device are killed at random points (SIGKILL, as a crash or a power cut ends them) and started again:
// every acknowledged commit ends on both devices' two files and on the stand-in, each taken once.
// VELTRA_SYNC_KILLS sets how often each of the three is killed (default 3); VELTRA_SYNC_FAULT_SEED replays a run.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/persistence/testing/database_windows.h"

extern char** environ;

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// One device program, spoken to line by line.
class DeviceProcess {
 public:
  explicit DeviceProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  ~DeviceProcess() { kill(); }

  // Waits for its "ready" (it signs in first, waiting for the stand-in if it is away).
  bool start() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    std::string program = VELTRA_SYNC_DEVICE_EXECUTABLE;
    argv.push_back(program.data());
    for (auto& a : arguments_) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    buffer_.clear();
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    auto line = readLine(120s);
    return line && *line == "ready";
  }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    toChild_ = fromChild_ = -1;
  }
  // A graceful end: the controller stops and the files close.
  void quit() {
    if (pid_ <= 0) return;
    send("quit");
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    kill();
  }
  std::optional<std::string> ask(const std::string& line, std::chrono::seconds limit = 60s) {
    if (!send(line)) return std::nullopt;
    return readLine(limit);
  }

 private:
  bool send(const std::string& line) {
    std::string text = line + "\n";
    return toChild_ >= 0 && ::write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  std::optional<std::string> readLine(std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto eol = buffer_.find('\n'); eol != std::string::npos) {
        auto line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      auto n = ::read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;
};

struct DeviceState {
  bool live = false;
  std::int64_t pending = -1;
  std::string offline;
  std::string online;
};

std::optional<DeviceState> stateOf(DeviceProcess& d) {
  // Its three reads take up to 20 s each.
  auto line = d.ask("state", 90s);
  if (!line || line->rfind("state ", 0) != 0) return std::nullopt;
  std::istringstream in(line->substr(6));
  std::string live, pending, offline, online;
  in >> live >> pending >> offline >> online;
  DeviceState s;
  s.live = live == "live";
  s.pending = std::atoll(pending.substr(pending.find('=') + 1).c_str());
  s.offline = offline.substr(offline.find('=') + 1);
  s.online = online.substr(online.find('=') + 1);
  return s;
}

// A commit's answer: the device waits up to 20 s for the views and up to 100 s for the commit's outcome.
constexpr std::chrono::seconds kCommitAnswer{150};

TEST(CrashingDevices, EveryCommitSurvivesKillsOfTheStandInAndOfEachDevice) {
  const char* killsEnv = std::getenv("VELTRA_SYNC_KILLS");
  const int kills = killsEnv ? std::max(1, std::atoi(killsEnv)) : 3;
  const char* seedEnv = std::getenv("VELTRA_SYNC_FAULT_SEED");
  const auto seed = seedEnv ? static_cast<std::uint32_t>(std::strtoul(seedEnv, nullptr, 10)) : std::random_device{}();
  std::cout << "crash run seed " << seed << " (VELTRA_SYNC_FAULT_SEED replays it), " << kills << " kills each"
            << std::endl;
  std::mt19937 random(seed);
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<std::uint32_t>(below)); };
  const auto started = std::chrono::steady_clock::now();

  TempDir dir;
  const auto backendDir = dev_backend::testing::freshDataDir("crashing-devices");
  dev_backend::testing::DevBackendProcess backend(backendDir, {"--quiet", "--ping-interval-ms", "100"});
  backend.start();
  const int port = backend.port();
  // Both devices stamp every commit on one and the same millisecond.
  const std::string millisecond = "1797552000000";
  DeviceProcess a({std::to_string(port), "device-A", (dir.path() / "a").string(), "1001", millisecond});
  DeviceProcess b({std::to_string(port), "device-B", (dir.path() / "b").string(), "1002", millisecond});
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());

  std::map<std::int64_t, std::string> expected;
  std::map<std::string, std::set<std::int64_t>> own{{"A", {}}, {"B", {}}};
  int killedBackend = 0, killedA = 0, killedB = 0, commits = 0, refused = 0;
  int restartBackendAt = -1;
  std::int64_t next = 7000;
  for (int step = 0; killedBackend < kills || killedA < kills || killedB < kills || restartBackendAt >= 0; ++step) {
    ASSERT_LT(step, 100 * kills + 200) << "the run does not end";
    if (step == restartBackendAt) {
      backend.start(port);
      restartBackendAt = -1;
    }
    const int action = pick(10);
    if (action == 0 && killedBackend < kills && backend.running()) {
      backend.kill();
      ++killedBackend;
      restartBackendAt = step + 1 + pick(3);
      continue;
    }
    if (action <= 2 && (killedA < kills || killedB < kills)) {
      bool onA = killedB >= kills || (killedA < kills && pick(2) == 0);
      DeviceProcess& d = onA ? a : b;
      d.kill();
      ++(onA ? killedA : killedB);
      // It signs in again when it comes back, which needs the stand-in.
      if (!backend.running()) {
        backend.start(port);
        restartBackendAt = -1;
      }
      ASSERT_TRUE(d.start()) << (onA ? "A" : "B") << " did not start again";
      continue;
    }
    const bool onA = pick(2) == 0;
    DeviceProcess& d = onA ? a : b;
    auto& mine = own[onA ? "A" : "B"];
    std::string reply;
    std::int64_t id;
    std::string name;
    if (!mine.empty() && pick(3) == 0) {
      auto it = mine.begin();
      std::advance(it, pick(static_cast<int>(mine.size())));
      id = *it;
      name = std::string(onA ? "A" : "B") + "-renamed-" + std::to_string(step);
      auto answer = d.ask("rename " + std::to_string(id) + " " + name, kCommitAnswer);
      ASSERT_TRUE(answer) << "no answer to a rename";
      reply = *answer;
    } else {
      id = ++next;
      name = std::string(onA ? "A" : "B") + "-" + std::to_string(id);
      auto answer = d.ask("add " + std::to_string(id) + " " + name, kCommitAnswer);
      ASSERT_TRUE(answer) << "no answer to an insert";
      reply = *answer;
      if (reply.rfind("ok", 0) == 0) mine.insert(id);
    }
    // Counted as committed exactly when the device says so; an outcome it cannot tell ends the run.
    ASSERT_NE(reply.rfind("unknown", 0), 0u) << "the device could not tell whether it committed " << id;
    if (reply.rfind("ok", 0) == 0) {
      ASSERT_EQ(reply, "ok " + std::to_string(id)) << "an answer to another command";
      expected[id] = name;
      ++commits;
    } else {
      ++refused;  // not writable just then (a run holds the views): nothing was committed
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pick(150)));
  }
  if (!backend.running()) backend.start(port);

  std::string want;
  for (const auto& [id, name] : expected) want += (want.empty() ? "" : ",") + std::to_string(id) + ":" + name;
  std::optional<DeviceState> sa, sb;
  auto deadline = std::chrono::steady_clock::now() + 180s;
  while (std::chrono::steady_clock::now() < deadline) {
    sa = stateOf(a);
    sb = stateOf(b);
    if (sa && sb && sa->live && sb->live && sa->pending == 0 && sb->pending == 0 && sa->offline == want &&
        sa->online == want && sb->offline == want && sb->online == want) {
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_GT(commits, 0) << "nothing was committed (" << refused << " refused)";
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->offline, want);
  EXPECT_EQ(sa->online, want);
  EXPECT_EQ(sb->offline, want);
  EXPECT_EQ(sb->online, want);
  EXPECT_EQ(sa->pending, 0);
  EXPECT_EQ(sb->pending, 0);

  // The stand-in took every commit once: one transaction per acknowledged commit, none twice.
  auto observer = dev_backend::testing::openDeviceSession(backend, "observer");
  httplib::Client control("127.0.0.1", port);
  control.set_read_timeout(30, 0);
  httplib::Headers headers;
  for (const auto& [k, v] : observer.headers()) headers.emplace(k, v);
  auto events = control.Get("/r/v1/database/events?startId=1&endId=1000000000", headers);
  ASSERT_TRUE(events && events->status == 200)
      << (events ? std::to_string(events->status) + " " + events->body : httplib::to_string(events.error()));
  std::map<std::pair<std::string, std::int64_t>, int> taken;
  for (const auto& e : json::parse(events->body)) {
    const auto& h = e["header"];
    auto device = h.value("originDeviceId", "");
    if ((device == "device-A" || device == "device-B") && h.contains("originTransactionId")) {
      ++taken[{device, h["originTransactionId"].get<std::int64_t>()}];
    }
  }
  int transactions = 0;
  for (const auto& [key, times] : taken) {
    EXPECT_EQ(times, 1) << key.first << " " << key.second;
    ++transactions;
  }
  EXPECT_EQ(transactions, commits);
  a.quit();
  b.quit();
  backend.stop();
  std::error_code ec;
  fs::remove_all(backendDir, ec);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "crash run: " << commits << " commits (" << refused << " refused while a run held the views), stand-in killed "
            << killedBackend << " times, A " << killedA << ", B " << killedB << ", " << seconds << " s" << std::endl;
}

}  // namespace
}  // namespace veltra::persistence::testing
