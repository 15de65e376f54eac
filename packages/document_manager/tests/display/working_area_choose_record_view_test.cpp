// A read-only data row of the players' names and goals over a live view of a real encrypted file, on an instance in
// the working area of a real window: the menu of one of its value cells opens the record selection dialog; Cancel there changes nothing,
// a record picked and applied binds the whole row to it, the canvas shows its values and the file holds its row id.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../free_document_test_service.h"
#include "../template_format_live_view_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/floating_menus.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace wcr_ut = platform::ui::testing;
namespace wcr_ds = persistence::data_sources;
namespace wcr_async = platform::async;
using working_area::FloatingMenuKind;

Gtk::Widget* wcrFind(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* found = wcrFind(*child, name)) return found;
  return nullptr;
}

Gtk::Window* wcrRecordDialog() {
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_visible() && w->get_style_context()->has_class("record-selection-dialog")) return w;
  return nullptr;
}

// The index of the first row of the dialog's table with a cell showing `text`.
std::optional<int> wcrRowShowing(Gtk::TreeView& tree, const std::string& text) {
  auto model = tree.get_model();
  if (!model) return std::nullopt;
  int index = 0;
  for (const auto& row : model->children()) {
    for (int c = 0; c < model->get_n_columns(); ++c) {
      if (model->get_column_type(c) != G_TYPE_STRING) continue;
      Glib::ustring shown;
      row.get_value(c, shown);
      if (shown == text) return index;
    }
    ++index;
  }
  return std::nullopt;
}

class ChooseRecordWindow : public live_testing::LiveViewEditorTest {
 protected:
  static void SetUpTestSuite() { wcr_ut::initToolkit(); }

  void SetUp() override {
    ASSERT_TRUE(pumpUntilOutcome([&] { return editor->state().isFormatting(); }));
    // An entry view of the players' names and goals: one data row with a label over each value.
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = DataViewDisplayType::entry;
    e->actionType = DataViewActionType::readOnly;
    e->position = {40, 60};
    e->selectedColumns.emplace_back(tableNamed(players),
                                    std::vector<wcr_ds::DataSourceColumnPtr>{columnOf(players, playerName),
                                                                           columnOf(players, goalsColumn)});
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    ASSERT_TRUE(pumpUntilOutcome([&] { return model().templateDocument.dmDataViews.size() == 1 && values().size() == 2; }));
    settle();
    dmView = model().templateDocument.dmDataViews.values()[0];
    ASSERT_TRUE(dmView.readOnly());
    // Records are chosen on an instance being filled in.
    send([&] { editor->add<live_testing::LvPresent>(asInstance()); });
    ASSERT_TRUE(pumpUntilOutcome([&] { return editor->state().isPresentation(); }));
    {
      wcr_async::Loop::Scope scope(host.loop);
      frame = std::make_unique<working_area::FreeDocumentWorkingArea>(*editor, working_area::WorkingAreaPanels{});
      shell.set_default_size(1200, 800);
      shell.add(*frame);
      shell.show_all();
      wcr_ut::activate(shell);
    }
    ASSERT_TRUE(until([&] { return area().get_allocated_width() > 700 && area().contentRectOf(values()[0]->id).has_value(); }));
    wcr_ut::iterateFrames(shell, 3);
  }
  void TearDown() override {
    if (auto* left = wcrRecordDialog()) left->hide();
    {
      wcr_async::Loop::Scope scope(host.loop);
      shell.remove();
      frame.reset();
    }
    wcr_ut::drain();
    settle();
  }

  working_area::ScrollableArea& area() { return frame->workingArea().scrollableArea(); }
  working_area::FloatingMenuHost& menus() { return area().floatingMenus(); }
  bool until(wcr_ut::Condition done) { return wcr_ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void pause(int ms) { wcr_ut::iterateUntilQuiet(host.loop, ms); }
  void click(Gtk::Widget& w, double x = -1, double y = -1) {
    {
      wcr_async::Loop::Scope scope(host.loop);
      wcr_ut::click(w, x, y);
    }
    pause(100);
  }
  // The value cells of the data row, in the document's order.
  std::vector<const CellElement*> values() {
    std::vector<const CellElement*> out;
    for (const auto& e : model().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto* c = static_cast<const CellElement*>(e.ptr.get());
      if (c->dataViewDetails && !c->dataViewDetails->isHeader) out.push_back(c);
    }
    return out;
  }
  std::vector<std::optional<std::string>> boundRows() {
    std::vector<std::optional<std::string>> out;
    for (const auto* c : values()) out.push_back(c->dataViewDetails->dataViewRowId);
    return out;
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (const auto* c : values()) out.push_back(plainText(*c).value_or("?"));
    return out;
  }
  // For each value cell, whether its stored row in the file holds the row id.
  std::vector<bool> storedWith(const std::string& rowId) {
    std::vector<bool> out;
    for (const auto* c : values()) {
      auto rows = sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = " + c->id.toDecimal()).rows;
      out.push_back(!rows.empty() && testing::storedValueText(rows.front().values.at(0)).find(rowId) != std::string::npos);
    }
    return out;
  }
  // The row id of the player named so, as the live view gives it.
  std::string rowIdOf(const std::string& name) {
    auto live = model().getDataViewByDMDataViewId(dmView.id);
    if (!live) return "";
    for (const auto& row : run([&] { return live->fetchTabularRows(); }))
      for (const auto& cell : row->cells())
        if (cell->columnId() == playerName) {
          auto v = cell->value();
          const auto* plain = std::get_if<persistence::DynamicValue>(&v);
          if (plain && plain->is<std::string>() && plain->get<std::string>() == name) return row->rowId();
        }
    return "";
  }
  // Clicks the first value cell on the canvas and presses its menu's choose entry as the pointer does.
  Gtk::Window* openChooser() {
    // The side panels follow the mode: the canvas takes its new width once the window is laid out again.
    gtk_container_check_resize(GTK_CONTAINER(shell.gobj()));
    wcr_ut::iterateFrames(shell, 3);
    const Rect r = *area().contentRectOf(values()[0]->id);
    click(area().layout(), r.left + 20 - area().get_hadjustment()->get_value(),
          r.top + 15 - area().get_vadjustment()->get_value());
    EXPECT_TRUE(until([&] { return menus().bar(FloatingMenuKind::dataRowColumn) != nullptr; }))
        << "selected " << editor->state().selectedElementIds().size();
    auto* bar = menus().bar(FloatingMenuKind::dataRowColumn);
    if (!bar) return nullptr;
    auto* entry = bar->item(EditTypes::chooseRecord);
    EXPECT_NE(entry, nullptr) << "the value cell's menu offers the choice";
    if (!entry) return nullptr;
    click(*entry);
    EXPECT_TRUE(until([] { return wcrRecordDialog() != nullptr; }));
    return wcrRecordDialog();
  }
  std::string shot(Gtk::Widget& w, const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(wcr_ut::snapshot(w, path)) << path;
    return path;
  }

  Gtk::Window shell;
  std::unique_ptr<working_area::FreeDocumentWorkingArea> frame;
  DMDataView dmView;
};

TEST_F(ChooseRecordWindow, ARecordPickedFromACellsMenuBindsTheRowShowsItAndIsStored) {
  const std::string bia = rowIdOf("Bia");
  ASSERT_FALSE(bia.empty());
  const auto before = boundRows();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NE(before[0], std::optional<std::string>(bia)) << "the row starts on another record";
  const auto storedBefore = storedRows();

  // Cancel answers nothing: the row, the file and the view's rows stay as they were.
  auto* dialog = openChooser();
  ASSERT_NE(dialog, nullptr);
  auto* tree = dynamic_cast<Gtk::TreeView*>(wcrFind(*dialog, "dm_record_selection_table"));
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(until([&] { return wcrRowShowing(*tree, "Ana") && wcrRowShowing(*tree, "Bia"); }))
      << "the dialog lists the view's records";
  // Titled by what it does; the data view's name under it.
  EXPECT_EQ(dialog->get_title(), "Choose");
  auto* subtitle = dynamic_cast<Gtk::Label*>(wcrFind(*dialog, "dm_record_selection_subtitle"));
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->get_text(), model().getDataViewByDMDataViewId(dmView.id)->name);
  click(*wcrFind(*dialog, "dm_record_selection_cancel"));
  ASSERT_TRUE(until([] { return wcrRecordDialog() == nullptr; }));
  pause(300);
  EXPECT_EQ(boundRows(), before);
  EXPECT_EQ(storedRows(), storedBefore);
  EXPECT_EQ(storedWith(bia), std::vector<bool>(2, false));

  // Bia picked with the pointer and applied.
  dialog = openChooser();
  ASSERT_NE(dialog, nullptr);
  tree = dynamic_cast<Gtk::TreeView*>(wcrFind(*dialog, "dm_record_selection_table"));
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(until([&] { return wcrRowShowing(*tree, "Bia").has_value(); }));
  wcr_ut::iterateFrames(*dialog, 3);
  const int at = *wcrRowShowing(*tree, "Bia");
  Gdk::Rectangle cellArea;
  tree->get_cell_area(Gtk::TreeModel::Path(std::to_string(at)), *tree->get_column(1), cellArea);
  int x = 0, y = 0;
  tree->convert_bin_window_to_widget_coords(cellArea.get_x() + cellArea.get_width() / 2,
                                            cellArea.get_y() + cellArea.get_height() / 2, x, y);
  click(*tree, x, y);
  wcr_ut::iterateFrames(*dialog, 3);
  shot(*dialog, "choose-record-dialog");
  click(*wcrFind(*dialog, "dm_record_selection_apply"));
  ASSERT_TRUE(until([] { return wcrRecordDialog() == nullptr; }));

  // Every value cell of the row takes the record, shows its values and is stored with its row id.
  ASSERT_TRUE(pumpUntilOutcome([&] {
    return boundRows() == std::vector<std::optional<std::string>>(2, bia) && storedWith(bia) == std::vector<bool>(2, true);
  })) << ::testing::PrintToString(storedWith(bia)) << " " << bia;
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Bia", "5"}));
  pause(200);
  wcr_ut::iterateFrames(shell, 3);
  shot(shell, "choose-record-bound");
  EXPECT_FALSE(editor->state().snackbarMessage().has_value())
      << editor->state().snackbarMessage()->text;
}

}  // namespace
}  // namespace veltra::document_manager
