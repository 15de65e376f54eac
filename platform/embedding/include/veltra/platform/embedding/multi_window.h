#pragma once
// The multi-window component: secondary windows, each with its own view and application instance, and calls
// between windows. One per process; every window reaches it through the channel "veltra/multi_window".
//
// Calls from a window's library to the component: "createWindow" {"arguments": text} answers the new window's id;
// "currentWindow" and "getAllWindows" answer {"windowId", "arguments"} (one, or a list); "invokeMethod" {"windowId",
// "method", "arguments"} delivers the call to that window's library on the same channel with the arguments
// {"fromWindowId": the caller's id, "arguments": the arguments given} and answers with that window's answer;
// "closeWindow" {"windowId"} answers whether a window was closed.

#include <functional>
#include <string>
#include <vector>

#include "veltra/platform/embedding/app_entry.h"
#include "veltra/platform/embedding/plugin_registry.h"

namespace veltra::platform::embedding {

inline constexpr const char* kMultiWindowChannel = "veltra/multi_window";
inline constexpr const char* kMainWindowId = "0";

struct WindowInfo {
  std::string id;
  // Empty for the main window; the JSON launch argument for a secondary window.
  std::string argument;
};

// Run for every secondary window with that window's registry, right after its view is made and before its
// application instance starts. Every installed callback runs, in installation order.
using WindowCreatedCallback = std::function<void(PluginRegistry& registry)>;

class MultiWindow {
 public:
  static MultiWindow& instance();

  void addWindowCreatedCallback(WindowCreatedCallback callback);
  // The application library that new windows load; empty means the one beside the executable.
  void setLibraryPath(std::string path) { libraryPath_ = std::move(path); }
  // The entry new windows start with when the application is linked into the program.
  void setAppEntry(AppEntryFunction entry) { entry_ = entry; }
  // Creates a hidden secondary window whose application instance receives the argument; returns its id.
  std::string createWindow(const std::string& argument);
  // Destroys a secondary window; false when there is none of that id (the main window is not closed this way).
  bool closeWindow(const std::string& id);
  std::vector<WindowInfo> windows() const;
  View* viewOf(const std::string& id) const;
  // The window id of a view, or empty when the component does not know it.
  std::string idOf(const View* view) const;

  // Opens the component's channel on a view's messenger; a view not known yet becomes the main window.
  void attach(View& view);
  // Called when a view goes.
  void forget(const View* view);

 private:
  MultiWindow() = default;
  struct Entry;
  std::vector<Entry*> entries_;
  std::vector<WindowCreatedCallback> callbacks_;
  unsigned nextId_ = 1;
  std::string libraryPath_;
  AppEntryFunction entry_ = nullptr;
};

}  // namespace veltra::platform::embedding

extern "C" void multi_window_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar);
