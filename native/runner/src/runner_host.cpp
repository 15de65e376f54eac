#include "runner_host.h"

#include <dlfcn.h>
#include <gtkmm/widget.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "executable_folder.h"
#include "library_steps.h"
#include "storage_meter_plugin.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/embedding/window_manager.h"
#include "veltra/platform/messaging/method_channel.h"
#include "veltra/platform/ui/fonts.h"
#include "veltra/platform/ui/widget_probe.h"
#include "vesk_plugin.h"

namespace embedding = veltra::platform::embedding;
namespace messaging = veltra::platform::messaging;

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

// The interface fonts, read on a thread of their own beside the loading of the libraries. Whoever needs them first
// (the window's prepare, or the end of the loading) joins the thread.
struct FontsThread {
  std::once_flag started;
  std::mutex joining;
  std::thread thread;
};

FontsThread& fontsThread() {
  static FontsThread fonts;
  return fonts;
}

void startPreparingFonts() {
  auto& fonts = fontsThread();
  std::call_once(fonts.started, [&fonts] {
    fonts.thread = std::thread([] { veltra::platform::ui::prepareFonts(veltra::platform::ui::defaultFontsDirectory()); });
  });
}

void waitForPreparedFonts() {
  startPreparingFonts();
  auto& fonts = fontsThread();
  std::lock_guard lock(fonts.joining);
  if (fonts.thread.joinable()) fonts.thread.join();
}

// The keyring's service and an encrypted session with it, asked for while the libraries load: the first read of
// the keyring (the identity provider's, on the way to the first screen) then finds both, rather than taking the
// round trips and the key exchange itself. Neither unlocks anything, so nothing asks the user; without a keyring
// the application finds out as before. The library keeps the service for the process.
void prepareKeyring() {
  std::thread([] {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr, &error);
    if (error) g_error_free(error);
    if (service) g_object_unref(service);
  }).detach();
}

}  // namespace

void veltra_runner_host_preload(const char* libraryPath, void (*betweenSteps)()) {
  startPreparingFonts();
  prepareKeyring();
  std::string library = libraryPath && *libraryPath ? libraryPath : embedding::defaultAppLibraryPath();
  // Its libraries one at a time first, so that the main thread's uses of the loader never wait for the whole tree.
  loadLibrarySteps(library, RTLD_NOW | RTLD_LOCAL, betweenSteps);
  if (betweenSteps) betweenSteps();
  embedding::loadAppLibrary(library);
  waitForPreparedFonts();
}

void veltra_runner_host_prepare() {
  // The interface fonts ship in data/fonts: known to the toolkit before the view builds its first screen. Made
  // current from what the loading read, once it has.
  waitForPreparedFonts();
  veltra::platform::ui::registerFonts(veltra::platform::ui::defaultFontsDirectory());
  // Tests that drive the assembled application may ask what its windows show.
  veltra::platform::ui::startWidgetProbeFromEnvironment();
}

embedding::View* veltra_runner_host_attach(GtkWindow* window, const char* const* arguments, const char* libraryPath) {
  setDefaultIcon();
  // The default icon reaches windows shown after it; the main window was shown before, so it takes it itself.
  if (GList* icons = gtk_window_get_default_icon_list()) {
    gtk_window_set_icon_list(window, icons);
    g_list_free(icons);
  }
  embedding::ensureGtkmm();
  embedding::Project project;
  for (const char* const* a = arguments; a && *a; ++a) project.arguments.emplace_back(*a);
  const std::string library = libraryPath ? libraryPath : "";
  if (!library.empty()) project.libraryPath = library;
  auto* view = Gtk::make_managed<embedding::View>(std::move(project));
  view->show();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->gobj()));

  fl_register_plugins(&view->registry());

  // Both callbacks run for every secondary window: the first gives it the secondary plug-ins and its close channel,
  // the second the component's own channel as well (registering a plug-in again only reinstalls its handler).
  auto& multiWindow = embedding::MultiWindow::instance();
  if (!library.empty()) multiWindow.setLibraryPath(library);
  multiWindow.addWindowCreatedCallback([](embedding::PluginRegistry& registry) { on_multi_window_created(&registry); });
  multiWindow.addWindowCreatedCallback([](embedding::PluginRegistry& registry) { fl_register_plugins(&registry); });

  gtk_widget_grab_focus(GTK_WIDGET(view->gobj()));
  return view;
}

void fl_register_plugins(embedding::PluginRegistry* registry) { registerWindowPlugins(registry, true); }

void register_secondary_window_plugins(embedding::PluginRegistry* registry) { registerWindowPlugins(registry, false); }

void close_secondary_window(embedding::View* view) {
  if (!view) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view->gobj()));
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

void handle_secondary_close(const messaging::MethodCall&, messaging::MethodResult result, embedding::View* view) {
  close_secondary_window(view);
  result.success();
}

void on_multi_window_created(embedding::PluginRegistry* registry) {
  register_secondary_window_plugins(registry);
  auto registrar = registry->registrarForPlugin("VeltraSecondaryClose");
  messaging::MethodChannel channel(registrar->messenger(), "Veltra/secondary_close");
  // Every call closes the window, whatever its method; the view may be gone by the time a call arrives.
  channel.setMethodCallHandler([registrar](const messaging::MethodCall& call, messaging::MethodResult result) {
    handle_secondary_close(call, std::move(result), registrar->view());
  });
}
