#include "my_application.h"

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "executable_folder.h"
#include "library_steps.h"
#include "toolkit_visuals.h"
#include "veltra/platform/embedding/first_screen.h"
#include "veltra/platform/http/library_file.h"

// Last: the X11 headers define macros that clash with names in the headers above.
#include <gdk/gdkx.h>

struct _MyApplication {
  GtkApplication parent_instance;
  // The command-line arguments after the program name, null-terminated; null until the command line is handled.
  gchar** entry_point_arguments;
  std::string* library_path;
  GtkWindow* main_window;
  veltra::platform::embedding::View* main_view;
  // Null until given or loaded.
  MyApplicationHost host;
  // The host sets the view up as soon as it is loaded.
  guint pending_setup;
  // Shows the window should the application not have shown its first screen by then (show_anyway_ms).
  guint show_anyway;
  guint show_anyway_ms;
  // Loads the host, the fonts and the application library while the window opens; joined when the application
  // goes.
  std::thread* preload;
  // The host it loaded, written before host_ready is set (atomically): the window takes the host as soon as it is
  // there, and the view's own load of the application library waits for the rest of the loading.
  MyApplicationHost preloaded;
  gint host_ready;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// The main thread's turns at the dynamic loader while the loading thread works. The loader's lock, once released,
// goes back to the thread that keeps asking for it rather than to the one woken: without turns, the main thread's one
// use of the loader waited for step after step of the loading thread, up to the whole tree.
struct LoaderTurns {
  std::mutex mutex;
  std::condition_variable released;
  bool mainHasIt = false;
  // The main thread's turn while the display opens, and whether the loading thread found that the opening loads
  // nothing (the server keeps the toolkit's visuals): then that turn does not hold it up.
  bool forTheDisplay = false;
  bool displayLoadsNothing = false;
};

LoaderTurns& loaderTurns() {
  static LoaderTurns turns;
  return turns;
}

// The loading thread, between its steps.
void waitWhileTheMainThreadHasItsTurn() {
  auto& turns = loaderTurns();
  std::unique_lock lock(turns.mutex);
  turns.released.wait(lock, [&] { return !turns.mainHasIt || (turns.forTheDisplay && turns.displayLoadsNothing); });
}

void takeMainThreadTurn(bool forTheDisplay = false) {
  std::lock_guard lock(loaderTurns().mutex);
  loaderTurns().mainHasIt = true;
  loaderTurns().forTheDisplay = forTheDisplay;
}

void endMainThreadTurn() {
  {
    std::lock_guard lock(loaderTurns().mutex);
    loaderTurns().mainHasIt = false;
    loaderTurns().forTheDisplay = false;
  }
  loaderTurns().released.notify_all();
}

// The loading thread, before its first step: on a server that keeps the toolkit's visuals the display's opening
// makes no loads of its own (the toolkit's argument parsing, just before, makes two short ones), so the loading
// need not wait for it.
void noteWhetherTheDisplayLoads(const DisplayLook& look) {
  if (!look.keepsToolkitVisuals()) return;
  {
    std::lock_guard lock(loaderTurns().mutex);
    loaderTurns().displayLoadsNothing = true;
  }
  loaderTurns().released.notify_all();
}

// The main thread, around its own use of the loader: it waits for the step under way at most.
class MainThreadTurn {
 public:
  MainThreadTurn() { takeMainThreadTurn(); }
  ~MainThreadTurn() { endMainThreadTurn(); }
  MainThreadTurn(const MainThreadTurn&) = delete;
  MainThreadTurn& operator=(const MainThreadTurn&) = delete;
};

// The host beside the executable; it stays loaded for the life of the process. Its attach is null when it cannot be
// loaded (said on the log).
MyApplicationHost loadHost(BetweenSteps between = nullptr) {
  std::string path = executableFolder() + "lib/" + kRunnerHostFileName;
  void* handle = loadLibraryInSteps(path, RTLD_NOW | RTLD_LOCAL, between);
  if (!handle) {
    g_warning("Failed to load the runner host %s: %s", path.c_str(), dlerror());
    return {};
  }
  MyApplicationHost host{};
  host.preload = reinterpret_cast<decltype(host.preload)>(dlsym(handle, kRunnerHostPreloadSymbol));
  host.prepare = reinterpret_cast<void (*)()>(dlsym(handle, kRunnerHostPrepareSymbol));
  host.attach = reinterpret_cast<decltype(host.attach)>(dlsym(handle, kRunnerHostAttachSymbol));
  if (!host.attach) g_warning("The runner host %s has no %s", path.c_str(), kRunnerHostAttachSymbol);
  return host;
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

// The HTTP library and its tree (TLS, Kerberos, LDAP, SSH: some twenty libraries, five milliseconds of loading),
// which the start's first request, the configuration's, would otherwise load once the splash is up while the window
// waits for it. Loaded in steps after the application library, while the view attaches, the request finds it loaded.
// Only on a server that keeps the toolkit's visuals: on a new one the first frame and the splash come late (after
// the GL probe), and the steps would hold the splash up rather than fill a wait. The last step goes by name, so that
// the loader picks the file it picks for the engine.
void loadHttpLibrary() {
  const char* http = veltra::platform::http::kHttpLibraryFile;
  std::string file = systemLibraryFile(http);
  if (file.empty()) return;
  loadLibrarySteps(file, RTLD_NOW | RTLD_LOCAL, waitWhileTheMainThreadHasItsTurn);
  waitWhileTheMainThreadHasItsTurn();
  dlopen(http, RTLD_NOW | RTLD_LOCAL);
}

// Only the loader's and fontconfig's own state is touched off the main thread: the toolkit sees none of it until the
// host's prepare and attach run on the main thread.
void startPreload(MyApplication* self) {
  if (self->host.attach || self->preload) return;
  std::string library = self->library_path ? *self->library_path : std::string();
  self->preload = new std::thread([self, library] {
    // Held while the loading lasts, by when the toolkit has its own connection.
    DisplayLook look;
    noteWhetherTheDisplayLoads(look);
    MyApplicationHost host = loadHost(waitWhileTheMainThreadHasItsTurn);
    self->preloaded = host;
    g_atomic_int_set(&self->host_ready, 1);
    if (host.preload) host.preload(library.c_str(), waitWhileTheMainThreadHasItsTurn);
    if (look.keepsToolkitVisuals()) loadHttpLibrary();
  });
}

void joinPreload(MyApplication* self) {
  if (!self->preload) return;
  self->preload->join();
  delete self->preload;
  self->preload = nullptr;
}

// The view, its plug-ins and what the view's first screens need. This runs once the host is loaded, while the loading
// thread goes on with the application library: the view's start waits for that library only.
void finishActivation(MyApplication* self) {
  GtkWindow* window = self->main_window;
  if (!window) return;
  if (!self->host.attach && self->preload) self->host = self->preloaded;
  if (!self->host.attach) self->host = loadHost();
  if (self->host.prepare) self->host.prepare();
  std::string library = self->library_path ? *self->library_path : std::string();
  if (self->host.attach) {
    self->main_view = self->host.attach(window, self->entry_point_arguments, library.c_str());
  }
  if (!self->main_view) {
    GtkWidget* label = gtk_label_new("The application could not be started.");
    gtk_widget_show(label);
    gtk_container_add(GTK_CONTAINER(window), label);
    veltra::platform::embedding::showWindowAwaitingItsScreen(GTK_WIDGET(window));
  }
}

gboolean showWindowAnyway(gpointer data) {
  MyApplication* self = MY_APPLICATION(data);
  self->show_anyway = 0;
  if (self->main_window) veltra::platform::embedding::showWindowAwaitingItsScreen(GTK_WIDGET(self->main_window));
  return G_SOURCE_REMOVE;
}

gboolean finishActivationOnce(gpointer data) {
  MyApplication* self = MY_APPLICATION(data);
  // Waiting for the loading thread here would hold up the loop (the window shown anyway, a second start's
  // activation): it keeps turning and looks again every millisecond.
  if (self->preload && !g_atomic_int_get(&self->host_ready)) {
    self->pending_setup =
        g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, 1, finishActivationOnce, g_object_ref(self), g_object_unref);
    return G_SOURCE_REMOVE;
  }
  self->pending_setup = 0;
  finishActivation(self);
  return G_SOURCE_REMOVE;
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
  chooseTitleBar(window);
  gtk_window_set_default_size(window, 1280, 720);
  // The application shows the window with its first screen, so that the first frame a user sees is a screen he can
  // act on rather than an empty window and a splash on the way to it; a start that keeps him waiting longer shows
  // the window, and in it the splash, anyway.
  gtk_widget_realize(GTK_WIDGET(window));
  veltra::platform::embedding::awaitFirstScreen(window);
  self->main_window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&self->main_window));
  self->show_anyway =
      g_timeout_add_full(G_PRIORITY_DEFAULT, self->show_anyway_ms, showWindowAnyway, g_object_ref(self), g_object_unref);
  self->pending_setup = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, finishActivationOnce, g_object_ref(self), g_object_unref);
}

// The first instance only: the host, the fonts and the application library load on a thread of their own from
// before the toolkit starts, in steps (library_steps.h), so that the toolkit's own loads wait for one library at most
// rather than for the whole tree. Once the toolkit is up, the window's opening makes its last uses of the loader
// first: the types its templates name and the X library's one-time load of its cursor library at the first pixmap.
void my_application_startup(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // Opening the display may load drivers (on a new X server the toolkit probes them for its visuals): the main
  // thread has the loader until the display is open, and the loading thread lists its steps meanwhile, unless the
  // server keeps the visuals of an earlier probe.
  bool starting = !self->host.attach;
  if (starting) {
    takeMainThreadTurn(true);
    static gulong opened = 0;
    opened = g_signal_connect(gdk_display_manager_get(), "display-opened",
                              G_CALLBACK(+[](GdkDisplayManager* manager, GdkDisplay*, gpointer) {
                                g_clear_signal_handler(&opened, manager);
                                endMainThreadTurn();
                              }),
                              nullptr);
  }
  startPreload(self);
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  if (starting) endMainThreadTurn();
  if (self->host.attach) return;
  MainThreadTurn turn;
  g_type_ensure(GTK_TYPE_IMAGE);
  g_type_ensure(GTK_TYPE_LABEL);
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XFreePixmap(x, XCreatePixmap(x, DefaultRootWindow(x), 1, 1, 1));
  }
#endif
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
  g_clear_handle_id(&self->pending_setup, g_source_remove);
  g_clear_handle_id(&self->show_anyway, g_source_remove);
  joinPreload(self);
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
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) { self->show_anyway_ms = kWindowShownAnywayAfterMs; }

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

void my_application_set_host(MyApplication* self, MyApplicationHost host) { self->host = host; }

void my_application_set_window_shown_anyway_after(MyApplication* self, guint ms) { self->show_anyway_ms = ms; }

GtkWindow* my_application_main_window(MyApplication* self) { return self->main_window; }

veltra::platform::embedding::View* my_application_main_view(MyApplication* self) {
  return self->main_window ? self->main_view : nullptr;
}
