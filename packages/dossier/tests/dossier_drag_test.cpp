// Where a dragged artifact may land on the dossier page and what the drop does, on plain model values.

#include <gtest/gtest.h>

#include "veltra/dossier/dossier_drag.h"

namespace veltra::dossier {
namespace {

using Kind = DropDecision::Kind;
constexpr auto kMove = ReorderItemsInHierarchyActions::move;
constexpr auto kCopy = ReorderItemsInHierarchyActions::copy;

DividerArtifactDto draggedArtifact(std::int64_t id, const std::string& module) {
  DividerArtifactDto a;
  a.artifactCoordinateId = Tsid(id);
  a.name = "artifact " + std::to_string(id);
  a.moduleName = module;
  return a;
}

DividerFolderDto plainFolder(std::int64_t id, std::int64_t dividerId, std::vector<DividerArtifactDto> artifacts = {}) {
  DividerFolderDto f;
  f.id = Tsid(id);
  f.dividerId = Tsid(dividerId);
  f.name = "folder " + std::to_string(id);
  f.artifacts = std::move(artifacts);
  return f;
}

DividerDto plainDivider(std::int64_t id, std::optional<std::string> module, std::vector<DividerFolderDto> folders,
                   std::string name) {
  std::optional<DividerSettings> settings;
  if (module) settings = DividerSettings{name, true};
  return DividerDto(std::move(folders), Tsid(id + 1000), core::DateTime{}, {}, Tsid(id), module, name, {}, Tsid(1),
                    settings);
}

class DropRules : public ::testing::Test {
 protected:
  DropRules() {
    DossierBlocModel model;
    model = model.updateDivider(plainDivider(1, "documents", {plainFolder(11, 1)}, "Documents"));
    model = model.updateDivider(plainDivider(2, "calendar", {plainFolder(21, 2)}, "Calendar"));
    model = model.updateDivider(plainDivider(3, std::nullopt, {plainFolder(31, 3, {draggedArtifact(7, "documents")}), plainFolder(32, 3)}, "Season"));
    model = model.updateDivider(plainDivider(4, std::nullopt, {}, "Bare"));
    state = DossierState::loaded(model, false);
  }
  DossierState state;
  std::shared_ptr<const DossierLocalizations> en = lookupDossierLocalizations(core::Locale("en"));
  std::shared_ptr<const DossierLocalizations> pt = lookupDossierLocalizations(core::Locale("pt"));
};

TEST_F(DropRules, RefusalsNameTheirReasonInBothLanguages) {
  DraggableArtifactModel doc{std::nullopt, std::nullopt, draggedArtifact(8, "documents"), false};
  struct Case {
    ArtifactDropTarget target;
    std::string english;
    std::string portuguese;
  };
  for (const Case& c : std::vector<Case>{
           {{Tsid(2), Tsid(21), false},
            "Cannot drag this artifact to the default divider \"Calendar\".",
            "Não é possível arrastar este artefacto para o separador pré-definido \"Calendar\"."},
           {{Tsid(2), std::nullopt, false},
            "Cannot drag this artifact to the default divider \"Calendar\".",
            "Não é possível arrastar este artefacto para o separador pré-definido \"Calendar\"."},
           {{std::nullopt, std::nullopt, true},
            "Cannot drag artifacts to the \"Unorganized\" section of Dossier.",
            "Não é possível arrastar artefactos para a secção \"Por organizar\" do Dossier."},
           {{Tsid(3), std::nullopt, true},
            "Cannot drag artifacts to the \"Unorganized\" section of a divider.",
            "Não é possível arrastar artefactos para a secção \"Por organizar\" de um separador."},
           {{Tsid(4), std::nullopt, false},
            "Cannot drag this artifact to divider \"Bare\". Please add folders to the divider first.",
            "Não é possível arrastar este artefacto para o separador \"Bare\". Por favor, adicione pastas ao separador "
            "primeiro."},
           {{Tsid(3), std::nullopt, false},
            "Cannot drag this artifact to divider \"Season\". Please drag it to one of the folders within this divider.",
            "Não é possível arrastar este artefacto para o separador \"Season\". Por favor, arraste-o para uma das pastas "
            "dentro deste separador."},
       }) {
    EXPECT_FALSE(canAcceptArtifact(state, c.target, doc) && c.target.folderId) << c.english;
    auto english = decideArtifactDrop(state, c.target, doc, *en);
    EXPECT_EQ(english.kind, Kind::refuse) << c.english;
    EXPECT_EQ(english.message, c.english);
    EXPECT_EQ(decideArtifactDrop(state, c.target, doc, *pt).message, c.portuguese);
  }
  // A card with folders takes the drag (it may open), though a drop on it is refused.
  EXPECT_TRUE(canAcceptArtifact(state, {Tsid(3), std::nullopt, false}, doc));
  EXPECT_FALSE(canAcceptArtifact(state, {Tsid(4), std::nullopt, false}, doc));
  // Not loaded: every folder drop fails plainly.
  auto loading = decideArtifactDrop(DossierState::loading(), {Tsid(3), Tsid(31), false}, doc, *en);
  EXPECT_EQ(loading.kind, Kind::refuse);
  EXPECT_EQ(loading.message, "Unable to complete operation");
}

TEST_F(DropRules, WhereAnArtifactComesFromDecidesBetweenMoveCopyAndAQuestion) {
  auto doc = draggedArtifact(8, "documents");
  struct Case {
    const char* what;
    DraggableArtifactModel dragged;
    ArtifactDropTarget target;
    Kind kind;
    ReorderItemsInHierarchyActions action;
  };
  for (const Case& c : std::vector<Case>{
           {"dossier section to a user's folder", {std::nullopt, std::nullopt, doc, false}, {Tsid(3), Tsid(32), false},
            Kind::send, kMove},
           {"dossier section to a module folder", {std::nullopt, std::nullopt, doc, false}, {Tsid(1), Tsid(11), false},
            Kind::send, kCopy},
           {"module section to a user's folder", {Tsid(1), std::nullopt, doc, true}, {Tsid(3), Tsid(32), false},
            Kind::send, kCopy},
           {"module section to its own folder", {Tsid(1), std::nullopt, doc, true}, {Tsid(1), Tsid(11), false},
            Kind::send, kMove},
           {"a user's section to its own folder", {Tsid(3), std::nullopt, doc, false}, {Tsid(3), Tsid(32), false},
            Kind::send, kMove},
           {"from a folder, also within its divider", {Tsid(3), Tsid(31), doc, false}, {Tsid(3), Tsid(32), false},
            Kind::ask, kMove},
           {"a user's section to a module folder", {Tsid(3), std::nullopt, doc, false}, {Tsid(1), Tsid(11), false},
            Kind::ask, kMove},
           {"back where it was", {Tsid(3), Tsid(32), doc, false}, {Tsid(3), Tsid(32), false}, Kind::ignore, kMove},
           {"into a folder that holds it already", {Tsid(3), std::nullopt, draggedArtifact(7, "documents"), false},
            {Tsid(3), Tsid(31), false}, Kind::ignore, kMove},
       }) {
    auto decision = decideArtifactDrop(state, c.target, c.dragged, *en);
    EXPECT_EQ(decision.kind, c.kind) << c.what;
    EXPECT_TRUE(decision.expand) << c.what;
    if (c.kind == Kind::send) {
      EXPECT_EQ(decision.action, c.action) << c.what;
    }
  }
}

TEST_F(DropRules, MenusOfferWhatTheUserMayDo) {
  auto forced = plainDivider(5, "documents", {}, "Documents");
  DividerDto free(plainDivider(6, "calendar", {}, "Calendar"));
  free.settings->forceName = false;
  auto adhoc = plainDivider(3, std::nullopt, {}, "Season");
  auto enabled = [&](const DividerDto& d, bool admin) {
    std::vector<bool> out;
    for (const auto& e : dividerMenuEntries(d, admin, *en)) out.push_back(e.enabled);
    return out;
  };
  // Edit, share, manage folders, delete.
  EXPECT_EQ(enabled(forced, false), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(enabled(forced, true), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(enabled(free, false), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(enabled(adhoc, false), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(dividerMenuEntries(adhoc, false, *pt).back().label, "Eliminar");
  EXPECT_EQ(dividerMenuEntries(adhoc, false, *pt)[2].label, "Gerir pastas");
  EXPECT_EQ(dividerMenuEntries(adhoc, false, *en)[2].key, "dossier_divider_menu_manage_folders");
  // Each entry runs its own action on the divider it was made for.
  std::vector<std::string> ran;
  DividerMenuActions actions;
  actions.edit = [&](const DividerDto& d) { ran.push_back("edit " + d.displayName()); };
  actions.manageFolders = [&](const DividerDto& d) { ran.push_back("folders " + d.displayName()); };
  actions.remove = [&](const DividerDto& d) { ran.push_back("delete " + d.displayName()); };
  for (auto& entry : dividerMenuEntries(adhoc, false, *en, actions)) {
    if (entry.action) entry.action(nullptr).ignore();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"edit Season", "folders Season", "delete Season"}));
  // Share opens the permissions of an ad-hoc divider once the page can, for an administrator or a user who may
  // share it; it stays listed, disabled, for anyone else and for a module divider.
  actions.share = [&](const DividerDto& d) { ran.push_back("share " + d.displayName()); };
  ran.clear();
  struct ShareCase {
    const char* what;
    const DividerDto* divider;
    bool isAdmin;
    bool mayShare;
    bool enabled;
  };
  for (const ShareCase& c : std::vector<ShareCase>{{"an administrator, ad-hoc", &adhoc, true, false, true},
                                                   {"a sharer, ad-hoc", &adhoc, false, true, true},
                                                   {"a viewer, ad-hoc", &adhoc, false, false, false},
                                                   {"an administrator, forced module", &forced, true, true, false},
                                                   {"an administrator, free module", &free, true, true, false}}) {
    auto entries = dividerMenuEntries(*c.divider, c.isAdmin, *en, actions, c.mayShare);
    EXPECT_EQ(entries[1].key, "dossier_divider_menu_share");
    EXPECT_EQ(entries[1].enabled, c.enabled) << c.what;
    if (entries[1].enabled && entries[1].action) entries[1].action(nullptr).ignore();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"share Season", "share Season"}));

  EXPECT_FALSE(artifactCanBeRemoved(Tsid(1), std::nullopt, true)) << "the module's own, outside its folders";
  EXPECT_TRUE(artifactCanBeRemoved(Tsid(1), Tsid(11), true));
  EXPECT_TRUE(artifactCanBeRemoved(Tsid(3), std::nullopt, false));
  EXPECT_FALSE(artifactCanBeRemoved(std::nullopt, std::nullopt, false)) << "in no divider";
}

TEST_F(DropRules, TagChipsGiveWayToOneChipThatCountsThem) {
  auto count = [](std::size_t n) { return n == 1 ? 30 : 40; };
  struct Case {
    const char* what;
    std::vector<int> widths;
    int available;
    std::size_t shown;
    std::size_t hidden;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing measured yet: every chip", {0, 0, 0}, 100, 3, 0},
           {"all fit", {30, 30, 40}, 100, 3, 0},
           {"exactly the width stays", {50, 50}, 100, 2, 0},
           {"the third does not fit", {30, 30, 50}, 100, 2, 1},
           {"the count chip pushes one more out", {40, 40, 50}, 100, 1, 2},
           {"one chip wider than the line", {150}, 100, 0, 1},
           {"the count chip alone, even too wide", {90, 90}, 20, 0, 2},
       }) {
    auto layout = overflowTagsLayout(c.widths, c.available, count);
    EXPECT_EQ(layout.shown, c.shown) << c.what;
    EXPECT_EQ(layout.hidden, c.hidden) << c.what;
  }
  struct Label {
    std::size_t hidden;
    std::string english, portuguese;
  };
  for (const Label& l : std::vector<Label>{{0, "+0 tag", "+0 etiqueta"},
                                           {1, "+1 tag", "+1 etiqueta"},
                                           {2, "+2 tags", "+2 etiquetas"},
                                           {3, "+3 tags", "+3 etiquetas"}}) {
    EXPECT_EQ(hiddenTagsLabel(l.hidden, *en), l.english);
    EXPECT_EQ(hiddenTagsLabel(l.hidden, *pt), l.portuguese);
  }
}

TEST(FolderExpansion, KeysNameTheDividerAndFolderOrTheirAbsence) {
  auto& state = FolderExpandedState::instance();
  state.clear();
  EXPECT_EQ(FolderExpandedState::getFolderKey(std::nullopt, std::nullopt), "dossierDivider-withoutFolder");
  EXPECT_EQ(FolderExpandedState::getFolderKey(Tsid(5), std::nullopt), "5-withoutFolder");
  EXPECT_EQ(FolderExpandedState::getFolderKey(Tsid(5), Tsid(6)), "5-6");
  EXPECT_FALSE(state.isExpanded("5-6"));
  state.setExpanded("5-6", true);
  EXPECT_TRUE(state.isExpanded("5-6"));
  state.clear();
  EXPECT_FALSE(state.isExpanded("5-6"));
}

TEST(AutoScroll, TheListMovesFasterTheCloserThePointerIsToAnEdgeAndStaysWithinItsExtents) {
  struct Case {
    const char* what;
    double offset;
    double y;
    double expected;
  };
  // A window 700 high over a list that scrolls between 0 and 1000.
  for (const Case& c : std::vector<Case>{
           {"top edge: 20 up", 500, 0, 480},
           {"inner border of the top zone", 500, 249, 500 - (1.0 / 250 * 19 + 1)},
           {"just outside the top zone", 500, 250, 500},
           {"middle", 500, 350, 500},
           {"inner border of the bottom zone", 500, 450, 500},
           {"inside the bottom zone", 500, 575, 500 + (125.0 / 250 * 19 + 1)},
           {"bottom edge: 20 down", 500, 700, 520},
           {"at the top already", 0, 0, 0},
           {"never above the top", 10, 0, 0},
           {"at the end already", 1000, 700, 1000},
           {"never past the end", 995, 700, 1000},
       }) {
    EXPECT_NEAR(autoScrollOffset(c.offset, 0, 1000, c.y, 700), c.expected, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace veltra::dossier
