#pragma once
// The menu bar's "always visible" preference kept by the window's preferences, so that a change made in one
// window is stored and shown in every other.

#include <memory>

#include "multi_window/bridges.h"
#include "widgets/in_window_menu.h"

namespace veltra::app {

MenuBarPreference menuBarPreferenceOf(std::shared_ptr<WindowPreferences> preferences);

}  // namespace veltra::app
