#include "my_application.h"
#include "veltra/platform/ui/fonts.h"

int main(int argc, char** argv) {
  // The interface fonts ship in data/fonts; they are known to the toolkit before the first window exists.
  veltra::platform::ui::registerFonts(veltra::platform::ui::defaultFontsDirectory());
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
