#include "veltra/platform/ui/wheel.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace veltra::platform::ui {

namespace {
// Runs before the widget's class handler: stopping the emission skips that handler, and answering "not handled"
// lets the toolkit hand the event to the parent.
gboolean skipOwnWheel(GtkWidget* widget, GdkEventScroll*, gpointer) {
  g_signal_stop_emission_by_name(widget, "scroll-event");
  return FALSE;
}
}  // namespace

void passWheelToParent(Gtk::Widget& widget) {
  g_signal_connect(widget.gobj(), "scroll-event", G_CALLBACK(skipOwnWheel), nullptr);
}

}  // namespace veltra::platform::ui
