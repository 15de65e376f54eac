// An application library for tests: each instance hands its end of the window's messenger to the test.

#include <gtkmm/label.h>

#include <vector>

#include "veltra/platform/embedding/app_entry.h"

namespace {

using veltra::platform::embedding::AppContext;
using veltra::platform::embedding::AppInstance;
using veltra::platform::messaging::BinaryMessenger;

struct Probe final : AppInstance {
  explicit Probe(const AppContext& c) : messenger(c.messenger), arguments(c.arguments) {}
  std::shared_ptr<BinaryMessenger> messenger;
  std::vector<std::string> arguments;
};

std::vector<Probe*>& probes() {
  static std::vector<Probe*> all;
  return all;
}

struct Tracked final : AppInstance {
  explicit Tracked(const AppContext& c) : probe(new Probe(c)) { probes().push_back(probe); }
  ~Tracked() override {
    std::erase(probes(), probe);
    delete probe;
  }
  Probe* probe;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AppInstance* veltra_app_start(const AppContext* context) {
  return new Tracked(*context);
}

// The library's end of the messenger of the running instance whose first argument is given, or null.
extern "C" __attribute__((visibility("default"))) std::shared_ptr<BinaryMessenger>* probe_messenger(
    const char* firstArgument) {
  for (auto* p : probes()) {
    std::string first = p->arguments.empty() ? std::string() : p->arguments.front();
    if (first == firstArgument) return &p->messenger;
  }
  return nullptr;
}
