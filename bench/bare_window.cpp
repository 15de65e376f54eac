// The start's reference: a bare GTK 3 program of the runner's window size and title that draws a page of the same
// widgets as the runner's first screen (a title, a text field, a button in a box). With VELTRA_FIRST_SCREEN_FD set,
// it writes one line there once that page has drawn and the main loop is free to take keys, as the runner does.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

int noticeFd = -1;

gboolean notice(gpointer) {
  static const char line[] = "screen\n";
  [[maybe_unused]] auto written = write(noticeFd, line, sizeof line - 1);
  return G_SOURCE_REMOVE;
}

gboolean drawn(GtkWidget* widget, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(drawn), nullptr);
  g_idle_add(notice, nullptr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "veltra");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(page, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(page, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<span size='x-large' weight='bold'>No connection</span>");
  GtkWidget* message = gtk_label_new("The server cannot be reached. Check the network and try again.");
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Email");
  GtkWidget* button = gtk_button_new_with_label("Try again");
  for (GtkWidget* w : {title, message, entry, button}) gtk_box_pack_start(GTK_BOX(page), w, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), page);

  const char* fd = std::getenv("VELTRA_FIRST_SCREEN_FD");
  if (fd && *fd) {
    noticeFd = std::atoi(fd);
    g_signal_connect_after(page, "draw", G_CALLBACK(drawn), nullptr);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_main();
  return 0;
}
