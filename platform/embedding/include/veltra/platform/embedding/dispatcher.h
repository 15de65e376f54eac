#pragma once

#include "veltra/platform/messaging/messenger.h"

namespace veltra::platform::embedding {

// Runs work on the GTK main thread's default main context; callable from any thread.
messaging::Dispatcher mainContextDispatcher();

}  // namespace veltra::platform::embedding
