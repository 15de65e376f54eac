#include "veltra/platform/secrets/testing/private_keyring.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace veltra::platform::secrets::testing {

namespace {

struct PrivateKeyring {
  std::string dir;
  pid_t busPid = -1;
  bool ready = false;

  PrivateKeyring() {
    if (const char* given = std::getenv("VELTRA_TEST_SECRET_SERVICE"); given && std::string(given) == "1") {
      ready = true;
      return;
    }
    char pattern[] = "/tmp/veltra-keyring-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!bus) return;
    char line[1024];
    std::string address;
    if (fgets(line, sizeof line, bus)) address = line;
    if (fgets(line, sizeof line, bus)) busPid = static_cast<pid_t>(std::atoi(line));
    pclose(bus);
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
    if (address.empty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::string command = "printf veltra-test | env XDG_DATA_HOME='" + dir +
                          "' gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    // The daemon may still be taking its name on the bus.
    for (int i = 0; i < 100 && !ready; ++i) {
      ready = std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                          "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
                          "| grep -q 'boolean true'") == 0;
      if (!ready) usleep(50000);
    }
  }
  ~PrivateKeyring() {
    // The keyring daemon leaves with its bus.
    if (busPid > 0) kill(busPid, SIGTERM);
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

}  // namespace

bool ensurePrivateKeyring() {
  static PrivateKeyring keyring;
  return keyring.ready;
}

std::string uniqueApplication(const std::string& label) {
  static std::atomic<int> counter{0};
  return "veltra-test-" + label + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace veltra::platform::secrets::testing
