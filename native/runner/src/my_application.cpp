#include "my_application.h"

#include <unistd.h>

#include <vector>

#include "storage_meter_plugin.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/messaging/method_channel.h"
#include "vesk_plugin.h"

// Last: the X11 headers define macros that clash with names in the headers above.
#include <gdk/gdkx.h>

namespace embedding = veltra::platform::embedding;
namespace messaging = veltra::platform::messaging;

struct _MyApplication {
  GtkApplication parent_instance;
  // The command-line arguments after the program name, null-terminated; null until the command line is handled.
  gchar** entry_point_arguments;
  std::string* library_path;
  GtkWindow* main_window;
  embedding::View* main_view;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

using RegisterFunction = void (*)(embedding::PluginRegistrar*);

void registerPlugin(embedding::PluginRegistry* registry, const char* name, RegisterFunction function) {
  auto registrar = registry->registrarForPlugin(name);
  function(registrar.get());
}

// Capabilities that the other listed plug-ins give elsewhere (secret store, video, printing, screens, clipboard,
// URLs, window management, single-instance) are called directly through platform/ by the library, so only the
// plug-ins that speak over channels are registered here.
void registerWindowPlugins(embedding::PluginRegistry* registry, bool withMultiWindow) {
  if (withMultiWindow) registerPlugin(registry, "MultiWindowPlugin", multi_window_plugin_register_with_registrar);
  registerPlugin(registry, "StorageMeterPlugin", storage_meter_plugin_register_with_registrar);
  registerPlugin(registry, "VeskPlugin", vesk_plugin_register_with_registrar);
  embedding::registerWindowManager(registry->registrarForPlugin("WindowManagerPlugin"));
}

std::string executableFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string target(buffer.data(), static_cast<std::size_t>(n));
      return target.substr(0, target.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

void setDefaultIcon() {
  std::string folder = executableFolder();
  if (folder.empty()) return;
  // Our assets bundle is data/ itself.
  std::string path = folder + "data/icons/icon.png";
  GError* error = nullptr;
  if (!gtk_window_set_default_icon_from_file(path.c_str(), &error)) {
    g_warning("Failed to load the application icon from %s: %s", path.c_str(), error ? error->message : "");
    g_clear_error(&error);
  }
}

void chooseTitleBar(GtkWindow* window) {
  gboolean useHeaderBar = TRUE;
  GdkScreen* screen = gtk_window_get_screen(window);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wmName = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(wmName, "GNOME Shell") != 0) useHeaderBar = FALSE;
  }
#endif
  if (useHeaderBar) {
    GtkHeaderBar* headerBar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(headerBar));
    gtk_header_bar_set_title(headerBar, kWindowTitle);
    gtk_header_bar_set_show_close_button(headerBar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(headerBar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // A later start of the program activates this one: bring the window to the front.
  if (self->main_window) {
    g_message("App is focused (metadata: activated by a second instance)");
    gtk_window_present(self->main_window);
    return;
  }
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  setDefaultIcon();
  chooseTitleBar(window);
  gtk_window_set_default_size(window, 1280, 720);
  gtk_widget_show(GTK_WIDGET(window));

  embedding::ensureGtkmm();
  embedding::Project project;
  for (gchar** a = self->entry_point_arguments; a && *a; ++a) project.arguments.emplace_back(*a);
  if (self->library_path) project.libraryPath = *self->library_path;
  auto* view = Gtk::make_managed<embedding::View>(std::move(project));
  view->show();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->gobj()));
  self->main_window = window;
  self->main_view = view;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&self->main_window));

  fl_register_plugins(&view->registry());

  // Both callbacks run for every secondary window: the first gives it the secondary plug-ins and its close channel,
  // the second the component's own channel as well (registering a plug-in again only reinstalls its handler).
  auto& multiWindow = embedding::MultiWindow::instance();
  if (self->library_path) multiWindow.setLibraryPath(*self->library_path);
  multiWindow.addWindowCreatedCallback([](embedding::PluginRegistry& registry) { on_multi_window_created(&registry); });
  multiWindow.addWindowCreatedCallback([](embedding::PluginRegistry& registry) { fl_register_plugins(&registry); });

  gtk_widget_grab_focus(GTK_WIDGET(view->gobj()));
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is not passed on.
  g_strfreev(self->entry_point_arguments);
  self->entry_point_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    // Without a session bus the guard cannot ask; the application starts anyway.
    g_warning("Error during single instance initialization: %s", error->message);
    g_application_set_flags(application, G_APPLICATION_NON_UNIQUE);
    g_clear_error(&error);
    if (!g_application_register(application, nullptr, &error)) {
      g_warning("Failed to register: %s", error->message);
      *exit_status = 1;
      return TRUE;
    }
  }
  if (g_application_get_is_remote(application)) {
    g_message("App is already running, attempting to focus running instance");
    g_application_activate(application);
    g_message("App is already running, exiting");
    *exit_status = 0;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_point_arguments, g_strfreev);
  delete self->library_path;
  self->library_path = nullptr;
  if (self->main_window) {
    g_object_remove_weak_pointer(G_OBJECT(self->main_window), reinterpret_cast<gpointer*>(&self->main_window));
    self->main_window = nullptr;
  }
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  // One instance per session: a second start hands over to the first. Tests give each process its own id.
  const char* id = g_getenv("VELTRA_APPLICATION_ID");
  if (!id || !g_application_id_is_valid(id)) id = kApplicationId;
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", id, "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr));
}

void my_application_set_library_path(MyApplication* self, const std::string& path) {
  delete self->library_path;
  self->library_path = new std::string(path);
}

GtkWindow* my_application_main_window(MyApplication* self) { return self->main_window; }

embedding::View* my_application_main_view(MyApplication* self) { return self->main_window ? self->main_view : nullptr; }

void fl_register_plugins(embedding::PluginRegistry* registry) { registerWindowPlugins(registry, true); }

void register_secondary_window_plugins(embedding::PluginRegistry* registry) { registerWindowPlugins(registry, false); }

void close_secondary_window(embedding::View* view) {
  if (!view) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view->gobj()));
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

void on_multi_window_created(embedding::PluginRegistry* registry) {
  register_secondary_window_plugins(registry);
  auto registrar = registry->registrarForPlugin("VeltraSecondaryClose");
  messaging::MethodChannel channel(registrar->messenger(), "Veltra/secondary_close");
  // Every call closes the window, whatever its method; the view may be gone by the time a call arrives.
  channel.setMethodCallHandler([registrar](const messaging::MethodCall&, messaging::MethodResult result) {
    close_secondary_window(registrar->view());
    result.success();
  });
}
