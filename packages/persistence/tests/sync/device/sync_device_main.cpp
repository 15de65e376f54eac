// One device of the user as a program of its own, for tests that end it at once (SIGKILL) as a crash would: its
// encrypted files, its sync controller and its session with the stand-in, driven by lines on standard input.
//   add <id> <name>     commits a new tag, answers "ok <id>" once committed, "fail <id> <why>" when it was not, or
//                       "unknown <id>" when its outcome did not come within 100 s
//   rename <id> <name>  commits a new name of a tag, answers the same way
//   state               answers "state <live|busy> pending=<n> offline=<id:name,...> online=<id:name,...>"
//   quit                stops the controller, closes the files and ends
// Arguments: <stand-in port> <device id> <folder> <file owner> <commit millisecond>. Every commit is stamped on
// the fixed millisecond given, as two devices with equal clocks would stamp them. A run that ends in its error
// notice, or forced offline, is taken online again as its user would, also while a command waits.

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <sstream>

#include "test_key_derivation.h"
#include "veltra/persistence/testing/stand_in_devices.h"

using namespace veltra;
using namespace veltra::persistence;
using namespace veltra::persistence::testing;

namespace {

// The user's part, on every eighth idle turn: back online after a forced offline or a run that ended in error.
void actAsUser(SyncedDevice& d) {
  static int idleTurns = 0;
  if (++idleTurns % 8 != 0 || d.controller->runUnderWay() || d.controller->onlineSyncRunning()) return;
  if (!d.preparedOffline() && (d.notices->empty() || d.notices->back() != core::SyncEvent::error)) return;
  async::Loop::Scope scope(d.loop);
  d.modes->online = false;
  d.modes->announce();
  d.modes->online = true;
  d.modes->announce();
}

// Turns the loop until `done` holds or `limit` passes; while idle the fake clock moves on 250 ms every 20 ms, so
// retries and reconnections come round while the stand-in answers in real time, and the user does their part:
// a command waiting for the views is not left waiting on a run that ended in error.
bool drive(SyncedDevice& d, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto idleSince = std::chrono::steady_clock::now();
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    if (now > deadline) return false;
    if (d.loop.runOnce()) {
      idleSince = now;
    } else if (now - idleSince > std::chrono::milliseconds(20)) {
      d.loop.advance(std::chrono::milliseconds(250));
      actAsUser(d);
      idleSince = now;
    } else {
      ::usleep(1000);
    }
  }
  return true;
}

std::string rows(SyncedDevice& d, const std::shared_ptr<DatabaseHandle>& db) {
  if (!db) return "<closed>";
  std::optional<Future<SqlRows>> f;
  {
    async::Loop::Scope scope(d.loop);
    f.emplace(db->select("SELECT id, display_name FROM tags__tags ORDER BY id", {}));
  }
  drive(d, [&] { return f->isCompleted(); }, std::chrono::seconds(20));
  if (!f->isCompleted() || f->hasError()) return "<unreadable>";
  std::string out;
  for (const auto& r : f->result().rows) {
    out += (out.empty() ? "" : ",") + std::to_string(*r.integer("id")) + ":" + *r.text("display_name");
  }
  return out;
}

std::int64_t pending(SyncedDevice& d) {
  auto db = d.connections->offlineDatabase;
  if (!db) return -1;
  std::optional<Future<SqlRows>> f;
  {
    async::Loop::Scope scope(d.loop);
    f.emplace(db->select("SELECT COUNT(*) AS n FROM persistence__change_logs", {}));
  }
  drive(d, [&] { return f->isCompleted(); }, std::chrono::seconds(20));
  if (!f->isCompleted() || f->hasError()) return -1;
  return *f->result().rows.at(0).integer("n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: sync_device <port> <device> <folder> <owner> <millisecond>\n";
    return 2;
  }
  // Its files are opened by this program only, as they are by the test programs themselves.
  veltra::testing::lowerKeyDerivation();
  const int port = std::atoi(argv[1]);
  const std::string deviceId = argv[2];
  const fs::path folder = argv[3];
  const std::int64_t owner = std::atoll(argv[4]);
  const std::int64_t millisecond = std::atoll(argv[5]);

  dev_backend::testing::DevBackendProcess backend(folder.string() + "/unused");
  backend.useRunningAt(port);
  std::optional<dev_backend::testing::DeviceSession> session;
  for (int attempt = 0; !session; ++attempt) {
    try {
      session = dev_backend::testing::openDeviceSession(backend, deviceId);
    } catch (const std::exception& e) {
      // The stand-in may be away (killed by the test): it comes back.
      if (attempt > 600) {
        std::cerr << "no session: " << e.what() << std::endl;
        return 3;
      }
      ::usleep(100'000);
    }
  }
  SyncedDevice d(folder, backend, *session, owner, false, [millisecond] { return millisecond; });
  {
    async::Loop::Scope scope(d.loop);
    d.broker->publish<core::LoggedInEvent>(Tsid(d.session.userId));
    d.modes->online = true;
    d.modes->announce();
  }
  std::cout << "ready" << std::endl;

  std::string buffer;
  auto idleSince = std::chrono::steady_clock::now();
  for (;;) {
    bool ran = d.loop.runOnce();
    auto now = std::chrono::steady_clock::now();
    if (ran) idleSince = now;
    if (!ran && now - idleSince > std::chrono::milliseconds(20)) {
      d.loop.advance(std::chrono::milliseconds(250));
      idleSince = now;
      actAsUser(d);
    }
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, ran ? 0 : 1) <= 0) continue;
    char chunk[4096];
    auto n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = buffer.find('\n')) != std::string::npos) {
      std::istringstream line(buffer.substr(0, eol));
      buffer.erase(0, eol + 1);
      std::string command;
      line >> command;
      if (command == "quit") return 0;
      if (command == "state") {
        std::cout << "state " << (d.live() ? "live" : "busy") << " pending=" << pending(d)
                  << " offline=" << rows(d, d.connections->offlineDatabase)
                  << " online=" << rows(d, d.connections->onlineDatabase) << std::endl;
        continue;
      }
      std::int64_t id = 0;
      std::string name;
      line >> id >> name;
      std::string statement =
          command == "add"
              ? "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) VALUES (" +
                    std::to_string(id) + ", '" + name + "', '" + name + "', 1, 1767323045000, 7)"
              : "UPDATE tags__tags SET display_name = '" + name + "', normalized_name = '" + name +
                    "' WHERE id = " + std::to_string(id);
      std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
          [statement](std::shared_ptr<DatabaseHandle> db) { return db->update(statement); };
      std::optional<Future<std::int64_t>> f;
      // The user waits while a run holds the views.
      if (!drive(d, [&] { return d.writable(); }, std::chrono::seconds(20))) {
        std::cout << "fail " << id << " not writable" << std::endl;
        continue;
      }
      {
        async::Loop::Scope scope(d.loop);
        f.emplace(d.logged->transaction<std::int64_t>(write));
      }
      // The commit may wait on the timers of a run that holds the database: the clock moves on meanwhile. Its
      // outcome is told only once it is known.
      if (!drive(d, [&] { return f->isCompleted(); }, std::chrono::seconds(100))) {
        std::cout << "unknown " << id << std::endl;
      } else if (!f->hasError() && f->result() == 1) {
        std::cout << "ok " << id << std::endl;
      } else {
        std::cout << "fail " << id << " " << (f->hasError() ? platform::logging::errorText(f->errorPtr()) : "no row") << std::endl;
      }
    }
  }
  return 0;
}
