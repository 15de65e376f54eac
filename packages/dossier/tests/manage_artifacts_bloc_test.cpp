// An artifact's tag submenu over the real dossier and tags services: toggles held and applied together, tags made
// by name listed first and unselected, a failed application told with the selection left as the user left it, and
// the artifact as read again after changes made elsewhere.

#include <gtest/gtest.h>

#include "editor_bloc_support.h"
#include "veltra/dossier/manage_artifacts_bloc.h"

namespace veltra::dossier::manage_artifacts {
namespace {

class ArtifactTags : public testing::EditorBlocTest<ManageArtifactsBloc, ManageArtifactsState> {
 protected:
  void open(Tsid artifact, std::set<Tsid> tagCoordinates) {
    makeBloc(dossier);
    send([&] { bloc->add<ManageArtifactsInitializer>(artifact, tagCoordinates); }, [&] { return state().isLoaded(); });
  }
  void toggle(Tsid tagCoordinate) { send([&] { bloc->add<AddOrRemoveChangedTag>(tagCoordinate); }); }
};

TEST(ArtifactTagsModel, PendingChoicesSurviveChangesMadeElsewhere) {
  auto withTags = [](std::vector<std::int64_t> ids) {
    DividerArtifactDto a;
    for (auto id : ids) {
      tags::TagDto t;
      t.artifactCoordinateId = Tsid(id);
      a.tags.push_back(t);
    }
    return std::vector<DividerArtifactDto>{a};
  };
  ManageArtifactsBlocModel model;
  model.artifactCoordinateId = Tsid(9);
  model.artifactInitialTagsCoordinateIds = {Tsid(1), Tsid(2), Tsid(3)};
  model = model.toggle(Tsid(1)).toggle(Tsid(4)).toggle(Tsid(4)).toggle(Tsid(5));  // 1 off, 5 on
  EXPECT_EQ(model.selection(), (std::set<Tsid>{Tsid(2), Tsid(3), Tsid(5)}));

  // Elsewhere 1 (marked off) and 2 (left on) were removed, 6 was added.
  bool removed = true;
  auto refreshed = model.withRefreshedArtifact(withTags({3, 6}), removed);
  EXPECT_FALSE(removed);
  EXPECT_EQ(refreshed.artifactInitialTagsCoordinateIds, (std::set<Tsid>{Tsid(3), Tsid(6)}));
  EXPECT_EQ(refreshed.selection(), (std::set<Tsid>{Tsid(2), Tsid(3), Tsid(5), Tsid(6)}));

  EXPECT_EQ(model.withRefreshedArtifact(std::nullopt, removed), model);
  EXPECT_FALSE(removed);
  EXPECT_FALSE(model.withRefreshedArtifact(std::vector<DividerArtifactDto>{}, removed).artifactCoordinateId.has_value());
  EXPECT_TRUE(removed);
}

TEST_F(ArtifactTags, ToggledTagsAreAppliedTogetherAndANewTagComesFirstUnselected) {
  auto d = divider("Season");
  Tsid doc = document(81, "Report");
  run([&] { return dossier->addArtifactToDivider(doc, d.id, std::nullopt); });
  auto urgent = newTag("Urgent");
  auto later = newTag("Later");
  run([&] { return dossier->changeArtifactTags(doc, std::set<Tsid>{}, std::set<Tsid>{urgent.artifactCoordinateId}); });
  open(doc, {urgent.artifactCoordinateId});
  EXPECT_EQ(state().model.allTags.size(), 2u);

  send([&] { bloc->add<CreateTag>("  review "); }, [&] { return state().model.allTags.size() == 3; });
  EXPECT_EQ(state().model.allTags.front().displayName, "review");
  EXPECT_FALSE(state().model.selection().count(state().model.allTags.front().artifactCoordinateId));
  // Asking for an existing name in another case gives that tag again.
  send([&] { bloc->add<CreateTag>("LATER"); }, [&] { return state().model.allTags.size() == 4; });
  EXPECT_EQ(state().model.allTags.front().id, later.id);

  toggle(urgent.artifactCoordinateId);
  toggle(later.artifactCoordinateId);
  bool applied = false;
  send([&] { bloc->add<ApplyChangedTags>([&] { applied = true; }); }, [&] { return applied; });
  EXPECT_EQ(storedTags(d.id, doc), (std::set<std::string>{"Later"}));
  EXPECT_EQ(state().model.artifactInitialTagsCoordinateIds, (std::set<Tsid>{later.artifactCoordinateId}));
  EXPECT_TRUE(state().model.changedTagsCoordinateIds.empty());
  EXPECT_FALSE(state().errorMessage.has_value());
}

TEST_F(ArtifactTags, AFailedApplicationIsToldAndKeepsTheSelection) {
  configuredLocale = core::Locale("pt", "PT");
  auto d = divider("Season");
  Tsid doc = document(82, "Plan");
  run([&] { return dossier->addArtifactToDivider(doc, d.id, std::nullopt); });
  auto urgent = newTag("Urgent");
  // The submenu believes the artifact carries a tag it does not: removing it fails the whole change.
  open(doc, {urgent.artifactCoordinateId});
  toggle(urgent.artifactCoordinateId);
  bool applied = false;
  send([&] { bloc->add<ApplyChangedTags>([&] { applied = true; }); }, [&] { return state().errorMessage.has_value(); });
  EXPECT_FALSE(applied);
  EXPECT_EQ(state().errorMessage->message, "Não foi possível concluir a operação");
  EXPECT_EQ(state().model.changedTagsCoordinateIds, (std::set<Tsid>{urgent.artifactCoordinateId}));
  EXPECT_TRUE(storedTags(d.id, doc).empty());
}

TEST_F(ArtifactTags, TheSubmenuFollowsTheArtifactAndTheCatalogueAsChangedElsewhere) {
  auto d = divider("Season");
  Tsid doc = document(83, "Scouting report");
  run([&] { return dossier->addArtifactToDivider(doc, d.id, std::nullopt); });
  auto urgent = newTag("Urgent");
  auto later = newTag("Later");
  std::set<Tsid> both{urgent.artifactCoordinateId, later.artifactCoordinateId};
  run([&] { return dossier->changeArtifactTags(doc, std::set<Tsid>{}, both); });
  open(doc, both);
  send([&] { bloc->add<ActivateAutomaticUIUpdates>(doc); });
  toggle(urgent.artifactCoordinateId);  // marked for removal; "Later" left selected

  // Elsewhere both tags are taken off: the mark on "Urgent" has nothing left to do, "Later" stays selected as a
  // pending addition.
  run([&] { return dossier->changeArtifactTags(doc, both, both); });
  ASSERT_TRUE(pumpUntil([&] { return state().model.artifactInitialTagsCoordinateIds.empty(); }));
  EXPECT_EQ(state().model.changedTagsCoordinateIds, std::set<Tsid>{later.artifactCoordinateId});
  EXPECT_EQ(state().model.selection(), std::set<Tsid>{later.artifactCoordinateId});
  EXPECT_FALSE(state().errorMessage.has_value());

  // A tag made elsewhere joins the list.
  newTag("Fresh");
  ASSERT_TRUE(pumpUntil([&] { return state().model.allTags.size() == 3; }));

  // The artifact goes: told once, and applying afterwards fails with the generic message.
  documents->names.erase(doc);
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<core::DatabaseUpdateEvent>();
  }
  ASSERT_TRUE(pumpUntil([&] { return !state().model.artifactCoordinateId.has_value(); }));
  ASSERT_TRUE(state().errorMessage.has_value());
  EXPECT_EQ(state().errorMessage->message, "The artifact you were changing was removed by another user.");
  bool applied = false;
  send([&] { bloc->add<ApplyChangedTags>([&] { applied = true; }); },
       [&] { return state().errorMessage->message == "Unable to complete operation"; });
  EXPECT_FALSE(applied);

  // Closed, it follows nothing more.
  closeBloc();
  newTag("After closing");
  settle(std::chrono::milliseconds(60));
}

}  // namespace
}  // namespace veltra::dossier::manage_artifacts
