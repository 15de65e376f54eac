// The band over a real drawing layer: the timeline or the configurations toolbar by the view switch, the toolbar
// following the layer's selection (the first group chosen again on every change), a group chosen by a click, and
// no rebuild once the band is out of the window.

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "ui_waits.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_band.h"
#include "annotate_video_cut/widgets/display/toolbar_test_support.h"
#include "game/game_fixture.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

struct ConfigurationsToolbarTest : game::testing::GameFixture {
  static void SetUpTestSuite() { uit::initToolkit(); }
  ~ConfigurationsToolbarTest() override {
    window.hide();
    uit::drain();
  }
  std::shared_ptr<AnnotationsToolbarViewController> controller = std::make_shared<AnnotationsToolbarViewController>();
  Gtk::Label timeline{"the timeline"};
  Gtk::Window window;
};

TEST_F(ConfigurationsToolbarTest, TheEditorViewFollowsTheSelectionAndChoosesTheFirstGroupAgain) {
  auto texts = lookupMatchAnalysisLocalizations(core::Locale("en"));
  auto band = std::make_unique<AnnotationsToolbarBand>(controller, timeline, game, core::lightColorScheme(),
                                                       texts->annotationToolbars(), texts);
  window.set_default_size(1200, 120);
  window.add(*band);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return timeline.get_mapped(); }, 20000));
  EXPECT_TRUE(band->showsTimeline());

  controller->setValue(AnnotationToolbarViewType::editor);
  auto& toolbar = band->configurations();
  ASSERT_TRUE(uit::iterateUntil([&] { return toolbar.emptyText().get_mapped(); }, 20000));
  EXPECT_FALSE(band->showsTimeline());
  EXPECT_FALSE(toolbar.showsGroups());
  EXPECT_EQ(toolbar.emptyText().get_text(), "Select an annotation to start editing.");
  EXPECT_TRUE(uit::iterateUntil(
      [&] { return toolbar.content().get_allocated_height() == ConfigurationsToolbar::kHeight; }, 20000));

  // A field of view has two groups of its own.
  auto cone = game::FieldOfView::init("cone", Tsid(1), 0, 10, game->annotationsRatio());
  auto line = arrow(2, {900, 500}, {200, 0});
  addAndMount(cone);
  addAndMount(line);
  cone->startEditingMode();
  ASSERT_TRUE(toolbar.showsGroups());
  ASSERT_EQ(toolbar.groupCount(), game::configurationsOf(*cone).size());
  ASSERT_GE(toolbar.groupCount(), 2u);
  EXPECT_EQ(toolbar.chosen(), 0u);
  ASSERT_NE(toolbar.controls(), nullptr);
  auto firstControls = toolbar.controls()->configurations().size();
  EXPECT_GT(firstControls, 0u);

  // The second group by a click; its controls replace the first's.
  ASSERT_GE(toolbar.groupButtons().size(), 2u);
  testing::pressWhenLaidOut(*toolbar.groupButtons()[1], window);
  ASSERT_TRUE(uit::iterateUntil([&] { return toolbar.chosen() == 1u; }, 20000));
  ASSERT_NE(toolbar.controls(), nullptr);
  EXPECT_EQ(toolbar.controls()->configurations().front()->label,
            game::configurationsOf(*cone)[1]->concreteConfigurations(*texts).front()->label);

  // Another selection brings the first group back.
  line->startEditingMode();
  EXPECT_EQ(toolbar.chosen(), 0u);
  EXPECT_EQ(toolbar.groupCount(), game::configurationsOf(*line).size());
  std::string shot = testing::shotPath("editor_configurations_toolbar");
  ASSERT_TRUE(uit::iterateUntil([&] { return toolbar.controls() && toolbar.controls()->get_mapped(); }, 20000));
  uit::drain();
  ASSERT_TRUE(uit::snapshot(*band, shot));
  EXPECT_GT(uit::imageStats(shot).distinctColours, 8);

  // Deselected: the text again.
  game->deselectAllAnnotations();
  EXPECT_FALSE(toolbar.showsGroups());

  // Back to the timeline and out of the window: a later selection rebuilds nothing.
  controller->setValue(AnnotationToolbarViewType::timeline);
  EXPECT_TRUE(band->showsTimeline());
  window.remove();
  int before = toolbar.initialisations();
  cone->startEditingMode();
  EXPECT_EQ(toolbar.initialisations(), before);
  band.reset();
  // A notice after the band is gone reaches nothing.
  line->startEditingMode();

  // A toolbar that outlives its drawing layer shows nothing selected and goes without harm.
  auto other = std::make_shared<game::AnalysisGame>(game::Vec2{1920, 1080}, game::AnalysisGameCallbacks{});
  auto orphan = std::make_unique<ConfigurationsToolbar>(other, core::lightColorScheme(), texts->annotationToolbars(),
                                                        texts);
  other.reset();
  orphan->initialise();
  EXPECT_FALSE(orphan->showsGroups());
  orphan.reset();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
