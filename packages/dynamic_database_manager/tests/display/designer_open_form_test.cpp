// The glyphs on the designer's table cards, in a real window: the first asks for a form over that table, the last
// opens its details, a click elsewhere on the card only selects it; without the action no form glyph answers.

#include "designer_window_fixture.h"

namespace veltra::dynamic_database_manager::test_support {
namespace {

class DesignerOpenForm : public DesignerWindowTest {
 protected:
  void showWithOpenForm() {
    bloc = std::make_shared<DynamicDatabaseManagerBloc>(designerDependencies(81000));
    window.set_default_size(1400, 700);
    DesignerPageOptions options;
    options.openForm = [this](Tsid id, Gtk::Widget&, std::function<bool()> shown) {
      asked.push_back(id);
      stillShown = shown;
    };
    view = Gtk::manage(new DynamicDatabaseManagerView(bloc, nullptr, std::move(options)));
    window.add(*view);
    window.show_all();
    platform::ui::testing::activate(window);
  }
  std::vector<Tsid> asked;
  std::function<bool()> stillShown;
};

// At the usual scale and zoomed out: the card's first glyph asks for a form and selects nothing, a click on its name
// selects the card on the graph only, and its last glyph opens the table's details.
TEST_F(DesignerOpenForm, TheCardsGlyphsOpenAFormOrTheDetailsAndItsNameOnlySelects) {
  showWithOpenForm();
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().node(clubs) != nullptr &&
                                 layoutRests(view->graph()); }));
  auto& graph = view->graph();
  std::size_t forms = 0;
  for (double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    graph.controller()->setScale(scale);
    platform::ui::testing::drain();
    const auto* node = graph.layout().node(clubs);
    ASSERT_NE(node, nullptr);
    const double y = node->y + node->height / 2;
    const auto form = glyphX(graph, clubs, false);
    const auto details = glyphX(graph, clubs, true);
    ASSERT_TRUE(form && details) << "the card shows both glyphs";
    EXPECT_GT(*form, node->x + node->width / 2) << "on the card's right";
    EXPECT_LT(*form, *details) << "the form's glyph comes first";
    EXPECT_LT(*details, node->x + node->width) << "inside the card";

    platform::ui::testing::click(graph, *form, y);
    ASSERT_TRUE(until([&] { return asked.size() == forms + 1; }));
    ++forms;
    EXPECT_EQ(asked.back(), clubs);
    EXPECT_FALSE(model().selectedTableId()) << "the glyph does not open the details";
    ASSERT_TRUE(stillShown);
    EXPECT_TRUE(stillShown());

    graph.clearSelection();
    platform::ui::testing::click(graph, node->x + 24 * scale, y);
    ASSERT_TRUE(until([&] { return graph.selected() == clubs; })) << "the name selects the card";
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
    EXPECT_FALSE(model().selectedTableId()) << "and leaves the details shut";
    EXPECT_EQ(asked.size(), forms);
  }
  const auto path = (std::filesystem::temp_directory_path() / "veltra-ddm-open-form.png").string();
  EXPECT_TRUE(platform::ui::testing::snapshot(window, path));

  // The last glyph opens the details, at the zoomed scale too.
  pick(clubs);
  EXPECT_EQ(asked.size(), forms);

  // Gone: the action is told so.
  delete view;
  view = nullptr;
  platform::ui::testing::drain();
  EXPECT_FALSE(stillShown());
}

TEST_F(DesignerOpenForm, WithoutTheActionTheCardHasNoGlyph) {
  showDesigner(designerDependencies(82000));
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().node(clubs) != nullptr; }));
  EXPECT_FALSE(view->graph().onOpenForm);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager::test_support
