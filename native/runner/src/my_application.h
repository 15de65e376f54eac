#pragma once
// The GTK application of the executable: opens the main window, hosts the application library's view in it and
// registers the plug-ins of every window.

#include <gtk/gtk.h>

#include <string>

namespace veltra::platform::embedding {
class PluginRegistry;
class View;
}  // namespace veltra::platform::embedding

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)
G_END_DECLS

inline constexpr const char* kApplicationId = "app.veltra.Veltra";
inline constexpr const char* kWindowTitle = "Veltra - Plan to Achieve";

MyApplication* my_application_new();

// Where the view loads the application library from; empty means lib/ beside the executable.
void my_application_set_library_path(MyApplication* self, const std::string& path);
// The main window once activated, else null.
GtkWindow* my_application_main_window(MyApplication* self);
veltra::platform::embedding::View* my_application_main_view(MyApplication* self);

void fl_register_plugins(veltra::platform::embedding::PluginRegistry* registry);
void register_secondary_window_plugins(veltra::platform::embedding::PluginRegistry* registry);
void on_multi_window_created(veltra::platform::embedding::PluginRegistry* registry);
// Closes the top-level window that holds the view (when it is a GTK window).
void close_secondary_window(veltra::platform::embedding::View* view);
