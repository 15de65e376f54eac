#include "veltra/platform/embedding/window_manager.h"

#include "veltra/platform/embedding/view.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::platform::embedding {

using messaging::Map;
using messaging::MethodCall;
using messaging::MethodChannel;
using messaging::MethodResult;
using messaging::Value;

namespace {

struct WindowManagerState {
  std::shared_ptr<MethodChannel> channel;
  std::function<GtkWindow*()> window;
  bool preventClose = false;
  GtkWindow* hooked = nullptr;
};

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto& state = **static_cast<std::shared_ptr<WindowManagerState>*>(data);
  if (!state.preventClose) return FALSE;
  state.channel->invokeMethodNoReply("onWindowClose");
  return TRUE;
}

void freeState(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<WindowManagerState>*>(data); }

void hook(const std::shared_ptr<WindowManagerState>& state, GtkWindow* window) {
  if (state->hooked == window) return;
  state->hooked = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&state->hooked));
  g_signal_connect_data(window, "delete-event", G_CALLBACK(onDeleteEvent), new std::shared_ptr<WindowManagerState>(state),
                        freeState, GConnectFlags(0));
}

std::int64_t intArgument(const Value& arguments, const char* key, std::int64_t fallback) {
  const Value* v = arguments.find(key);
  if (!v) return fallback;
  if (auto* i = v->getIf<std::int64_t>()) return *i;
  if (auto* d = v->getIf<double>()) return static_cast<std::int64_t>(*d);
  return fallback;
}

bool boolArgument(const Value& arguments, const char* key, bool fallback) {
  const Value* v = arguments.find(key);
  if (v && v->is<bool>()) return v->as<bool>();
  return fallback;
}

GdkRectangle workArea(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window))) monitor = gdk_display_get_monitor_at_window(display, w);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void setTitle(GtkWindow* window, const std::string& title) {
  gtk_window_set_title(window, title.c_str());
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (bar && GTK_IS_HEADER_BAR(bar)) gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title.c_str());
}

void handle(const std::shared_ptr<WindowManagerState>& state, const MethodCall& call, MethodResult result) {
  GtkWindow* window = state->window ? state->window() : nullptr;
  if (!window) {
    result.error("no_window", "The window is gone");
    return;
  }
  hook(state, window);
  const std::string& m = call.method;
  const Value& a = call.arguments;
  if (m == "setTitle") {
    const Value* title = a.find("title");
    if (!title || !title->is<std::string>()) {
      result.error("bad_arguments", "setTitle needs a title");
      return;
    }
    setTitle(window, title->as<std::string>());
    result.success();
  } else if (m == "setPreventClose") {
    state->preventClose = boolArgument(a, "isPreventClose", false);
    result.success();
  } else if (m == "isPreventClose") {
    result.success(state->preventClose);
  } else if (m == "showWhenReady") {
    auto width = intArgument(a, "width", 1280);
    auto height = intArgument(a, "height", 800);
    if (const Value* title = a.find("title"); title && title->is<std::string>()) setTitle(window, title->as<std::string>());
    gtk_window_set_default_size(window, static_cast<int>(width), static_cast<int>(height));
    gtk_window_resize(window, static_cast<int>(width), static_cast<int>(height));
    if (boolArgument(a, "center", true)) {
      GdkRectangle area = workArea(window);
      if (area.width > 0 && area.height > 0) {
        gtk_window_move(window, area.x + std::max<int>(0, (area.width - static_cast<int>(width)) / 2),
                        area.y + std::max<int>(0, (area.height - static_cast<int>(height)) / 2));
      } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
      }
    }
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
    result.success();
  } else if (m == "focus") {
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
    result.success();
  } else if (m == "isVisible") {
    result.success(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
  } else if (m == "getScreenGeometry") {
    GdkRectangle area = workArea(window);
    result.success(Map{{"x", area.x}, {"y", area.y}, {"width", area.width}, {"height", area.height}});
  } else if (m == "close") {
    result.success();
    gtk_window_close(window);
  } else if (m == "destroy") {
    result.success();
    gtk_widget_destroy(GTK_WIDGET(window));
  } else {
    result.notImplemented();
  }
}

}  // namespace

void installWindowManager(std::shared_ptr<messaging::BinaryMessenger> messenger, std::function<GtkWindow*()> window) {
  auto state = std::make_shared<WindowManagerState>();
  state->channel = std::make_shared<MethodChannel>(messenger, kWindowManagerChannel);
  state->window = std::move(window);
  // The channel's handler keeps the state; the delete-event hook holds its own reference.
  state->channel->setMethodCallHandler([state](const MethodCall& call, MethodResult result) { handle(state, call, std::move(result)); });
}

}  // namespace veltra::platform::embedding

namespace veltra::platform::embedding {

void registerWindowManager(std::shared_ptr<PluginRegistrar> registrar) {
  if (!registrar) return;
  // The registrar is kept by the handler: its view() turns null once the view is gone.
  installWindowManager(registrar->messenger(), [registrar]() -> GtkWindow* {
    auto* view = registrar->view();
    if (!view) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view->gobj()));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  });
}

}  // namespace veltra::platform::embedding
