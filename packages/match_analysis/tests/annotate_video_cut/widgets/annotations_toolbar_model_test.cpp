// The toolbars' rules without a display: the band's items and its active tool, the auto-tracking button's forms,
// the button colours, the switch, the selection bar's buttons and count, the group search and the cut summary.

#include <gtest/gtest.h>

#include <set>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::match_analysis::annotate {
namespace {

using persistence::AnnotationType;

const ToolbarTexts& en() { return MatchAnalysisLocalizations::annotationToolbarsEnglish(); }
const ToolbarTexts& pt() { return MatchAnalysisLocalizations::annotationToolbarsPortuguese(); }

std::vector<ToolbarTool> tools() {
  std::vector<ToolbarTool> out;
  for (const auto& item : toolbarItems()) {
    if (item.kind == ToolbarItem::Kind::tool) out.push_back(item.tool);
  }
  return out;
}

TEST(AnnotationsToolbarModelTest, TheBandHoldsThirtyItemsAndOneToolPerCreatableKind) {
  ASSERT_EQ(toolbarItems().size(), 30u);
  auto all = tools();
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all.front(), ToolbarTool::select);
  EXPECT_EQ(all.back(), ToolbarTool::pause);
  // The divider stands right after Select and right before Pause.
  EXPECT_EQ(toolbarItems()[1].kind, ToolbarItem::Kind::divider);
  EXPECT_EQ(toolbarItems()[28].kind, ToolbarItem::Kind::divider);
  // Twelve of the fourteen kinds: the pause has its own tool and the tracked box none.
  std::set<AnnotationType> kinds;
  for (auto t : all) {
    if (auto k = toolKind(t)) kinds.insert(*k);
  }
  EXPECT_EQ(kinds.size(), 12u);
  EXPECT_FALSE(kinds.count(AnnotationType::pause));
  EXPECT_FALSE(kinds.count(AnnotationType::boundingBoxWithId));
  // Each tool has a distinct tooltip in both languages, and a glyph or an SVG.
  std::set<std::string> english, portuguese;
  for (auto t : all) {
    english.insert(toolTooltip(t, en()));
    portuguese.insert(toolTooltip(t, pt()));
    auto icon = toolIcon(t);
    EXPECT_NE(icon.glyph == 0, icon.svgPath.empty());
  }
  EXPECT_EQ(english.size(), 15u);
  EXPECT_EQ(portuguese.size(), 15u);
  EXPECT_EQ(toolTooltip(ToolbarTool::autoTracking, pt()), "Tracking autom\u00e1tico");
  EXPECT_EQ(toolIcon(ToolbarTool::arrow).fontFamily, "Symbols Sharp");
  EXPECT_EQ(toolIcon(ToolbarTool::quadrilateral).fontFamily, "Symbols Rounded");
}

TEST(AnnotationsToolbarModelTest, TheActiveToolFollowsTheCreationAndCannotBePressed) {
  struct Case {
    std::optional<AnnotationType> creating;
    ToolbarTool selected;
  };
  for (const Case& c : {Case{std::nullopt, ToolbarTool::select}, Case{AnnotationType::arrow, ToolbarTool::arrow},
                        Case{AnnotationType::id, ToolbarTool::playerId},
                        Case{AnnotationType::fieldOfView, ToolbarTool::fieldOfView}}) {
    ToolsBandState state;
    state.creating = c.creating;
    for (auto t : tools()) {
      bool expected = t == c.selected;
      EXPECT_EQ(toolSelected(t, state), expected) << static_cast<int>(t);
      if (t == ToolbarTool::autoTracking) continue;
      ToolPress press = toolPress(t, state);
      if (expected) {
        EXPECT_EQ(press, ToolPress::none);
      } else if (t == ToolbarTool::select) {
        EXPECT_EQ(press, ToolPress::cancelCreation);
      } else if (t == ToolbarTool::pause) {
        EXPECT_EQ(press, ToolPress::addPause);
      } else {
        EXPECT_EQ(press, ToolPress::startCreation);
      }
    }
  }
}

TEST(AnnotationsToolbarModelTest, AutoTrackingShowsProgressWhileLoadingAndCancelsOnlyWithASession) {
  using Icon = ProgressButtonForm::Icon;
  struct Case {
    bool loading, session, hovered, visible;
    ToolPress press;
    Icon icon;
    bool selected;
  };
  const Case cases[] = {
      {false, false, false, false, ToolPress::showAutoTracking, Icon::svg, false},
      {false, false, true, true, ToolPress::showAutoTracking, Icon::svg, true},  // hides the visible overlay
      {true, false, false, false, ToolPress::none, Icon::progress, false},
      {true, false, true, false, ToolPress::none, Icon::progress, false},  // no session: no close icon
      {true, true, false, false, ToolPress::none, Icon::progress, false},
      {true, true, true, false, ToolPress::cancelTracking, Icon::close, false},
      {false, true, true, false, ToolPress::showAutoTracking, Icon::svg, false},  // not loading: never cancels
  };
  for (const auto& c : cases) {
    ToolsBandState state;
    state.autoTrackingLoading = c.loading;
    state.trackingSession = c.session;
    state.autoTrackingVisible = c.visible;
    auto form = autoTrackingForm(state, c.hovered);
    EXPECT_EQ(form.press, c.press) << c.loading << c.session << c.hovered;
    EXPECT_EQ(form.icon, c.icon) << c.loading << c.session << c.hovered;
    EXPECT_EQ(toolPress(ToolbarTool::autoTracking, state, c.hovered), c.press);
    EXPECT_EQ(toolSelected(ToolbarTool::autoTracking, state), c.selected);
  }
}

TEST(AnnotationsToolbarModelTest, ButtonColoursBySelectedThenDisabled) {
  const auto& scheme = core::lightColorScheme();
  auto selected = toolButtonColours(true, true, scheme);
  EXPECT_EQ(selected.background, scheme.primary);
  EXPECT_EQ(selected.icon, scheme.onPrimary);
  auto disabled = toolButtonColours(false, true, scheme);
  EXPECT_EQ(disabled.background.alpha(), 0);
  EXPECT_EQ(disabled.icon.alpha(), kDisabledIconAlpha);
  auto idle = toolButtonColours(false, false, scheme);
  EXPECT_EQ(idle.background.alpha(), 0);
  EXPECT_EQ(idle.icon, scheme.onSurfaceVariantOrOnSurface());
  core::ColorScheme bare = scheme;
  bare.onSurfaceVariant.reset();
  EXPECT_EQ(toolButtonColours(false, false, bare).icon, bare.onSurface);
}

TEST(AnnotationsToolbarModelTest, TheSwitchChangesOnlyOnAnotherChoice) {
  MultiSwitchSelection<int> s(1);
  EXPECT_FALSE(s.press(1));
  EXPECT_TRUE(s.press(2));
  EXPECT_EQ(s.selected(), 2);
  EXPECT_FALSE(s.press(2));
}

TEST(AnnotationsToolbarModelTest, TheSelectionBarShowsInMultipleModeWithItsButtonsEnabledByTheRules) {
  using B = SelectionBarButton;
  SelectionBarState single{true, false, false, 1, false, false};
  EXPECT_FALSE(selectionBarShown(single));
  SelectionBarState none{false, false, false, 0, false, true};
  EXPECT_FALSE(selectionBarShown(none));

  struct Case {
    SelectionBarState state;
    std::vector<B> buttons;
    std::vector<bool> enabled;
    std::string count;
  };
  const Case cases[] = {
      // One item: rename enabled.
      {{true, false, false, 1, false, true},
       {B::close, B::rename, B::group, B::associate, B::remove},
       {true, true, false, true, true},
       "1 element selected"},
      // One annotation and one group, no group open: group disabled, associate and remove enabled.
      {{true, false, false, 2, false, true},
       {B::close, B::rename, B::group, B::associate, B::remove},
       {true, false, false, true, true},
       "2 elements selected"},
      // A group open: disassociate instead of associate.
      {{true, true, false, 3, true, true},
       {B::close, B::rename, B::group, B::disassociate, B::remove},
       {true, false, false, true, true},
       "3 elements selected"},
      {{true, false, true, 4, false, true},
       {B::close, B::rename, B::group, B::associate, B::remove},
       {true, false, true, true, true},
       "4 elements selected"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(selectionBarShown(c.state));
    auto buttons = selectionBarButtons(c.state);
    ASSERT_EQ(buttons, c.buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(selectionBarButtonEnabled(buttons[i], c.state), c.enabled[i]) << c.count << " " << i;
    }
    EXPECT_EQ(selectedCountText(c.state.numberOfSelectedItems, en()), c.count);
  }
  EXPECT_EQ(selectedCountText(1, pt()), "1 elemento selecionado");
  EXPECT_EQ(selectedCountText(3, pt()), "3 elementos selecionados");
}

TEST(AnnotationsToolbarModelTest, TheGroupSearchMatchesWithoutCaseOrAccentsAndAlwaysOffersToCreate) {
  using A = GroupSearchView::Area;
  const std::vector<SearchGroup> groups{{1, "Defence"}, {2, "Attack"}, {3, "Ataque"}, {4, "Transi\u00e7\u00e3o"}};
  struct Case {
    std::vector<SearchGroup> groups;
    std::string text;
    std::optional<std::string> create;
    bool divider;
    A area;
    std::vector<std::int64_t> matches;
  };
  const Case cases[] = {
      {groups, "", std::nullopt, true, A::matches, {1, 2, 3, 4}},
      {groups, "Def", "Create \"Def\"", true, A::matches, {1}},
      {groups, "ATAQ ", "Create \"ATAQ \"", true, A::matches, {3}},
      {groups, "transicao", "Create \"transicao\"", true, A::matches, {4}},
      {groups, "zzz", "Create \"zzz\"", true, A::noResults, {}},
      // The exact name still offers the create row: duplicates are allowed.
      {groups, "Attack", "Create \"Attack\"", true, A::matches, {2}},
      {{}, "", std::nullopt, false, A::noGroups, {}},
      {{}, "New", "Create \"New\"", true, A::noGroups, {}},
  };
  for (const auto& c : cases) {
    auto view = groupSearchView(c.groups, c.text, en());
    EXPECT_EQ(view.createTitle, c.create) << c.text;
    EXPECT_EQ(view.divider, c.divider) << c.text;
    EXPECT_EQ(view.area, c.area) << c.text;
    std::vector<std::int64_t> ids;
    for (const auto& g : view.matches) ids.push_back(g.id);
    EXPECT_EQ(ids, c.matches) << c.text;
  }
  EXPECT_EQ(groupSearchView(groups, "Def", pt()).createTitle, "Criar \"Def\"");
}

TEST(AnnotationsToolbarModelTest, TheGroupSearchTakesHugeAndMarkupTextAsPlainText) {
  std::string huge(100000, 'a');
  std::vector<SearchGroup> groups{{1, "<b>Press</b> & cover"}, {2, huge}};
  auto markup = groupSearchView(groups, "<b>", en());
  EXPECT_EQ(markup.createTitle, "Create \"<b>\"");
  ASSERT_EQ(markup.matches.size(), 1u);
  EXPECT_EQ(markup.matches[0].id, 1);
  auto pasted = groupSearchView(groups, huge, en());
  ASSERT_EQ(pasted.matches.size(), 1u);
  EXPECT_EQ(pasted.matches[0].id, 2);
  EXPECT_EQ(pasted.createTitle->size(), huge.size() + std::string("Create \"\"").size());
}

TEST(AnnotationsToolbarModelTest, TheViewControllerTellsOnlyRealChangesAndStopsSamplingWhenDisposed) {
  AnnotationsToolbarViewController controller;
  EXPECT_EQ(controller.value(), AnnotationToolbarViewType::timeline);
  int heard = 0;
  auto id = controller.addListener([&] { ++heard; });
  controller.setValue(AnnotationToolbarViewType::timeline);
  EXPECT_EQ(heard, 0);
  controller.setValue(AnnotationToolbarViewType::editor);
  controller.setValue(AnnotationToolbarViewType::editor);
  EXPECT_EQ(heard, 1);
  // A listener that removes itself while being told.
  AnnotationsToolbarViewController::ListenerId self = 0;
  self = controller.addListener([&] { controller.removeListener(self); });
  controller.setValue(AnnotationToolbarViewType::timeline);
  controller.setValue(AnnotationToolbarViewType::editor);
  EXPECT_EQ(heard, 3);
  controller.removeListener(id);

  // The menu controller does nothing until bound, then drives its menu.
  bool open = false;
  controller.chromaMenu().open();
  EXPECT_FALSE(controller.chromaMenu().isOpen());
  controller.chromaMenu().bind([&] { open = true; }, [&] { open = false; }, [&] { return open; });
  controller.chromaMenu().open();
  EXPECT_TRUE(controller.chromaMenu().isOpen());

  controller.eyedropper()->activate();
  controller.addListener([&] { ++heard; });
  controller.dispose();
  EXPECT_FALSE(controller.eyedropper()->isActive());
  controller.setValue(AnnotationToolbarViewType::timeline);
  EXPECT_EQ(heard, 3);
  controller.chromaMenu().close();
  EXPECT_TRUE(open);  // unbound: closing reaches nothing
}

TEST(AnnotationsToolbarModelTest, TheCutSummaryGivesPlayingVideoAndFrozenLengths) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{12, "12s"}, Case{12.34, "12.3s"}, Case{0.05, "0.1s"}, Case{59.96, "60s"},
                        Case{0, "0s"}, Case{2.5, "2.5s"}, Case{-0.01, "0s"}}) {
    EXPECT_EQ(summaryLength(c.seconds), c.text) << c.seconds;
  }
  EXPECT_FALSE(summaryLength(1e300).empty());
  EXPECT_EQ(summaryLength(std::nan("")), "0s");

  // 10 s of video with a 2.5 s pause inside.
  auto timeline = testing::cut(10, 20, 60, {testing::pauseAt(15, 2.5, 7)});
  auto lines = cutSummaryLines(timeline, en());
  EXPECT_EQ(lines.title, "Cut 0:12.5");
  EXPECT_EQ(lines.detail, "10s video \u00b7 2.5s frozen");
  auto portuguese = cutSummaryLines(timeline, pt());
  EXPECT_EQ(portuguese.title, "Corte 0:12.5");
  EXPECT_EQ(portuguese.detail, "10s v\u00eddeo \u00b7 2.5s congelado");
  // A pause outside the cut adds nothing.
  auto outside = cutSummaryLines(testing::cut(10, 20, 60, {testing::pauseAt(40, 3, 8)}), en());
  EXPECT_EQ(outside.detail, "10s video \u00b7 0s frozen");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
