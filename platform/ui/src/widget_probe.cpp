#include "veltra/platform/ui/widget_probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <string>

#include "veltra/platform/logging/logging.h"

namespace veltra::platform::ui {
namespace {

std::string limited(const char* text, std::size_t limit = 400) {
  if (!text) return {};
  std::string s(text);
  if (s.size() > limit) s.resize(limit);
  return s;
}

struct Walk {
  nlohmann::json& widgets;
  int originX = 0;
  int originY = 0;
  GtkWidget* top = nullptr;
};

void describe(GtkWidget* widget, int parent, Walk& walk);

void describeChild(GtkWidget* child, gpointer data) {
  auto* pair = static_cast<std::pair<Walk*, int>*>(data);
  describe(child, pair->second, *pair->first);
}

void describe(GtkWidget* widget, int parent, Walk& walk) {
  // What is not on the screen is of no use to a test that clicks, and its children are not there either.
  if (!gtk_widget_get_mapped(widget)) return;
  nlohmann::json w;
  int id = static_cast<int>(walk.widgets.size());
  w["id"] = id;
  w["parent"] = parent;
  w["type"] = G_OBJECT_TYPE_NAME(widget);
  const char* name = gtk_widget_get_name(widget);
  if (name && g_strcmp0(name, G_OBJECT_TYPE_NAME(widget)) != 0) w["name"] = name;
  std::string text;
  if (GTK_IS_LABEL(widget)) {
    text = limited(gtk_label_get_text(GTK_LABEL(widget)));
  } else if (GTK_IS_ENTRY(widget)) {
    // A hidden entry (a password, a PIN) says only how long its text is.
    if (gtk_entry_get_visibility(GTK_ENTRY(widget))) text = limited(gtk_entry_get_text(GTK_ENTRY(widget)));
    else w["hiddenLength"] = gtk_entry_get_text_length(GTK_ENTRY(widget));
    if (const char* p = gtk_entry_get_placeholder_text(GTK_ENTRY(widget))) w["placeholder"] = p;
  } else if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    text = limited(all);
    g_free(all);
  } else if (GTK_IS_BUTTON(widget)) {
    text = limited(gtk_button_get_label(GTK_BUTTON(widget)));
  } else if (GTK_IS_MENU_ITEM(widget)) {
    text = limited(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
  }
  if (!text.empty()) w["text"] = text;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    const char* a11y = atk_object_get_name(accessible);
    if (a11y && *a11y && text != a11y) w["a11y"] = limited(a11y);
  }
  if (gchar* tip = gtk_widget_get_tooltip_text(widget)) {
    w["tooltip"] = limited(tip);
    g_free(tip);
  }
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  if (widget != walk.top) gtk_widget_translate_coordinates(widget, walk.top, 0, 0, &x, &y);
  w["x"] = walk.originX + x;
  w["y"] = walk.originY + y;
  w["w"] = a.width;
  w["h"] = a.height;
  // What the widget needs at the least: a child that needs more than the window gives it makes the window grow.
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimum, &natural);
  w["minH"] = minimum;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);
  w["minW"] = minimum;
  if (!gtk_widget_is_sensitive(widget)) w["sensitive"] = false;
  if (gtk_widget_has_focus(widget)) w["focus"] = true;
  if (GTK_IS_TOGGLE_BUTTON(widget)) w["active"] = static_cast<bool>(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  if (GTK_IS_SWITCH(widget)) w["active"] = static_cast<bool>(gtk_switch_get_active(GTK_SWITCH(widget)));
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    w["active"] = static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
  }
  walk.widgets.push_back(std::move(w));
  if (GTK_IS_CONTAINER(widget)) {
    // Internal children too: a window's pop-overs and a dialog's own buttons are there.
    std::pair<Walk*, int> data{&walk, id};
    gtk_container_forall(GTK_CONTAINER(widget), describeChild, &data);
  }
}

gboolean answer(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // The request is one short line; its content does not matter yet (one question is answered).
  char request[64];
  g_input_stream_read(in, request, sizeof request, nullptr, nullptr);
  std::string body = describeWindows().dump();
  body.push_back('\n');
  g_output_stream_write_all(out, body.data(), body.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}

}  // namespace

nlohmann::json describeWindows() {
  nlohmann::json windows = nlohmann::json::array();
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* top = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(top)) continue;
    GdkWindow* gdkWindow = gtk_widget_get_window(top);
    if (!gdkWindow) continue;
    nlohmann::json window;
    GtkWindow* gtkWindow = GTK_WINDOW(top);
    if (const char* title = gtk_window_get_title(gtkWindow)) window["title"] = title;
    window["type"] = G_OBJECT_TYPE_NAME(top);
    window["modal"] = static_cast<bool>(gtk_window_get_modal(gtkWindow));
    window["active"] = static_cast<bool>(gtk_window_is_active(gtkWindow));
    Walk walk{window["widgets"] = nlohmann::json::array()};
    gdk_window_get_origin(gdkWindow, &walk.originX, &walk.originY);
    walk.top = top;
    window["x"] = walk.originX;
    window["y"] = walk.originY;
    window["w"] = gdk_window_get_width(gdkWindow);
    window["h"] = gdk_window_get_height(gdkWindow);
    describe(top, -1, walk);
    windows.push_back(std::move(window));
  }
  g_list_free(tops);
  return {{"windows", std::move(windows)}};
}

bool startWidgetProbeFromEnvironment() {
  const char* path = g_getenv("VELTRA_UI_PROBE_SOCKET");
  if (!path || !*path) return false;
  g_unlink(path);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    logging::Logger("WidgetProbe").warning(std::string("Unable to listen on the probe socket: ") + error->message);
    g_clear_error(&error);
    g_object_unref(service);
    return false;
  }
  // Only this user may ask.
  g_chmod(path, 0600);
  g_signal_connect(service, "incoming", G_CALLBACK(answer), nullptr);
  g_socket_service_start(service);
  // The service lives as long as the process.
  return true;
}

}  // namespace veltra::platform::ui
