#pragma once
// One application instance per window: the window's loop and its shell, the main window's start-up or a
// secondary window's.

#include <functional>

#include "bootstrap/shell_window.h"
#include "veltra/platform/embedding/app_entry.h"

namespace veltra::platform::async {
class Loop;
}

namespace veltra::app {

// Fills in what a window's shell is started with (tests point it at their stand-ins); the messenger, root and
// arguments are the window's own.
using ShellEnvironmentHook = std::function<void(ShellEnvironment&)>;
void setShellEnvironmentHook(ShellEnvironmentHook hook);

// The entry every window's view calls.
platform::embedding::AppInstance* startShellApp(const platform::embedding::AppContext* context);

// The shell of the instance a view started, or null.
std::shared_ptr<ShellWindow> shellOf(const platform::embedding::AppInstance* instance);
// The loop of that instance's window, or null.
platform::async::Loop* loopOf(platform::embedding::AppInstance* instance);

}  // namespace veltra::app
