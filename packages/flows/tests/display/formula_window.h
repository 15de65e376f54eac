#pragma once
// Formula views in a window over a real file and one "Document" feature (Sales = 40, Costs = 15): the toolkit's
// loop and the file's loops turned together, and screenshots under build/test/formula-editor.

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "formulas/storage_fixture.h"
#include "veltra/flows/formulas/formula_editor_view.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::flows::testing {

namespace ui = platform::ui::testing;

inline std::string shotPath(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(VELTRA_SOURCE_DIR) / "build" / "test" / "formula-editor";
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

class FormulaWindow : public FormulaStorage {
 protected:
  static void SetUpTestSuite() {
    ui::initToolkit();
    core::installTheme(gdk_screen_get_default());
    // Each check otherwise waits out 300 ms of quiet, hundreds of times over the program; the cases that hold
    // that a check is pending look before the loop turns, so they hold whatever the wait.
    FormulaEditorView::setValidationDelay(std::chrono::milliseconds(30));
  }

  FormulaWindow() {
    world->coordinateByName["Sales"] = documents.at(101).id.toLong();
    world->coordinateByName["Costs"] = documents.at(205).id.toLong();
    world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(40));
    world->values[documents.at(205).id.toLong()] = FormulaValue(std::int64_t(15));
    window.set_default_size(640, 420);
  }
  ~FormulaWindow() override {
    platform::async::Loop::Scope scope(host.loop);
    window.remove();
    host.loop.runUntilIdle();
  }

  std::shared_ptr<FormulaBloc> makeBloc(std::optional<Tsid> id = {}, FormulaContexts contexts = {}) {
    platform::async::Loop::Scope scope(host.loop);
    FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                   core::currentDateTime, {}};
    auto bloc = FormulaBloc::create(services, id, std::move(contexts));
    blocs.push_back(bloc);
    return bloc;
  }
  void closeBlocs() {
    platform::async::Loop::Scope scope(host.loop);
    for (auto& bloc : blocs) bloc->close().ignore();
    host.loop.runUntilIdle();
  }

  // Turns the toolkit's loop and the file's loops until `done` holds with nothing left to run and `quiet` holds.
  bool settle(platform::async::FunctionRef<bool()> done,
              platform::async::FunctionRef<bool()> quiet = [] { return true; }) {
    platform::async::Loop::Scope scope(host.loop);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      bool ran = false;
      while (gtk_events_pending()) ran |= gtk_main_iteration_do(FALSE) || true;
      for (auto* w : all()) ran |= w->loop.runOnce();
      if (!ran && quiet() && done()) return true;
      if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Laid out (`ready` holds) and drawn into build/test/formula-editor/<name>.png.
  bool shoot(Gtk::Widget& widget, const std::string& name,
             platform::async::FunctionRef<bool()> ready = [] { return true; }) {
    platform::async::Loop::Scope scope(host.loop);
    ui::iterateUntil([&] { return widget.get_allocated_width() > 50 && ready(); });
    ui::iterateUntil([] { return false; }, 150);
    return ui::snapshot(widget, shotPath(name));
  }

  Gtk::Window window;
  std::vector<std::shared_ptr<FormulaBloc>> blocs;
};

}  // namespace veltra::flows::testing
