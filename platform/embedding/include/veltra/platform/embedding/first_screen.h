#pragma once
// The main window waits unshown for its first screen, so that the first frame a user sees is a screen he can act on
// rather than an empty window and a splash on the way to it. The executable marks its window so (and shows it anyway
// should the start keep the user waiting); the application shows it once such a screen is in it. Only the toolkit's
// C library: the executable has no other before its host is loaded.

#include <gtk/gtk.h>

namespace veltra::platform::embedding {

inline constexpr const char* kAwaitsFirstScreenKey = "veltra-awaits-first-screen";

inline void awaitFirstScreen(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), kAwaitsFirstScreenKey, GINT_TO_POINTER(1));
}

// Shows the window around `widget` if it waits for its first screen; true when it did.
inline bool showWindowAwaitingItsScreen(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!top || !gtk_widget_is_toplevel(top) || !g_object_get_data(G_OBJECT(top), kAwaitsFirstScreenKey)) return false;
  g_object_set_data(G_OBJECT(top), kAwaitsFirstScreenKey, nullptr);
  gtk_widget_show(top);
  return true;
}

}  // namespace veltra::platform::embedding
