#pragma once
// The designer in a real window over a real encrypted file: the toolkit set up once, the designer's container over
// the test's service, the window's loop turned until a condition holds, and controls found by key.

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "../service_fixture.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/platform/ui/force_graph_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dynamic_database_manager::test_support {

class DesignerWindowTest : public OptionSetsServiceTest {
 protected:
  static void SetUpTestSuite() {
    platform::ui::testing::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  ~DesignerWindowTest() override {
    window.remove();
    platform::ui::testing::drain();
    if (bloc && !bloc->isClosed()) bloc->close().ignore();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
    window.hide();
  }
  // What the designer's container needs, over this test's service, with new ids counted from `firstId`.
  DynamicDatabaseManagerBloc::Dependencies designerDependencies(std::int64_t firstId) {
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = ddm;
    auto next = std::make_shared<std::int64_t>(firstId);
    deps.newId = [next] { return Future<Tsid>::value(Tsid((*next)++)); };
    deps.locale = [] { return core::Locale("en", "GB"); };
    return deps;
  }
  // The designer's view over a new container, shown in the test's window.
  void showDesigner(const DynamicDatabaseManagerBloc::Dependencies& deps) {
    bloc = std::make_shared<DynamicDatabaseManagerBloc>(deps);
    window.set_default_size(1400, 700);
    view = Gtk::manage(new DynamicDatabaseManagerView(bloc, nullptr));
    window.add(*view);
    window.show_all();
    platform::ui::testing::activate(window);
  }
  bool until(const std::function<bool()>& done) {
    return platform::ui::testing::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 10000);
  }
  // The labels of a listed option set's more-options menu, opened by a click on its button, in order; then the
  // entry of `entryKey` chosen there (none chosen when the key is empty). Empty when the row has no such menu.
  std::vector<std::string> chooseInSetMenu(Gtk::Button& more, const std::string& entryKey) {
    platform::ui::testing::click(more);
    Gtk::Menu* menu = nullptr;
    until([&] {
      GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(more.gobj()));
      menu = menus ? Glib::wrap(GTK_MENU(g_list_last(menus)->data)) : nullptr;
      return menu && menu->get_mapped();
    });
    std::vector<std::string> labels;
    if (!menu || !menu->get_mapped()) return labels;
    platform::ui::testing::snapshot(*menu, (std::filesystem::temp_directory_path() / "veltra-ddm-option-set-menu.png").string());
    Gtk::MenuItem* chosen = nullptr;
    for (auto* child : menu->get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      if (!item) continue;
      std::function<void(Gtk::Widget&)> read = [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w)) labels.push_back(label->get_text());
        if (auto* box = dynamic_cast<Gtk::Container*>(&w))
          for (auto* c : box->get_children()) read(*c);
      };
      read(*item);
      if (!entryKey.empty() && item->get_name() == entryKey) chosen = item;
    }
    if (chosen) chosen->activate();
    menu->popdown();
    platform::ui::testing::drain();
    return labels;
  }
  // Whether the graph's layout has come to rest, after stepping it there at once: the frames it would still take
  // on the frame clock (up to a few seconds, sixty a second) are the same steps run now, and its tick ends on the
  // next frame. A layout that never rests stays running, and the wait for it fails.
  static bool layoutRests(platform::ui::ForceGraphView& graph) {
    auto& layout = *graph.controller();
    for (int i = 0; i < 2000 && layout.isRunning() && !layout.atRest() && !layout.held(); ++i) layout.step();
    return !layout.isRunning();
  }
  // Where on screen, across, a tap on the table's card lands on its open-form or open-details glyph; none when the
  // card has no such glyph.
  static std::optional<double> glyphX(TableGraphArea& graph, Tsid table, bool details) {
    const auto* box = graph.layout().node(table);
    const auto width = graph.cardWidthOf(table);
    if (!box || !width) return std::nullopt;
    // The middle of the glyph, away from its edges.
    std::optional<double> first, last;
    for (double x = 0; x <= *width / 2; x += 0.5)
      if (details ? graph.tapOpensDetails(table, x) : graph.tapOpensForm(table, x)) {
        if (!first) first = x;
        last = x;
      }
    if (!first) return std::nullopt;
    return box->x + box->width / 2 + (*first + *last) / 2 * graph.scale();
  }
  // Clicks the table's open-details glyph on the graph and waits until it is the selected table.
  void pick(Tsid tableId) {
    auto& graph = view->graph();
    // The card is clicked where it rests: while the layout still moves, a loaded machine may draw it elsewhere.
    ASSERT_TRUE(until([&] {
      return graph.get_mapped() && graph.get_allocated_width() > 1 && graph.layout().node(tableId) != nullptr &&
             layoutRests(graph);
    }));
    const auto* node = graph.layout().node(tableId);
    const auto at = glyphX(graph, tableId, true);
    ASSERT_TRUE(at) << "the card shows its open-details glyph";
    platform::ui::testing::click(graph, *at, node->y + node->height / 2);
    ASSERT_TRUE(until([&] { return model().selectedTableId() == tableId; }));
  }
  // The picker's entry named so.
  void choose(Gtk::ComboBoxText& box, const std::string& name) {
    auto store = box.get_model();
    int index = 0;
    for (auto it = store->children().begin(); it != store->children().end(); ++it, ++index) {
      Glib::ustring text;
      it->get_value(0, text);
      if (text == name) return box.set_active(index);
    }
    ADD_FAILURE() << "no entry " << name;
  }
  // The picker's entries in their order.
  std::vector<std::string> entries(Gtk::ComboBoxText& box) {
    std::vector<std::string> out;
    auto store = box.get_model();
    for (auto it = store->children().begin(); it != store->children().end(); ++it) {
      Glib::ustring text;
      it->get_value(0, text);
      out.push_back(text);
    }
    return out;
  }
  std::string key(const char* control, Tsid id) { return std::string("ddm_column_") + control + ":" + id.toDecimal(); }
  const DDMBlocModel& model() { return *bloc->state().model; }

  platform::async::Loop::Scope scope{host.loop};
  std::shared_ptr<DynamicTablesPrivateService> ddm =
      std::make_shared<DynamicTablesPrivateService>(service->repository(), host.broker, std::function<bool()>{}, references);
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc;
  Gtk::Window window;
  DynamicDatabaseManagerView* view = nullptr;
};

}  // namespace veltra::dynamic_database_manager::test_support
