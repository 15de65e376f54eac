#pragma once
// The entry point of the application library: one application instance per window.

#include <memory>
#include <string>
#include <vector>

namespace veltra::platform::messaging {
class BinaryMessenger;
}
namespace Gtk {
class Container;
}

namespace veltra::platform::embedding {

struct AppContext {
  // The library's end of the window's messenger; plug-ins answer on the other end.
  std::shared_ptr<messaging::BinaryMessenger> messenger;
  // The window's arguments: the command line after the program name for the main window, one JSON text for a
  // secondary window.
  std::vector<std::string> arguments;
  // Where the instance puts its root widget.
  Gtk::Container* root = nullptr;
};

class AppInstance {
 public:
  virtual ~AppInstance() = default;
};

// The library exports, with C linkage, a function of this type under kAppEntrySymbol. It runs on the GTK main thread
// and returns an instance owned by the view (destroyed when the window's view goes), or null when it cannot start.
using AppEntryFunction = AppInstance* (*)(const AppContext* context);
inline constexpr const char* kAppEntrySymbol = "veltra_app_start";
inline constexpr const char* kAppLibraryFileName = "libveltra_app_library.so";

}  // namespace veltra::platform::embedding
