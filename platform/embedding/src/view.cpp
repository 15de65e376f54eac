#include "veltra/platform/embedding/view.h"

#include <dlfcn.h>
#include <gtkmm/label.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <mutex>

#include "veltra/platform/embedding/dispatcher.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::platform::embedding {

void ensureGtkmm() {
  static std::once_flag once;
  std::call_once(once, [] { Gtk::Main::init_gtkmm_internals(); });
}

std::string executableDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      auto slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

AppEntryFunction loadAppLibrary(const std::string& path) {
  // The library stays loaded for the life of the process; every window's instance comes from the same copy.
  static std::mutex mutex;
  static std::map<std::string, AppEntryFunction> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;
  // Its calls into other libraries are bound at their first call: of its 2,076 the start up to the first screen makes
  // about 270, and binding all of them at the load held up that screen. Its data (the vtables) is bound at the load,
  // and a library it needs that is missing still fails the load.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "Failed to load the application library " << path << ": " << dlerror() << std::endl;
    return nullptr;
  }
  auto entry = reinterpret_cast<AppEntryFunction>(dlsym(handle, kAppEntrySymbol));
  if (!entry) std::cerr << "The application library " << path << " has no entry " << kAppEntrySymbol << std::endl;
  loaded.emplace(path, entry);
  return entry;
}

std::string defaultAppLibraryPath() { return executableDirectory() + "/lib/" + kAppLibraryFileName; }

namespace {

class Registrar final : public PluginRegistrar {
 public:
  Registrar(View* view, std::shared_ptr<bool> alive, std::shared_ptr<messaging::BinaryMessenger> messenger)
      : view_(view), alive_(std::move(alive)), messenger_(std::move(messenger)) {}
  std::shared_ptr<messaging::BinaryMessenger> messenger() override { return messenger_; }
  View* view() override { return *alive_ ? view_ : nullptr; }

 private:
  View* view_;
  std::shared_ptr<bool> alive_;
  std::shared_ptr<messaging::BinaryMessenger> messenger_;
};

}  // namespace

class View::Registry final : public PluginRegistry {
 public:
  explicit Registry(View& view) : view_(view) {}
  std::shared_ptr<PluginRegistrar> registrarForPlugin(std::string_view) override {
    return std::make_shared<Registrar>(&view_, view_.alive_, view_.hostEnd_);
  }

 private:
  View& view_;
};

View::View(Project project) : project_(std::move(project)), alive_(std::make_shared<bool>(true)) {
  auto pair = messaging::connectMessengers(mainContextDispatcher());
  hostEnd_ = pair.first;
  appEnd_ = pair.second;
  registry_ = std::make_unique<Registry>(*this);
  set_can_focus(true);
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (auto a = alive.lock(); a && *a) start();
  });
}

View::~View() {
  *alive_ = false;
  // The instance goes first, while its widgets' container still exists; then no message reaches either side.
  app_.reset();
  hostEnd_->disconnect();
}

PluginRegistry& View::registry() { return *registry_; }

bool View::on_focus(Gtk::DirectionType direction) {
  // A focusable container would take the focus itself instead of handing it on to its children: the runner makes
  // the view focusable so that the window has a focus before the application has shown anything.
  if (Gtk::Widget* child = get_child(); child && child->is_visible() && child->get_sensitive()) {
    if (child->child_focus(direction)) return true;
    // Past the last control: the window starts again from the first.
    if (has_focus() || get_focus_child()) return false;
  }
  return Gtk::EventBox::on_focus(direction);
}

std::shared_ptr<messaging::BinaryMessenger> View::messenger() const { return hostEnd_; }

void View::start() {
  if (startAttempted_) return;
  startAttempted_ = true;
  std::string path = project_.libraryPath;
  if (path.empty()) path = defaultAppLibraryPath();
  AppEntryFunction entry = project_.entry ? project_.entry : loadAppLibrary(path);
  if (entry) {
    AppContext context{appEnd_, project_.arguments, this};
    app_.reset(entry(&context));
  }
  if (!app_) {
    auto* label = Gtk::make_managed<Gtk::Label>("The application could not be started.");
    add(*label);
    label->show();
  }
}

}  // namespace veltra::platform::embedding
