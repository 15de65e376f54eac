// The split view's shares, the expandable actions' lines, the associated items' selection, the names modules
// register under, and the delayed highlight of a resize edge.

#include <gtest/gtest.h>

#include <vector>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/widgets/split_view.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::core {
namespace layout_rules_tests {

TEST(SplitRulesTest, TheSplitterCentreSitsAtTheRatioAndDragsStopAtTheLimits) {
  EXPECT_EQ(verticalSplitLayout(1000, 0.5), (SplitLayout{495, 495, 495}));
  EXPECT_EQ(verticalSplitLayout(1200, 0.5), (SplitLayout{595, 595, 595}));  // the share survives a wider window
  EXPECT_EQ(verticalSplitLayout(1000, 0.2), (SplitLayout{195, 195, 795}));
  EXPECT_EQ(verticalSplitLayout(20, 0.2), (SplitLayout{0, 0, 10}));  // too narrow: no negative widths
  EXPECT_DOUBLE_EQ(splitRatioForPointer(-50, 100, 1000, 0.2, 0.8), 0.2);
  EXPECT_DOUBLE_EQ(splitRatioForPointer(5000, 100, 1000, 0.2, 0.8), 0.8);
  EXPECT_DOUBLE_EQ(splitRatioForPointer(400, 100, 1000, 0.2, 0.8), 0.3);  // the centre follows the pointer
}

TEST(ExpandableRulesTest, TheFirstItemAlwaysStaysAndTheFirstMisfitEndsTheLine) {
  struct LineCase {
    std::vector<double> widths;
    double available;
    std::size_t kept;
  };
  const LineCase cases[] = {
      {{100, 100, 100}, 250, 1},  // item 1 needs 100 + 8 + 100 + 40 + 8 = 256
      {{100, 100, 100}, 316, 3},  // the last item needs no room for the button
      {{600}, 250, 1},
      {{600, 10, 10}, 250, 1},
      {{100, 300, 10}, 250, 1},  // no later, narrower item is pulled forward
      {{}, 250, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(expandableKeptCount(c.widths, c.available, 40, 8), c.kept) << c.available;
  EXPECT_EQ(expandedBlockHeight({}, 300, 40, 4), 0);
  EXPECT_EQ(expandedBlockHeight({100, 100}, 300, 40, 4), 40);
  EXPECT_EQ(expandedBlockHeight({200, 200}, 300, 40, 4), 40 + 12 + 40);
  EXPECT_EQ(expandedBlockHeight(std::vector<double>(6, 250), 300, 40, 4), 4 * 40 + 3 * 12);  // capped, scrolls
  EXPECT_EQ(trimmedName("  Match 1  "), "Match 1");
  EXPECT_EQ(trimmedName("\t\xC2\xA0" "Equipa B\n"), "Equipa B");
  EXPECT_EQ(trimmedName("   "), "");
}

TEST(AssociatedItemsRulesTest, PendingTogglesFlipTheInitialAssociationAndSearchFoldsAccents) {
  const Tsid a(1), b(2), c(3);
  auto selection = associatedSelection({a, b}, {b, c});
  EXPECT_EQ(selection, (std::vector<Tsid>{a, c}));
  EXPECT_TRUE(associationChanged({a, b}, selection));
  EXPECT_FALSE(associationChanged({a, b}, {b, a}));
  EXPECT_EQ(associatedSelection({a, b}, {}), (std::vector<Tsid>{a, b}));

  std::vector<ManageAssociatedItemAdapterModel> items{{a, "equipe a", {}, {}}, {b, "Sub-19", {}, {}}, {c, "equipe", {}, {}}};
  auto found = associatedItemsListing(items, {b}, std::string("Équipe"), {});
  ASSERT_EQ(found.unselected.size(), 2u);
  EXPECT_EQ(found.unselected[0].id, a);
  EXPECT_FALSE(found.offerCreate);  // "equipe" exists once folded
  EXPECT_TRUE(found.divider);  // the selection is not empty, even where none of it matches
  auto fresh = associatedItemsListing(items, {b}, std::string("Sub-17"), {});
  EXPECT_TRUE(fresh.offerCreate);
  EXPECT_TRUE(fresh.unselected.empty() && fresh.selected.empty());
  auto refused = associatedItemsListing(items, {b}, std::string("x"), [](const std::string&) {
    return std::optional<std::string>("too short");
  });
  EXPECT_FALSE(refused.offerCreate);
  auto all = associatedItemsListing(items, {c, b}, std::nullopt, {});
  ASSERT_EQ(all.selected.size(), 2u);
  EXPECT_EQ(all.selected[0].id, b);  // in the order of the items, not of the selection
  EXPECT_TRUE(all.divider);
  EXPECT_FALSE(all.offerCreate);
}

TEST(InstanceNamesTest, ModulesRegisterUnderTheirJoinedNames) {
  EXPECT_EQ(LocationThatSupportsActionsForRelatedArtifacts::getLocatorInstanceName("dossier", "divider"),
            kDossierRelatedArtifactsLocation);
  EXPECT_EQ(DynamicArtifactForReferenceColumnType::getLocatorInstanceName("assets_manager", "asset", "video"),
            kAssetVideoColumnType);
  EXPECT_EQ((DynamicArtifactForReferenceColumnType{"assets_manager", "asset", "image"}).getLocatorInstanceName(),
            kAssetImageColumnType);
  EXPECT_EQ(DynamicArtifactForReferenceColumnType::getLocatorInstanceName("flows", "formula", "formula"),
            kFormulaColumnType);
  EXPECT_EQ(exerciseColumnTypeName(), "exercises_editor__container_container");
  EXPECT_EQ(presentationColumnTypeName(), "match_analysis__presentation-save_presentation-save");
  EXPECT_EQ((VeltraRoute{"authentication-controller", "pin-code"}).name(), "authentication-controller-pin-code");
  EXPECT_EQ(toString(DocumentMode::presentation), "DocumentMode.presentation");
  EXPECT_EQ(toString(FormMode::formatting), "FormMode.formatting");
  EXPECT_EQ(segmentTrackRounding(0, 1), (SegmentRounding{true, true}));
  EXPECT_EQ(segmentTrackRounding(1, 3), (SegmentRounding{false, false}));
  EXPECT_EQ(segmentTrackRounding(2, 3), (SegmentRounding{false, true}));
  EXPECT_DOUBLE_EQ(actionTypeCardWidth(824), 400);
}

TEST(HoverSashTest, HighlightsAfterTheDelayRestartsOnReentryAndNeverFiresAfterDisposal) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  std::vector<bool> changes;
  auto sash = std::make_unique<HoverSashState>(clock, [&](bool on) { changes.push_back(on); });
  sash->onEnter();
  clock->advance(200);
  sash->onExit();
  sash->onEnter();  // restarted: 300 ms from here
  clock->advance(200);
  EXPECT_FALSE(sash->highlighted());
  clock->advance(120);
  EXPECT_TRUE(sash->highlighted());
  sash->onExit();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  sash->onEnter();
  sash->dispose();
  clock->advance(400);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(clock->pendingTimeouts(), 0u);
  sash.reset();
}

}  // namespace layout_rules_tests
}  // namespace veltra::core
