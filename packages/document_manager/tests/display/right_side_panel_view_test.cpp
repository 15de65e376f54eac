// The right-side panel over a real editor on an encrypted file: the content follows the selection, and what is
// typed or chosen in it is stored.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel.h"
#include "veltra/platform/ui/testing.h"
#include "../template_format_editor_fixture.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;
using editor_testing::EditorFileTest;

class RightPanelOnAnEditor : public EditorFileTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      if (panel) shell.remove();
      panel.reset();
      ut::drain();
    }
    shell.hide();
    EditorFileTest::TearDown();
  }
  void show(persistence::Units unit) {
    async::Loop::Scope scope(host.loop);
    panel = std::make_unique<TemplateFormatRightSidePanel>(*editor, unit);
    panel->set_size_request(320, 640);
    shell.add(*panel);
    shell.show_all();
    ut::activate(shell);
    ut::drain();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void typeAndSubmit(SizeDefinition& field, const std::string& text) {
    async::Loop::Scope scope(host.loop);
    field.entry().grab_focus();
    field.entry().set_text(text);
    field.entry().activate();
    ut::drain();
  }
  const TableElement* shownTable() {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr->kind() == ElementKind::table) return static_cast<const TableElement*>(e.ptr.get());
    return nullptr;
  }

  Gtk::Window shell;
  std::unique_ptr<TemplateFormatRightSidePanel> panel;
};

TEST_F(RightPanelOnAnEditor, ATablesRowHeightAndColumnWidthInMillimetresAreStoredAsTyped) {
  show(persistence::Units::mm);
  ASSERT_EQ(panel->shownKind(), PanelContentKind::templateDefinitions);
  send([&] { editor->add<AddInputTable>(Point{400, 500}, 3, 4); });
  ASSERT_TRUE(pumpUntil([&] { return shownTable() != nullptr; }));
  const Tsid tableId = shownTable()->id;
  send([&] { editor->add<selection::ChangeSelectedElement>(tableId); });
  ASSERT_TRUE(until([&] { return panel->shownKind() == PanelContentKind::dataTable && panel->dataTablePanel(); }));
  auto* tablePanel = panel->dataTablePanel();
  // 48 px rows read as 13 mm less the borders' share.
  EXPECT_EQ(tablePanel->rowHeight().entry().get_text(),
            std::to_string(dataTableStructureOf(*shownTable(), persistence::Units::mm).rowHeight));
  EXPECT_TRUE(ut::snapshot(*panel, "/tmp/h79b-shots/right_panel_table.png"));
  typeAndSubmit(tablePanel->rowHeight(), "10");
  ASSERT_TRUE(until([&] { return std::abs(shownTable()->lineHeight() - 10 * 3.7795275591) < 1e-6; }));
  settle();
  const auto stored = sql("SELECT rect FROM document_manager__free_doc_elements WHERE id = " +
                          std::to_string(tableId.toLong()));
  EXPECT_NE(testing::storedValueText(stored.rows.at(0).values.at(0)).find(
                std::to_string(static_cast<int>(shownTable()->rect.height()))),
            std::string::npos);

  ASSERT_TRUE(until([&] { return panel->dataTablePanel() != nullptr; }));
  const Tsid firstColumn = shownTable()->columns.front();
  auto* width = panel->dataTablePanel()->columnWidth(firstColumn);
  ASSERT_NE(width, nullptr);
  typeAndSubmit(*width, "50");
  ASSERT_TRUE(until([&] { return widthOf(shownTable()->headersWidths, firstColumn) == std::round(50 * 3.7795275591); }));
  // Below 7 mm or past 529 mm (30 and 2000 px) a width is refused and the column keeps its own.
  for (const char* typed : {"0", "6", "530", "1400"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(until([&] { return panel->dataTablePanel() && panel->dataTablePanel()->columnWidth(firstColumn); }));
    typeAndSubmit(*panel->dataTablePanel()->columnWidth(firstColumn), typed);
    settle();
    EXPECT_EQ(widthOf(shownTable()->headersWidths, firstColumn), std::round(50 * 3.7795275591));
  }
  // An unbound table shows no summary and no field cards.
  ASSERT_TRUE(until([&] { return panel->dataTablePanel() != nullptr; }));
  EXPECT_EQ(panel->dataTablePanel()->summaryTile(), nullptr);
  EXPECT_TRUE(panel->dataTablePanel()->cards().empty());
  // The editor goes only once its writes are done.
  settle();
}

TEST_F(RightPanelOnAnEditor, APlainBoxShowsAnUntappableTileAndNothingSelectedShowsTheDefinitions) {
  show(persistence::Units::px);
  ASSERT_NE(panel->definitions(), nullptr);
  EXPECT_EQ(panel->definitions()->orientation().effectiveValue(), OrientationValue::portrait);
  EXPECT_FALSE(panel->definitions()->summaryTile().tappable());
  EXPECT_EQ(panel->definitions()->summaryTile().shownTitle(), "Data source");
  EXPECT_TRUE(ut::snapshot(*panel, "/tmp/h79b-shots/right_panel_definitions.png"));
  send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(101)); });
  ASSERT_TRUE(until([&] { return panel->dataRowPanel() != nullptr; }));
  EXPECT_FALSE(panel->dataRowPanel()->summaryTile().tappable());
  EXPECT_TRUE(panel->dataRowPanel()->cards().empty());
  send([&] { editor->add<selection::ClearSelection>(); });
  ASSERT_TRUE(until([&] { return panel->definitions() != nullptr; }));
  // The first page turned from the panel, as the selected page takes the choice.
  const auto before = editor->state().model().templateDocument.pagesPortrait;
  {
    async::Loop::Scope scope(host.loop);
    panel->definitions()->orientation().combo().set_active(1);
    ut::drain();
  }
  ASSERT_TRUE(until([&] { return editor->state().model().templateDocument.pagesPortrait != before; }));
  settle();
  EXPECT_NE(storedRows(), std::vector<std::string>{});
}

// The panel keeps its width whatever it shows: a table's settings that asked for more made the working area
// narrower each time a table was selected, and the pages beside it moved sideways.
TEST_F(RightPanelOnAnEditor, ThePanelKeepsItsWidthWhenATableIsSelectedOrLeft) {
  show(persistence::Units::px);
  auto leastWidth = [&] {
    int least = 0, natural = 0;
    panel->get_preferred_width(least, natural);
    return least;
  };
  const int definitions = leastWidth();
  EXPECT_LE(definitions, 320);
  send([&] { editor->add<AddInputTable>(Point{400, 500}, 3, 6); });
  ASSERT_TRUE(pumpUntil([&] { return shownTable() != nullptr; }));
  const Tsid tableId = shownTable()->id;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    send([&] { editor->add<selection::ChangeSelectedElement>(tableId); });
    ASSERT_TRUE(until([&] { return panel->shownKind() == PanelContentKind::dataTable && panel->dataTablePanel(); }));
    ut::drain();
    EXPECT_EQ(leastWidth(), definitions);
    send([&] { editor->add<selection::ClearSelection>(); });
    ASSERT_TRUE(until([&] { return panel->definitions() != nullptr; }));
    ut::drain();
    EXPECT_EQ(leastWidth(), definitions);
  }
  settle();
}

}  // namespace
}  // namespace veltra::document_manager
