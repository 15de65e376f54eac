#include "my_application.h"
#include "veltra/platform/ui/fonts.h"
#include "veltra/platform/ui/widget_probe.h"

namespace {
// After the toolkit's own start-up: tests that drive the assembled application may ask what its windows show.
void startProbe(GApplication*, gpointer) { veltra::platform::ui::startWidgetProbeFromEnvironment(); }
}  // namespace

int main(int argc, char** argv) {
  // The interface fonts ship in data/fonts; they are known to the toolkit before the first window exists.
  veltra::platform::ui::registerFonts(veltra::platform::ui::defaultFontsDirectory());
  g_autoptr(MyApplication) app = my_application_new();
  g_signal_connect(app, "startup", G_CALLBACK(startProbe), nullptr);
  return g_application_run(G_APPLICATION(app), argc, argv);
}
