#pragma once
// The view of one window: a GTK container that hosts one application instance of the application library.

#include <gtkmm/eventbox.h>

#include <memory>
#include <string>
#include <vector>

#include "veltra/platform/embedding/app_entry.h"
#include "veltra/platform/embedding/plugin_registry.h"

namespace veltra::platform::messaging {
class ConnectedMessenger;
}

namespace veltra::platform::embedding {

class AppInstance;

struct Project {
  std::vector<std::string> arguments;
  // Empty: lib/libveltra_app_library.so beside the executable.
  std::string libraryPath;
  // The application's entry when it is linked into the program (tests): no library is loaded then.
  AppEntryFunction entry = nullptr;
};

// Makes gtkmm usable from a program that set GTK up through the C interface; safe to call more than once.
void ensureGtkmm();

class View : public Gtk::EventBox {
 public:
  // The application instance starts on the next idle turn of the main loop, after the caller registered its
  // plug-ins on registry().
  explicit View(Project project);
  ~View() override;

  PluginRegistry& registry();
  // The host's end of the messenger: plug-ins install their handlers here.
  std::shared_ptr<messaging::BinaryMessenger> messenger() const;
  const std::vector<std::string>& arguments() const { return project_.arguments; }
  // Whether the application instance is running; false before the first idle turn or when the library failed.
  bool started() const { return app_ != nullptr; }
  // The running application instance, or null.
  AppInstance* instance() const { return app_.get(); }
  // Starts the instance now if it has not started yet.
  void start();

 protected:
  // Tab and the arrows move through the application's widgets; the view itself takes the focus only while it
  // holds none that can.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  class Registry;
  Project project_;
  std::shared_ptr<messaging::ConnectedMessenger> hostEnd_;
  std::shared_ptr<messaging::ConnectedMessenger> appEnd_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<AppInstance> app_;
  std::shared_ptr<bool> alive_;
  bool startAttempted_ = false;
};

// Loads the application library once per process; returns its entry or null (the reason goes to standard error).
AppEntryFunction loadAppLibrary(const std::string& path);
// Where a view without a library path of its own loads the application library from: lib/ beside the executable.
std::string defaultAppLibraryPath();
// The folder of the running executable (from /proc/self/exe), without a trailing slash; empty when unknown.
std::string executableDirectory();

}  // namespace veltra::platform::embedding
