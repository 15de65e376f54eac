#pragma once
// Clicks on toolbar widgets that were just shown or moved: only once they are laid out where they show now.

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <unistd.h>

#include <string>

#include "ui_waits.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate::testing {

inline void pressWhenLaidOut(Gtk::Widget& widget, Gtk::Widget& window) {
  namespace uit = match_analysis::testing::ui;
  ASSERT_TRUE(uit::iterateUntil([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }, 20000));
  uit::waitUntilStill(widget, window, [] { return gtk_events_pending() && gtk_main_iteration_do(FALSE); });
  uit::click(widget);
}

// A screenshot's path of this process alone, so copies of the program running at once never share a file.
inline std::string shotPath(const std::string& name) {
  return ::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".png";
}

}  // namespace veltra::match_analysis::annotate::testing
