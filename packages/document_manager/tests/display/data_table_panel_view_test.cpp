// The right-side panel of a selected records table over a live data view on an encrypted file: its listing and
// maximum-rows control shows the table's own and what is chosen in it rebuilds the table, stored.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/document/template_definitions_panel.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel.h"
#include "veltra/platform/ui/testing.h"
#include "../template_format_live_view_fixture.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using namespace live_testing;

const Tsid kPanelView(31), kPanelTable(910);

class DataTablePanelOnLiveView : public LiveViewEditorTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void TearDown() override {
    async::Loop::Scope scope(host.loop);
    if (panel) shell.remove();
    panel.reset();
    ut::drain();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  const TableElement* table() {
    const auto* e = editor->state().isEditing() ? model().topLevelElements.find(kPanelTable) : nullptr;
    return e && e->ptr && e->ptr->kind() == ElementKind::table ? static_cast<const TableElement*>(e->ptr.get()) : nullptr;
  }
  panel::TableMaxLines* control() {
    auto* shown = panel ? panel->dataTablePanel() : nullptr;
    return shown ? shown->listing() : nullptr;
  }
  // A records table over the stored view of the players, `height` high, at most five rows, on the page.
  void placeTable(double height) {
    auto live = showStoredView(kPanelView, players, {playerName, goalsColumn});
    TableElement empty;
    empty.id = kPanelTable;
    empty.containerId = kLvRoot;
    empty.configs = GeneralConfigs::table(false);
    empty.dmDataViewIdField = kPanelView;
    empty.maxNumberOfVisibleRows = 5;
    empty.rect = Rect::fromLTWH(20, 30, 400, height);
    addRecordsTable(live, kPanelView, players, empty, FreeDocumentArtifactType::template_);
    settle();
  }
  // The right-side panel shown in its own window, the table selected.
  void showPanelOfTheTable() {
    async::Loop::Scope scope(host.loop);
    panel = std::make_unique<TemplateFormatRightSidePanel>(*editor, persistence::Units::px);
    panel->set_size_request(320, 720);
    shell.add(*panel);
    shell.show_all();
    editor->add<selection::ChangeSelectedElement>(kPanelTable);
  }
  Gtk::Window shell;
  std::unique_ptr<TemplateFormatRightSidePanel> panel;
};

TEST_F(DataTablePanelOnLiveView, ChoosingAFixedListingOfOneRowRebuildsTheSelectedTableStored) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeTable(30);
  const std::size_t rowsBefore = table()->rows.size();
  showPanelOfTheTable();
  ASSERT_TRUE(until([&] { return control() != nullptr; }));
  EXPECT_EQ(control()->shownListing(), TableListing::dynamic);
  EXPECT_EQ(control()->currentMaximum(), 5);
  EXPECT_TRUE(control()->manualChoice().get_sensitive());

  // A fixed listing: the table lists at most its maximum, stored so.
  {
    async::Loop::Scope scope(host.loop);
    control()->manualChoice().set_active(true);
  }
  ASSERT_TRUE(until([&] { return table() && table()->listing == TableListing::manual; }));
  settle();
  EXPECT_EQ(message(), "");
  auto stored = run([&] { return service->getMetadataByElementId(kPanelTable); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->manual, std::optional<bool>(true));

  // One row typed into the maximum: the rebuilt table shows fewer rows than before.
  ASSERT_TRUE(until([&] { return control() && control()->rows() != nullptr; }));
  {
    async::Loop::Scope scope(host.loop);
    control()->rows()->field().entry().set_text("1");
    // The count is taken when the field is left.
    control()->rows()->leave();
  }
  ASSERT_TRUE(until([&] { return table() && table()->maxNumberOfVisibleRows == std::optional<std::int64_t>(1); }));
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_LT(table()->rows.size(), rowsBefore);
  ASSERT_TRUE(until([&] { return control() != nullptr; }));
  EXPECT_EQ(control()->shownListing(), TableListing::manual);
  EXPECT_TRUE(ut::snapshot(*panel, std::string(VELTRA_SOURCE_DIR) + "/build/test/data-table-panel.png"));
}

// The row height raised and set back in the panel, on a table whose rows are between two whole heights: the table
// grows with its rows and comes back to the height it had, where it was.
TEST_F(DataTablePanelOnLiveView, ARowHeightRaisedAndSetBackLeavesTheTableAsItWas) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  placeTable(200);
  ASSERT_NE(table(), nullptr);
  const Rect before = table()->rect;
  showPanelOfTheTable();
  ASSERT_TRUE(until([&] { return panel->dataTablePanel() != nullptr; }));
  const std::string shown = panel->dataTablePanel()->rowHeight().entry().get_text();
  const int height = std::stoi(shown);
  auto enter = [&](int value) {
    async::Loop::Scope scope(host.loop);
    auto& field = panel->dataTablePanel()->rowHeight();
    field.entry().set_text(std::to_string(value));
    field.entry().activate();
  };
  enter(height + 20);
  ASSERT_TRUE(until([&] { return table() && table()->rect.height() > before.height() + 20; }));
  settle();
  EXPECT_NEAR(table()->lineHeight(), height + 20, 0.01);
  EXPECT_EQ(table()->rect.top, before.top);
  ASSERT_TRUE(until([&] { return panel->dataTablePanel() != nullptr; }));
  enter(height);
  ASSERT_TRUE(until([&] { return table() && table()->rect.height() < before.height() + 1; }));
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_NEAR(table()->rect.height(), before.height(), 0.01) << "shown " << shown << ", line " << table()->lineHeight();
  EXPECT_EQ(table()->rect.top, before.top);
  EXPECT_EQ(table()->rect.left, before.left);
}

}  // namespace
}  // namespace veltra::document_manager
