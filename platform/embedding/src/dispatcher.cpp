#include "veltra/platform/embedding/dispatcher.h"

#include <glib.h>

namespace veltra::platform::embedding {

namespace {

gboolean runOnce(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

messaging::Dispatcher mainContextDispatcher() {
  return [](std::function<void()> work) {
    // g_idle_add_full is thread-safe and wakes the default context.
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(work)), destroyWork);
  };
}

}  // namespace veltra::platform::embedding
