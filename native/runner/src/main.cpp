#include "my_application.h"

int main(int argc, char** argv) {
  // The runner host is loaded from lib/ on a thread of its own while the window opens, and used once it is loaded.
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
