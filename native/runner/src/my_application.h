#pragma once
// The GTK application of the executable: makes the main window and, once the runner host (runner_host.h) is loaded,
// has it put the application library's view in it. The application shows the window with its first screen; should
// that take longer than kWindowShownAnywayAfterMs, the window is shown anyway.
//
// Only the toolkit's C library is needed to open the window: the C++ bindings, the plug-ins and everything they load
// come with the host, on a thread of their own.

#include <gtk/gtk.h>

#include <string>

namespace veltra::platform::embedding {
class View;
}  // namespace veltra::platform::embedding

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)
G_END_DECLS

inline constexpr const char* kApplicationId = "app.veltra.Veltra";
inline constexpr const char* kWindowTitle = "Veltra - Plan to Achieve";
inline constexpr guint kWindowShownAnywayAfterMs = 200;

// What runs in the window once the host is loaded: `prepare` (may be null) first, then `attach`, which puts
// the view in the window, registers the plug-ins and answers the view. `arguments` is null-terminated; an empty
// `libraryPath` means lib/ beside the executable. The host loaded from lib/ is loaded on a thread of its own as the
// window opens, and its `preload` (may be null) runs there.
struct MyApplicationHost {
  void (*prepare)();
  veltra::platform::embedding::View* (*attach)(GtkWindow* window, const char* const* arguments, const char* libraryPath);
  void (*preload)(const char* libraryPath, void (*betweenSteps)());
};

// The runner host's file and entry points, loaded from lib/ beside the executable when no host was given.
inline constexpr const char* kRunnerHostFileName = "libveltra_runner_host.so";
inline constexpr const char* kRunnerHostPrepareSymbol = "veltra_runner_host_prepare";
inline constexpr const char* kRunnerHostAttachSymbol = "veltra_runner_host_attach";
inline constexpr const char* kRunnerHostPreloadSymbol = "veltra_runner_host_preload";

MyApplication* my_application_new();

// Where the view loads the application library from; empty means lib/ beside the executable.
void my_application_set_library_path(MyApplication* self, const std::string& path);
// Replaces the host loaded from beside the executable (a program that links the host itself).
void my_application_set_host(MyApplication* self, MyApplicationHost host);
// In place of kWindowShownAnywayAfterMs; before the application is activated.
void my_application_set_window_shown_anyway_after(MyApplication* self, guint ms);
// The main window once activated, else null.
GtkWindow* my_application_main_window(MyApplication* self);
// Its view, once the host has put it in the window.
veltra::platform::embedding::View* my_application_main_view(MyApplication* self);
