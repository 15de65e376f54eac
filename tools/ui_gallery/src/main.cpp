// Shows every shared view component on one page. With --screenshot PATH it writes the page as a PNG and quits.

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gallery_page.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/platform/ui/fonts.h"

int main(int argc, char** argv) {
  std::string screenshot;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
  }
  veltra::platform::ui::registerFonts(veltra::platform::ui::defaultFontsDirectory());
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  veltra::core::installTheme(gdk_screen_get_default());
  veltra::ui_gallery::GalleryWindow window;
  window.signal_hide().connect([] { gtk_main_quit(); });
  window.show_all();
  int status = 0;
  static std::pair<veltra::ui_gallery::GalleryWindow*, std::string*> args{&window, &screenshot};
  if (!screenshot.empty()) {
    g_timeout_add(
        500,
        [](gpointer data) -> gboolean {
          auto* args = static_cast<std::pair<veltra::ui_gallery::GalleryWindow*, std::string*>*>(data);
          bool ok = args->first->snapshotPage(*args->second);
          std::fprintf(ok ? stdout : stderr, ok ? "wrote %s\n" : "could not write %s\n", args->second->c_str());
          args->first->hide();
          return G_SOURCE_REMOVE;
        },
        &args);
  }
  gtk_main();
  return status;
}
