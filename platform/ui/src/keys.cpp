#include "veltra/platform/ui/keys.h"

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <memory>

namespace veltra::platform::ui {

bool ctrlShortcutOutsideEntry(Gtk::Widget& within, const GdkEventKey& event, guint key) {
  bool ctrl = (event.state & GDK_CONTROL_MASK) != 0;
  bool shift = (event.state & GDK_SHIFT_MASK) != 0;
  if (!ctrl || shift || gdk_keyval_to_lower(event.keyval) != gdk_keyval_to_lower(key)) return false;
  auto* top = dynamic_cast<Gtk::Window*>(within.get_toplevel());
  return !(top && dynamic_cast<Gtk::Entry*>(top->get_focus()) != nullptr);
}

namespace {

constexpr const char* kWindowKeysKey = "veltra-window-keys";

struct WindowKeys {
  GtkWidget* owner = nullptr;
  GtkWidget* window = nullptr;
  gulong handler = 0;
  void disconnect() {
    if (window && handler) g_signal_handler_disconnect(window, handler);
    if (window) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    window = nullptr;
    handler = 0;
  }
  ~WindowKeys() { disconnect(); }
};

gboolean offerWindowKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* keys = static_cast<WindowKeys*>(data);
  GtkWidget* owner = keys->owner;
  if (!gtk_widget_is_drawable(owner)) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // From inside, the key went up through owner already.
  if (focus && (focus == owner || gtk_widget_is_ancestor(focus, owner))) return FALSE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(owner, "key-press-event", event, &handled);
  return handled;
}

void followToplevel(WindowKeys* keys) {
  GtkWidget* top = gtk_widget_get_toplevel(keys->owner);
  if (!GTK_IS_WINDOW(top)) top = nullptr;
  if (top == keys->window) return;
  keys->disconnect();
  if (!top) return;
  keys->window = top;
  g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&keys->window));
  keys->handler = g_signal_connect_after(top, "key-press-event", G_CALLBACK(offerWindowKey), keys);
}

}  // namespace

void receiveWindowKeys(Gtk::Widget& owner) {
  GObject* object = G_OBJECT(owner.gobj());
  if (g_object_get_data(object, kWindowKeysKey)) return;
  auto* keys = new WindowKeys();
  keys->owner = owner.gobj();
  g_object_set_data_full(object, kWindowKeysKey, keys, [](gpointer p) { delete static_cast<WindowKeys*>(p); });
  g_signal_connect(object, "hierarchy-changed",
                   G_CALLBACK(+[](GtkWidget*, GtkWidget*, gpointer data) { followToplevel(static_cast<WindowKeys*>(data)); }),
                   keys);
  followToplevel(keys);
}

}  // namespace veltra::platform::ui
