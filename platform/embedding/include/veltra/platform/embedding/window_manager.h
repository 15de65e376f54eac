#pragma once
// The window-management plug-in: one per window, on the channel "veltra/window_manager" of that window's messenger.
//
// Calls from the library: "setTitle" {"title"}; "setPreventClose" {"isPreventClose"}; "isPreventClose" (bool);
// "showWhenReady" {"width", "height", "center", "title"?} sizes, centres on the monitor's work area, shows and focuses
// the window; "focus" (brings it to the front); "isVisible" (bool); "getScreenGeometry" ({"x", "y", "width",
// "height"} of the work area of the window's monitor); "close" (a close request, as the close button sends);
// "destroy". While closing is prevented, a close request leaves the window open and the plug-in calls
// "onWindowClose" on the library instead.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "veltra/platform/embedding/plugin_registry.h"

namespace veltra::platform::messaging {
class BinaryMessenger;
}

namespace veltra::platform::embedding {

inline constexpr const char* kWindowManagerChannel = "veltra/window_manager";

// `window` gives the window the calls act on, or null while there is none (calls then fail with "no_window").
void installWindowManager(std::shared_ptr<messaging::BinaryMessenger> messenger, std::function<GtkWindow*()> window);
// The same for the window of a registrar's view.
void registerWindowManager(std::shared_ptr<PluginRegistrar> registrar);

}  // namespace veltra::platform::embedding
