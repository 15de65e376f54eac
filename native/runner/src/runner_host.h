#pragma once
// The runner's host, a library of its own that the executable loads on a thread of its own while its window opens:
// the C++ toolkit bindings, the application library's view and the plug-ins of every window.

#include <gtk/gtk.h>

namespace veltra::platform::embedding {
class PluginRegistry;
class View;
}  // namespace veltra::platform::embedding

extern "C" {
// What the first screen will read, loaded on the thread that calls it while the window opens: the interface fonts
// (read, not yet current) and the application library (an empty `libraryPath` means lib/ beside the executable).
// Nothing it does reaches the toolkit. `betweenSteps` (may be null) runs before each library it loads (library_steps.h).
void veltra_runner_host_preload(const char* libraryPath, void (*betweenSteps)());
// The executable's own start-up work that opening the window does not need: the interface fonts (waiting for the
// preload's reading of them, when it is under way) and, when a test asks for it, the widget probe.
void veltra_runner_host_prepare();
// Puts the application library's view in the window and registers the plug-ins of this and every later window.
veltra::platform::embedding::View* veltra_runner_host_attach(GtkWindow* window, const char* const* arguments,
                                                              const char* libraryPath);
}

void fl_register_plugins(veltra::platform::embedding::PluginRegistry* registry);
void register_secondary_window_plugins(veltra::platform::embedding::PluginRegistry* registry);
void on_multi_window_created(veltra::platform::embedding::PluginRegistry* registry);
// Closes the top-level window that holds the view (when it is a GTK window).
void close_secondary_window(veltra::platform::embedding::View* view);
