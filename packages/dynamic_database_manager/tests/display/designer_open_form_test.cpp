// The open-form glyph on the designer's table cards, in a real window: a click on it asks for a form over that
// table and selects nothing; a click elsewhere on the card still selects it; without the action no glyph answers.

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
  // Where on the table's card, from its left edge, the open-form glyph answers; none without one.
  std::optional<double> glyphAt(Tsid table) {
    const auto* node = view->graph().layout().node(table);
    if (!node) return std::nullopt;
    for (double x = node->width / 2; x >= 0; x -= 1)
      if (view->graph().tapOpensForm(table, x)) return node->width / 2 + x;
    return std::nullopt;
  }
  std::vector<Tsid> asked;
  std::function<bool()> stillShown;
};

TEST_F(DesignerOpenForm, TheCardsGlyphAsksForAFormOverItsTable) {
  showWithOpenForm();
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().node(clubs) != nullptr &&
                                 layoutRests(view->graph()); }));
  const auto at = glyphAt(clubs);
  ASSERT_TRUE(at) << "the card shows the glyph";
  const auto* node = view->graph().layout().node(clubs);
  EXPECT_GT(*at, node->width / 2) << "on the card's right";
  platform::ui::testing::click(view->graph(), node->x + *at, node->y + node->height / 2);
  ASSERT_TRUE(until([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<Tsid>{clubs});
  EXPECT_FALSE(model().selectedTableId()) << "the glyph does not select";
  ASSERT_TRUE(stillShown);
  EXPECT_TRUE(stillShown());
  const auto path = (std::filesystem::temp_directory_path() / "veltra-ddm-open-form.png").string();
  EXPECT_TRUE(platform::ui::testing::snapshot(window, path));

  // The card's name selects as before.
  pick(clubs);
  EXPECT_EQ(asked.size(), 1u);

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
