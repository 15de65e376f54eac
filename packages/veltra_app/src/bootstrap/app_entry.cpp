// The application library's entry: one instance per window, on that window's event loop and messenger.

#include "bootstrap/shell_app.h"

extern "C" __attribute__((visibility("default"))) veltra::platform::embedding::AppInstance* veltra_app_start(
    const veltra::platform::embedding::AppContext* context) {
  return veltra::app::startShellApp(context);
}
