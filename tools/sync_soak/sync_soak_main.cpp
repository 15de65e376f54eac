// A soak run of the synchronisation: a stand-in, devices of two users as programs of their own on the real clock,
// new tags committed at a steady rate across them, and the stand-in killed (SIGKILL) and started again on its port
// at fixed intervals. At the end it prints, for the rows that reached other devices, the time from the commit to
// the arrival (p50, p99, largest; outside the kill windows and overall), how long after the writes stopped every
// device held exactly the stand-in's rows, the rows the stand-in holds that a device never got, and the change logs
// still unsent.
//
//   sync_soak [--seconds 300] [--kill-every 60] [--down-ms 1000] [--devices 8] [--rate 20] [--settle 120]
//
// A kill window runs from the kill to 10 s after the stand-in is back; commits made in it are counted apart.
// Each device is this program started as `sync_soak --device <port> <id> <folder> <owner> <login> <rate> <log>`;
// it commits at its share of the rate while told to, acts as its user would after a forced offline mode (it goes
// online again and counts it), and writes "commit <id> <ms>" and "arrive <id> <ms>" lines to its log.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_key_derivation.h"
#include "veltra/persistence/testing/stand_in_devices.h"

using namespace veltra;
using namespace veltra::persistence;
using namespace veltra::persistence::testing;

namespace {

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- one device -------------------------------------------------------------------------------------------

struct Reading {
  std::optional<Future<SqlRows>> ids;
  std::optional<Future<SqlRows>> pending;
};

int runDevice(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: sync_soak --device <port> <id> <folder> <owner> <login> <rate> <log>\n";
    return 2;
  }
  veltra::testing::lowerKeyDerivation();
  const int port = std::atoi(argv[2]);
  const std::string deviceId = argv[3];
  const fs::path folder = argv[4];
  const std::int64_t owner = std::atoll(argv[5]);
  const std::string login = argv[6];
  const double rate = std::atof(argv[7]);
  std::ofstream log(argv[8], std::ios::app);
  // The device's own log beside it: what a run that does not converge is read from.
  auto trail = std::make_shared<std::ofstream>(fs::path(argv[8]).replace_extension(".trail"), std::ios::app);
  platform::logging::LogHub::instance().addListener([trail](const platform::logging::LogRecord& r) {
    if (r.loggerName.rfind("DB", 0) == 0 || r.message.rfind("Event {", 0) == 0 ||
        r.message.rfind("Writing in database", 0) == 0 || r.message.rfind("Ping event", 0) == 0) {
      return;
    }
    *trail << wallMs() << " " << r.level.name << " " << r.loggerName << ": " << r.message;
    if (r.error) *trail << " (" << *r.error << ")";
    *trail << "\n";
  });

  dev_backend::testing::DevBackendProcess backend(folder.string() + "/unused");
  backend.useRunningAt(port);
  std::optional<dev_backend::testing::DeviceSession> session;
  for (int attempt = 0; !session; ++attempt) {
    try {
      session = dev_backend::testing::openDeviceSession(backend, deviceId, login);
    } catch (const std::exception& e) {
      if (attempt > 600) {
        std::cerr << deviceId << ": no session: " << e.what() << std::endl;
        return 3;
      }
      ::usleep(100'000);
    }
  }
  SyncedDevice d(folder, backend, *session, owner, false, {}, {}, std::make_shared<async::SteadyClock>());
  async::StreamSubscription arrivals;
  {
    async::Loop::Scope scope(d.loop);
    arrivals = d.broker->subscribe("soak", "arrivals", core::eventTypes<TableUpdateEvent>())
                   .listen([&log](core::EventPtr e) {
                     auto* update = dynamic_cast<const TableUpdateEvent*>(e.get());
                     if (!update || !update->payload || update->payload->tableName != "tags__tags") return;
                     auto id = update->payload->primaryKey.find("id");
                     if (id != update->payload->primaryKey.end()) {
                       log << "arrive " << id->second.toDecimal() << " " << wallMs() << "\n";
                     }
                   });
    d.broker->publish<core::LoggedInEvent>(Tsid(d.session.userId));
    d.modes->online = true;
    d.modes->announce();
  }
  std::cout << "ready" << std::endl;

  const auto period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 / std::max(rate, 0.01)));
  bool writing = false;
  bool stopAsked = false;
  int commits = 0, failed = 0, backOnline = 0;
  std::int64_t sequence = 0;
  auto nextWrite = std::chrono::steady_clock::now();
  auto nextUserLook = std::chrono::steady_clock::now();
  std::optional<Future<std::int64_t>> inFlight;
  std::int64_t inFlightId = 0;
  std::optional<Reading> reading;
  std::string buffer;

  for (;;) {
    bool ran = d.loop.runOnce();
    const auto now = std::chrono::steady_clock::now();

    if (inFlight && inFlight->isCompleted()) {
      if (!inFlight->hasError() && inFlight->result() == 1) {
        ++commits;
        log << "commit " << inFlightId << " " << wallMs() << "\n";
      } else {
        ++failed;
        if (inFlight->hasError()) inFlight->ignore();
      }
      inFlight.reset();
    }
    if (stopAsked && !inFlight) {
      stopAsked = false;
      log.flush();
      std::cout << "stopped commits=" << commits << " failed=" << failed << " online-again=" << backOnline
                << std::endl;
    }
    if (writing && !inFlight && now >= nextWrite) {
      nextWrite = std::max(nextWrite + period, now);
      if (d.writable()) {
        inFlightId = owner * 1'000'000'000 + ++sequence;
        const std::string name = "soak" + std::to_string(inFlightId);
        const std::string statement =
            "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES (" +
            std::to_string(inFlightId) + ", '" + name + "', '" + name + "', 1, " + std::to_string(wallMs()) + ", " +
            std::to_string(d.session.userId) + ")";
        std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
            [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
        async::Loop::Scope scope(d.loop);
        inFlight.emplace(d.logged->transaction<std::int64_t>(write));
      }
    }
    // The user's part: back online after a forced offline mode or a run that ended in error.
    if (now >= nextUserLook) {
      nextUserLook = now + std::chrono::seconds(1);
      if (!d.controller->runUnderWay() && !d.controller->onlineSyncRunning() &&
          (d.preparedOffline() || (!d.notices->empty() && d.notices->back() == core::SyncEvent::error))) {
        ++backOnline;
        async::Loop::Scope scope(d.loop);
        d.modes->online = false;
        d.modes->announce();
        d.modes->online = true;
        d.modes->announce();
      }
    }
    if (reading && reading->ids->isCompleted() && reading->pending->isCompleted()) {
      std::int64_t count = -1, sum = 0, pending = -1;
      if (!reading->ids->hasError()) {
        count = 0;
        for (const auto& row : reading->ids->result().rows) {
          ++count;
          sum += *row.integer("id");
        }
      } else {
        reading->ids->ignore();
      }
      if (!reading->pending->hasError()) {
        pending = *reading->pending->result().rows.at(0).integer("n");
      } else {
        reading->pending->ignore();
      }
      std::cout << "state " << (d.live() ? "live" : "busy") << " count=" << count << " sum=" << sum
                << " pending=" << pending << std::endl;
      reading.reset();
    }

    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, ran ? 0 : 2) <= 0) continue;
    char chunk[4096];
    auto n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = buffer.find('\n')) != std::string::npos) {
      std::string command = buffer.substr(0, eol);
      buffer.erase(0, eol + 1);
      if (command == "go") {
        writing = true;
        nextWrite = std::chrono::steady_clock::now();
      } else if (command == "stop") {
        writing = false;
        stopAsked = true;
      } else if (command == "state" && !reading) {
        auto db = d.connections->offlineDatabase;
        if (!db) {
          std::cout << "state busy count=-1 sum=0 pending=-1" << std::endl;
          continue;
        }
        async::Loop::Scope scope(d.loop);
        reading.emplace();
        reading->ids.emplace(db->select("SELECT id FROM tags__tags", {}));
        reading->pending.emplace(db->select("SELECT COUNT(*) AS n FROM persistence__change_logs", {}));
      } else if (command == "ids" && !reading) {
        // Every tag id the device holds, into a file beside its log.
        auto db = d.connections->offlineDatabase;
        std::optional<Future<SqlRows>> f;
        if (db) {
          async::Loop::Scope scope(d.loop);
          f.emplace(db->select("SELECT id FROM tags__tags", {}));
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (f && !f->isCompleted() && std::chrono::steady_clock::now() < until) {
          if (!d.loop.runOnce()) ::usleep(1000);
        }
        const auto path = fs::path(argv[8]).replace_extension(".ids");
        std::ofstream out(path);
        if (f && f->isCompleted() && !f->hasError()) {
          for (const auto& row : f->result().rows) out << *row.integer("id") << "\n";
        } else if (f && f->isCompleted()) {
          f->ignore();
        }
        out.close();
        std::cout << "ids " << path.string() << " " << d.describe() << std::endl;
      } else if (command == "quit") {
        log.flush();
        async::Loop::Scope scope(d.loop);
        arrivals.cancel().ignore();
        return 0;
      }
    }
  }
  return 0;
}

// ---- the run ----------------------------------------------------------------------------------------------

class Child {
 public:
  Child(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ::fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(to_);
    ::close(from_);
  }
  void send(const std::string& line) {
    std::string text = line + "\n";
    if (::write(to_, text.data(), text.size()) < 0) std::cerr << "write to a device failed" << std::endl;
  }
  // The next whole line, if one has come.
  std::optional<std::string> line() {
    char chunk[4096];
    for (;;) {
      auto n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    auto eol = buffer_.find('\n');
    if (eol == std::string::npos) return std::nullopt;
    std::string out = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 1);
    return out;
  }
  // Waits up to `limit` for a line starting with `prefix`.
  std::optional<std::string> await(const std::string& prefix, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto l = line()) {
        if (l->rfind(prefix, 0) == 0) return l;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
  void quit() {
    send("quit");
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

struct State {
  bool live = false;
  std::int64_t count = -1, sum = 0, pending = -1;
};

State parseState(const std::string& line) {
  State s;
  s.live = line.find(" live ") != std::string::npos;
  auto field = [&](const std::string& name) -> std::int64_t {
    auto at = line.find(name + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + name.size() + 1);
  };
  s.count = field("count");
  s.sum = field("sum");
  s.pending = field("pending");
  return s;
}

// The ids of the tags the stand-in holds.
std::set<std::int64_t> standInTags(const dev_backend::testing::DevBackendProcess& backend, std::int64_t tenant) {
  httplib::Client client("127.0.0.1", backend.port());
  client.set_read_timeout(30, 0);
  auto reply = client.Get("/control/version-hashes?tenant=" + std::to_string(tenant));
  std::set<std::int64_t> ids;
  if (!reply || reply->status != 200) return ids;
  auto json = nlohmann::json::parse(reply->body, nullptr, false);
  if (!json.is_object() || !json.contains("records")) return ids;
  for (const auto& r : json["records"]) {
    if (r.value("table", "") != "tags__tags") continue;
    const auto& key = r["primaryKey"]["id"];
    ids.insert(key.is_string() ? std::stoll(key.get<std::string>()) : key.get<std::int64_t>());
  }
  return ids;
}

double quantile(std::vector<std::int64_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return static_cast<double>(v[std::min(i, v.size() - 1)]);
}

int runSoak(int argc, char** argv) {
  int seconds = 300, killEvery = 60, downMs = 1000, devices = 8, settle = 120;
  double rate = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (flag == "--kill-every") killEvery = std::atoi(argv[i + 1]);
    else if (flag == "--down-ms") downMs = std::atoi(argv[i + 1]);
    else if (flag == "--devices") devices = std::atoi(argv[i + 1]);
    else if (flag == "--rate") rate = std::atof(argv[i + 1]);
    else if (flag == "--settle") settle = std::atoi(argv[i + 1]);
    else {
      std::cerr << "unknown flag " << flag << "\n";
      return 2;
    }
  }
  char self[4096];
  auto len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 2;
  self[len] = '\0';

  const std::string dataDir = dev_backend::testing::freshDataDir("sync-soak");
  // The devices keep the session they opened (no sign-in refreshes it here): its tokens outlive the run.
  dev_backend::testing::DevBackendProcess backend(dataDir + "/stand-in", {"--quiet", "--access-token-ttl", "86400", "--session-token-ttl", "86400"});
  backend.start();
  const int port = backend.port();
  const auto observer = dev_backend::testing::openDeviceSession(backend, "soak-observer");
  std::cout << "stand-in on port " << port << ", data in " << dataDir << std::endl;

  std::vector<std::unique_ptr<Child>> children;
  std::vector<std::string> logs;
  for (int i = 0; i < devices; ++i) {
    std::string id = "soak-device-" + std::to_string(i);
    std::string login = i % 2 == 0 ? "dev@veltra.test" : "sam@veltra.test";
    std::string folder = dataDir + "/" + id;
    fs::create_directories(folder);
    logs.push_back(folder + "/soak.log");
    children.push_back(std::make_unique<Child>(std::vector<std::string>{
        self, "--device", std::to_string(port), id, folder, std::to_string(2001 + i), login,
        std::to_string(rate / devices), logs.back()}));
  }
  for (auto& c : children) {
    if (!c->await("ready", std::chrono::seconds(300))) {
      std::cerr << "a device did not start" << std::endl;
      return 1;
    }
  }
  // Every device live before the writes begin.
  auto allLive = [&](std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      bool live = true;
      for (auto& c : children) {
        c->send("state");
        auto l = c->await("state", std::chrono::seconds(30));
        live = live && l && parseState(*l).live;
      }
      if (live) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  };
  if (!allLive(std::chrono::seconds(300))) {
    std::cerr << "the devices did not all go live" << std::endl;
    return 1;
  }
  std::cout << devices << " devices live; writing " << rate << " changes a second for " << seconds
            << " s, the stand-in killed every " << killEvery << " s for " << downMs << " ms" << std::endl;

  struct Window {
    std::int64_t from, to;
  };
  std::vector<Window> windows;
  const auto start = std::chrono::steady_clock::now();
  for (auto& c : children) c->send("go");
  int kills = 0;
  for (;;) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto nextKill = std::chrono::seconds(killEvery * (kills + 1));
    if (killEvery <= 0 || nextKill >= std::chrono::seconds(seconds)) break;
    std::this_thread::sleep_for(nextKill - elapsed);
    const auto killedAt = wallMs();
    backend.kill();
    ++kills;
    std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
    backend.start(port);
    windows.push_back({killedAt, wallMs() + 10'000});
    std::cout << "killed the stand-in at " << std::chrono::duration_cast<std::chrono::seconds>(nextKill).count()
              << " s; back after " << (wallMs() - killedAt) << " ms" << std::endl;
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
  for (auto& c : children) c->send("stop");
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto l = children[i]->await("stopped", std::chrono::seconds(120));
    std::cout << "device " << i << ": " << (l ? l->substr(8) : std::string("did not stop")) << std::endl;
  }
  const auto stoppedAt = std::chrono::steady_clock::now();

  // Until every device holds exactly the stand-in's rows.
  std::optional<double> timeToEqual;
  std::set<std::int64_t> held;
  std::vector<State> last(children.size());
  while (std::chrono::steady_clock::now() - stoppedAt < std::chrono::seconds(settle)) {
    held = standInTags(backend, observer.tenantId);
    std::int64_t sum = 0;
    for (auto id : held) sum += id;
    bool equal = true;
    for (std::size_t i = 0; i < children.size(); ++i) {
      children[i]->send("state");
      auto l = children[i]->await("state", std::chrono::seconds(30));
      last[i] = l ? parseState(*l) : State{};
      equal = equal && last[i].count == static_cast<std::int64_t>(held.size()) && last[i].sum == sum;
    }
    if (equal) {
      timeToEqual = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // What each device holds at the end, and what it is doing.
  std::vector<std::set<std::int64_t>> finalIds(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i]->send("ids");
    auto l = children[i]->await("ids", std::chrono::seconds(90));
    if (!l) continue;
    std::istringstream words(l->substr(4));
    std::string path;
    words >> path;
    std::string rest;
    std::getline(words, rest);
    std::cout << "device " << i << ":" << rest << std::endl;
    std::ifstream in(path);
    std::int64_t id;
    while (in >> id) finalIds[i].insert(id);
  }
  for (auto& c : children) c->quit();

  // The logs: when each row was committed, and when it reached each other device.
  std::map<std::int64_t, std::int64_t> committedAt;
  std::map<std::int64_t, int> committedBy;
  std::vector<std::map<std::int64_t, std::int64_t>> arrivedAt(children.size());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    std::ifstream in(logs[i]);
    std::string kind;
    std::int64_t id, ms;
    while (in >> kind >> id >> ms) {
      if (kind == "commit") {
        committedAt[id] = ms;
        committedBy[id] = static_cast<int>(i);
      } else if (kind == "arrive" && !arrivedAt[i].count(id)) {
        arrivedAt[i][id] = ms;
      }
    }
  }
  auto inWindow = [&](std::int64_t ms) {
    return std::any_of(windows.begin(), windows.end(), [ms](const Window& w) { return ms >= w.from && ms <= w.to; });
  };
  std::vector<std::int64_t> outside, all;
  std::int64_t missed = 0, lost = 0;
  for (const auto& [id, at] : committedAt) {
    if (!held.count(id)) ++lost;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (static_cast<int>(i) == committedBy[id]) continue;
      auto it = arrivedAt[i].find(id);
      if (it == arrivedAt[i].end()) continue;
      auto latency = std::max<std::int64_t>(0, it->second - at);
      all.push_back(latency);
      if (!inWindow(at)) outside.push_back(latency);
    }
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    for (auto id : held) {
      if (!finalIds[i].count(id)) ++missed;
    }
  }
  std::int64_t unsent = 0;
  for (const auto& s : last) unsent += std::max<std::int64_t>(0, s.pending);

  std::cout << "\ncommits " << committedAt.size() << ", stand-in holds " << held.size() << " rows, kills " << kills
            << "\n";
  std::cout << "commit-to-arrival outside the kill windows: n=" << outside.size() << " p50=" << quantile(outside, 0.5)
            << " ms p99=" << quantile(outside, 0.99) << " ms max="
            << (outside.empty() ? 0 : *std::max_element(outside.begin(), outside.end())) << " ms\n";
  std::cout << "commit-to-arrival overall: n=" << all.size() << " p50=" << quantile(all, 0.5)
            << " ms p99=" << quantile(all, 0.99) << " ms\n";
  std::cout << "time to equal after the writes stopped: "
            << (timeToEqual ? std::to_string(*timeToEqual) + " s" : "not within " + std::to_string(settle) + " s")
            << "\n";
  std::cout << "rows of the stand-in missing on a device at the end (all devices): " << missed << "\n";
  std::cout << "commits the stand-in does not hold: " << lost << "\n";
  std::cout << "change logs unsent at the end: " << unsent << "\n";
  for (std::size_t i = 0; i < last.size(); ++i) {
    std::cout << "  device " << i << ": rows " << last[i].count << ", pending " << last[i].pending << "\n";
  }
  backend.stop();
  return timeToEqual ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--device") return runDevice(argc, argv);
  return runSoak(argc, argv);
}
