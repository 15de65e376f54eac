#pragma once
// What the exercise editor's display tests share: the toolkit started once, a window on the test's loop, the
// loop and the toolkit turned until a condition holds, the editor's container dependencies for the test's user,
// widgets found by name, and clicks that wait until their widget has its place.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "exercises_test_window.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::exercises_editor::testing {

namespace ut = platform::ui::testing;

// The first widget under `root` (itself included) with that name; null when none.
inline Gtk::Widget* widgetNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : container->get_children())
      if (auto* found = widgetNamed(*child, name)) return found;
  return nullptr;
}

class ExercisesDisplayTest : public ExercisesTestWindow {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }

  explicit ExercisesDisplayTest(int width = 1280, int height = 720) { window.set_default_size(width, height); }

  // The window hidden and emptied, so that what it showed can go before the loop does.
  void closeWindow() {
    window.hide();
    if (window.get_child()) window.remove();
  }
  // Lets the toolkit and the loop finish what the last widgets left behind.
  void settle() {
    ut::drain();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
  }

  // The toolkit and the window's loop turned until `done` holds; storage answers from its own thread.
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 60000);
  }

  // The editor's container for the test's user, in English.
  ExEditorBloc::Dependencies blocDeps() {
    ExEditorBloc::Dependencies deps;
    deps.service = service;
    deps.currentOwnerId = [this] { return Future<std::optional<Tsid>>::value(user); };
    deps.portuguese = [] { return false; };
    return deps;
  }

  void show(Gtk::Widget& w) {
    window.add(w);
    window.show_all();
    ut::activate(window);
  }

  // Clicks the widget once it is laid out where the click reaches it.
  void press(Gtk::Widget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(until([&] { return w->get_mapped() && w->get_allocated_width() > 1; }));
    ut::waitUntilStill(*w, window, [&] { return host.loop.runOnce(); });
    ut::click(*w);
  }

  void type(const std::string& text) {
    for (char c : text) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ut::drain();
  }

  platform::async::Loop::Scope scope{host.loop};
  Gtk::Window window;
};

}  // namespace veltra::exercises_editor::testing
