// Holds a text of a given size on the display's clipboard, as another program's copy does: a paste into the
// application then takes it across the display, in parts when it is large. Prints "ready" once it holds the
// clipboard, and ends a few seconds after the text was last taken, when another program takes the clipboard, or
// after half a minute.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string offered;
guint endTimer = 0;

gboolean end(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void provide(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
  gtk_selection_data_set_text(data, offered.data(), static_cast<gint>(offered.size()));
  // A large text goes in parts after this returns: it is held a while longer.
  if (endTimer) g_source_remove(endTimer);
  endTimer = g_timeout_add_seconds(3, end, nullptr);
}

void cleared(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const long bytes = argc > 1 ? std::atol(argv[1]) : 0;
  offered.reserve(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  // Lines of 79 letters, as a pasted document has them.
  for (long i = 0; i < bytes; ++i) offered.push_back(i % 80 == 79 ? '\n' : static_cast<char>('a' + i % 26));
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const bool held =
      gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), provide, cleared, nullptr);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  if (!held) {
    std::fprintf(stderr, "the clipboard could not be taken\n");
    return 1;
  }
  gdk_display_flush(gdk_display_get_default());
  std::printf("ready\n");
  std::fflush(stdout);
  g_timeout_add_seconds(30, end, nullptr);
  gtk_main();
  return 0;
}
