// The dossier's screens kept current: one debounced reload of the whole dossier per burst of changes, the folder and
// artifact features, and the page's state container following a change that another window wrote.

#include <gtest/gtest.h>

#include "veltra/dossier/dossier_bloc.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::dossier {
namespace {

using persistence::TableUpdateAction;
using persistence::TableUpdateEvent;
using persistence::TableUpdateEventData;
using testing::DossierTestWindow;
using namespace std::chrono_literals;

class DossierSync : public DossierTestWindow {
 protected:
  ~DossierSync() override {
    platform::async::Loop::Scope scope(host.loop);
    for (auto& s : subscriptions) s.cancel().ignore();
    if (bloc) bloc->close().ignore();
  }

  // What a feature's stream delivers from now on.
  std::shared_ptr<std::vector<DossierSynchronizationUpdateEvent>> follow(
      DossierFeatures feature, std::optional<DossierServicePrivate::ArtifactCoordinateIds> ids = std::nullopt) {
    auto got = std::make_shared<std::vector<DossierSynchronizationUpdateEvent>>();
    platform::async::Loop::Scope scope(host.loop);
    dossier->initSynchronizationEventListenersForFeature(feature, ids);
    subscriptions.push_back(
        dossier->getFeatureStream(feature).listen([got](DossierSynchronizationUpdateEvent e) { got->push_back(e); }));
    return got;
  }
  void close(DossierFeatures feature) {
    platform::async::Loop::Scope scope(host.loop);
    dossier->closeSynchronizationEventListenersForFeature(feature);
  }
  // The notice another window's write reaches this window with.
  void changed(const std::string& table) {
    {
      platform::async::Loop::Scope scope(host.loop);
      host.broker->publish<TableUpdateEvent>(TableUpdateEventData::forTable(table, TableUpdateAction::insert, {}));
    }
    settle(20ms);
  }
  void wholeDatabaseChanged() {
    {
      platform::async::Loop::Scope scope(host.loop);
      host.broker->publish<core::DatabaseUpdateEvent>();
    }
    settle(20ms);
  }
  void later(std::chrono::milliseconds by) {
    host.clock->advance(by);
    settle(20ms);
  }
  std::vector<std::string> dividerNames(const std::vector<DividerDto>& dividers) {
    std::vector<std::string> names;
    for (const auto& d : dividers) names.push_back(d.displayName());
    return names;
  }
  std::vector<std::string> artifactNames(const std::vector<DividerArtifactDto>& artifacts) {
    std::vector<std::string> names;
    for (const auto& a : artifacts) names.push_back(a.name);
    return names;
  }

  // The page's container, started as the page starts it, once it has loaded everything.
  DossierBloc& startBloc(std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage = nullptr) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc = DossierBloc::provide(dossier, storage, false);
      subscriptions.push_back(bloc->stream().listen([this](DossierState s) { states.push_back(s); }));
    }
    EXPECT_TRUE(pumpUntil([&] { return bloc->state().isLoaded() && !bloc->state().isLoadingDividerContents; }));
    return *bloc;
  }
  void send(platform::async::FunctionRef<void(DossierBloc&)> add) {
    std::size_t before = states.size();
    {
      platform::async::Loop::Scope scope(host.loop);
      add(*bloc);
    }
    pumpUntil([&] { return states.size() > before; }, std::chrono::seconds(2));
    settle(30ms);
  }
  const DossierBlocModel& model() { return bloc->state().model; }

  std::vector<platform::async::StreamSubscription> subscriptions;
  std::shared_ptr<DossierBloc> bloc;
  std::vector<DossierState> states;
};

TEST_F(DossierSync, ABurstOfChangesGivesOneReloadAfterTheLastAndAClosedFeatureNone) {
  divider("Season");
  Tsid loose = document(1, "Loose notes");
  auto got = follow(DossierFeatures::dossier);
  for (int i = 0; i < 10; ++i) {
    changed(i % 2 ? "dossier__folder" : "references_manager__artifact_references");
    later(50ms);
  }
  EXPECT_TRUE(got->empty());
  later(150ms);
  ASSERT_TRUE(pumpUntil([&] { return !got->empty(); }));
  settle(50ms);
  ASSERT_EQ(got->size(), 1u);
  const auto& update = got->front();
  EXPECT_EQ(update.updatedElementType, UpdatedElementType::dossier);
  EXPECT_EQ(dividerNames(*update.dividers), std::vector<std::string>{"Season"});
  ASSERT_TRUE(update.artifactsWithoutDivider.has_value());
  EXPECT_EQ(artifactNames(*update.artifactsWithoutDivider), std::vector<std::string>{"Loose notes"});
  EXPECT_FALSE(update.folders.has_value());
  (void)loose;

  // A table the feature does not follow, and a change whose reload would come after the feature closed.
  changed("tags__tags");
  later(300ms);
  changed("dossier__divider");
  close(DossierFeatures::dossier);
  later(300ms);
  EXPECT_EQ(got->size(), 1u);
}

TEST_F(DossierSync, LightweightReloadsCarryShellsAndNoArtifacts) {
  auto season = divider("Season");
  Tsid doc = document(1, "Report");
  folder(season.id, "Week 1");
  run([&] { return dossier->addArtifactToDivider(doc, season.id, std::nullopt); });
  dossier->enableLightweightMode();
  auto got = follow(DossierFeatures::dossier);
  wholeDatabaseChanged();
  later(200ms);
  ASSERT_TRUE(pumpUntil([&] { return !got->empty(); }));
  const auto& update = got->front();
  EXPECT_EQ(update.updatedElementType, UpdatedElementType::all);
  ASSERT_EQ(update.dividers->size(), 1u);
  EXPECT_TRUE(update.dividers->front().allFolders.empty());
  EXPECT_TRUE(update.dividers->front().notAssociatedArtifacts.empty());
  EXPECT_TRUE(update.artifactsWithoutDivider->empty());
}

TEST_F(DossierSync, FolderScreensGetTheirDividerOrItsFoldersAndNothingOnceItIsGone) {
  auto season = divider("Season");
  auto other = divider("Other");
  DossierServicePrivate::ArtifactCoordinateIds ids{{UpdatedElementType::all, {season.artifactCoordinateId}}};
  auto got = follow(DossierFeatures::createFolder, ids);

  // A whole-database update refreshes the divider, not its folders.
  wholeDatabaseChanged();
  ASSERT_TRUE(pumpUntil([&] { return got->size() == 1; }));
  EXPECT_EQ(got->back().updatedElementType, UpdatedElementType::all);
  EXPECT_EQ(dividerNames(*got->back().dividers), std::vector<std::string>{"Season"});
  EXPECT_FALSE(got->back().folders.has_value());

  folder(season.id, "Week 1");
  folder(other.id, "Elsewhere");
  ASSERT_TRUE(pumpUntil([&] { return got->size() >= 3; }));
  settle(50ms);
  for (const auto& e : *got) {
    if (e.updatedElementType != UpdatedElementType::folder) continue;
    EXPECT_FALSE(e.dividers.has_value());
    ASSERT_TRUE(e.folders.has_value());
    for (const auto& f : *e.folders) EXPECT_EQ(f.dividerId, season.id) << f.name;
  }
  EXPECT_EQ(got->back().folders->back().name, "Week 1");

  run([&] { return dossier->deleteDivider(season.id); });
  // The deletion's own folder notices may still be on their way: look for the whole-database answer itself.
  std::size_t before = got->size();
  wholeDatabaseChanged();
  auto wholeUpdate = [&]() -> const DossierSynchronizationUpdateEvent* {
    for (std::size_t i = got->size(); i > before; --i) {
      if ((*got)[i - 1].updatedElementType == UpdatedElementType::all) return &(*got)[i - 1];
    }
    return nullptr;
  };
  ASSERT_TRUE(pumpUntil([&] { return wholeUpdate() != nullptr; }));
  EXPECT_FALSE(wholeUpdate()->dividers.has_value());

  EXPECT_EQ(std::string(UnsupportedUpdateException(UpdatedElementType::tags, "create_folder").what()),
            "Unsupported UpdatedElementType(UpdatedElementType.tags) for create_folder Feature Update");
}

TEST_F(DossierSync, TheArtifactScreenGetsTheArtifactAndAllTagsOnAWholeDatabaseUpdate) {
  Tsid doc = document(1, "Report");
  newTag("Scouting");
  DossierServicePrivate::ArtifactCoordinateIds ids{{UpdatedElementType::artifact, {doc}}};
  auto got = follow(DossierFeatures::manageArtifacts, ids);
  wholeDatabaseChanged();
  ASSERT_TRUE(pumpUntil([&] { return !got->empty(); }));
  const auto& update = got->front();
  EXPECT_EQ(update.updatedElementType, UpdatedElementType::all);
  ASSERT_TRUE(update.artifacts && update.tags);
  EXPECT_EQ(artifactNames(*update.artifacts), std::vector<std::string>{"Report"});
  ASSERT_EQ(update.tags->size(), 1u);
  EXPECT_EQ(update.tags->front().displayName, "Scouting");
}

TEST_F(DossierSync, ThePageStateLoadsShellsFirstThenEverythingAndIgnoresASecondStart) {
  auto season = divider("Season");
  folder(season.id, "Week 1");
  document(1, "Loose notes");
  startBloc();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0].kind, DossierStateKind::loading);
  EXPECT_TRUE(states[1].isLoaded());
  EXPECT_TRUE(states[1].isLoadingDividerContents);
  ASSERT_EQ(states[1].model.adhocDividers.size(), 1u);
  EXPECT_TRUE(states[1].model.adhocDividers[0].allFolders.empty());
  EXPECT_FALSE(bloc->state().isLoadingDividerContents);
  EXPECT_EQ(model().adhocDividers[0].allFolders.size(), 1u);
  EXPECT_EQ(artifactNames(model().notAssociatedArtifacts), std::vector<std::string>{"Loose notes"});

  std::size_t seen = states.size();
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<DossierInitializer>(false);
    bloc->add<ChangeSearchText>("");
  }
  settle(50ms);
  EXPECT_EQ(states.size(), seen);
}

TEST_F(DossierSync, ASearchTypedWhileTheDividersLoadIsKept) {
  auto season = divider("Season");
  folder(season.id, "Week 1");
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = DossierBloc::provide(dossier, nullptr, false);
    // Typed as soon as the divider names show, before their contents have been read.
    subscriptions.push_back(bloc->stream().listen([this, typed = false](DossierState s) mutable {
      states.push_back(s);
      if (typed || !s.isLoaded() || !s.isLoadingDividerContents) return;
      typed = true;
      bloc->add<ChangeSearchText>("week");
    }));
  }
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().isLoaded() && !bloc->state().isLoadingDividerContents; }));
  ASSERT_EQ(model().adhocDividers.size(), 1u);
  EXPECT_EQ(model().adhocDividers[0].allFolders.size(), 1u) << "the full dividers arrived";
  EXPECT_EQ(model().searchText, "week");
}

TEST_F(DossierSync, ThePageStateFollowsAFolderThatAnotherWindowWrote) {
  auto season = divider("Season");
  startBloc();
  ASSERT_TRUE(model().findAdhoc(season.id));
  EXPECT_TRUE(model().findAdhoc(season.id)->allFolders.empty());

  // The other window writes the row; its broker forwards the notice to this window's broker.
  transaction<persistence::DossierDao>(
      [&](auto dao) { return dao->insertFolderToDivider(season.id, Tsid(777), "From the other window", std::nullopt); },
      &secondary);
  changed("dossier__folder");
  later(200ms);
  ASSERT_TRUE(pumpUntil([&] {
    auto* d = model().findAdhoc(season.id);
    return d && !d->allFolders.empty();
  }));
  EXPECT_EQ(model().findAdhoc(season.id)->allFolders.front().name, "From the other window");
  // The same for a divider another device's synchronisation wrote, heard as a whole-database update.
  transaction<persistence::DossierDao>(
      [&](auto dao) { return dao->insertDivider(Tsid(778), std::string("Synchronised"), user); }, &secondary);
  run([&] { return references->createArtifactCoordinate(Tsid(778), kModuleName, kDividerArtifactType, "/", false); });
  wholeDatabaseChanged();
  later(200ms);
  ASSERT_TRUE(pumpUntil([&] { return model().findAdhoc(Tsid(778)) != nullptr; }));

  // Closing stops the listeners: the feature can be opened afresh.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  EXPECT_EQ(dossier->referenceCount(DossierFeatures::dossier), 0);
  EXPECT_EQ(dossier->referenceCount(DossierFeatures::userRoles), 0);
  bloc.reset();
}

// Two reloads of the whole dossier in a row (an action ran twice, each completion reads the dossier again): the
// one asked for later, which read what changed in between, is what the page keeps, whichever read finishes last.
TEST_F(DossierSync, AReloadAskedForLaterIsNeverOverwrittenByAnEarlierOneThatFinishesAfterIt) {
  auto season = divider("Season");
  startBloc();
  documents->holdOffers = true;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<RefreshDividers>();
  }
  ASSERT_TRUE(pumpUntil([&] { return documents->heldOfferCount() == 1; }));
  // The first reload has read the dividers and waits for the other modules' offers; the divider is renamed meanwhile.
  sql("UPDATE dossier__divider SET name = ? WHERE id = ?", persistence::sqlArgs(std::string("Season 2"), season.id.toLong()));
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<RefreshDividers>();
  }
  settle(50ms);
  // The latest read waiting is answered first, then the older: the order in which a busy machine can finish them.
  auto release = [&](std::size_t i) {
    platform::async::Loop::Scope scope(host.loop);
    documents->releaseOffer(i);
  };
  std::size_t released = 0;
  while (released < 2 && pumpUntil([&] { return documents->heldOfferCount() > released; }, std::chrono::seconds(2))) {
    if (documents->heldOfferCount() == 2 && released == 0) {
      release(1);
      settle(50ms);
      release(0);
      released = 2;
    } else {
      release(released++);
    }
    settle(50ms);
  }
  EXPECT_EQ(released, 2u) << "both reloads read the offers";
  settle(100ms);
  ASSERT_NE(model().findAdhoc(season.id), nullptr);
  EXPECT_EQ(model().findAdhoc(season.id)->displayName(), "Season 2");
}

TEST_F(DossierSync, SnapshotsKeepOnlyTheSearchTextAndTheTagFilter) {
  struct Case {
    nlohmann::json stored;
    DossierStateKind kind;
    std::string searchText;
    std::optional<std::vector<std::string>> tags;
  };
  for (const Case& c : std::vector<Case>{
           {{{"searchText", ""}, {"filterTags", nullptr}}, DossierStateKind::initial, "", std::nullopt},
           {{{"searchText", "abc"}}, DossierStateKind::loaded, "abc", std::nullopt},
           {{{"filterTags", {"Scouting"}}}, DossierStateKind::loaded, "", std::vector<std::string>{"Scouting"}},
           {{{"searchText", "abc"}, {"filterTags", {"a", 3}}}, DossierStateKind::initial, "", std::nullopt},
           {{{"searchText", 5}}, DossierStateKind::initial, "", std::nullopt},
       }) {
    auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
    storage->write("DossierBloc", c.stored);
    platform::async::Loop::Scope scope(host.loop);
    DossierBloc restored(dossier, storage);
    EXPECT_EQ(restored.state().kind, c.kind) << c.stored.dump();
    EXPECT_EQ(restored.state().model.searchText, c.searchText) << c.stored.dump();
    std::optional<std::vector<std::string>> tags;
    if (restored.state().model.filters) tags = restored.state().model.filters->tagNames;
    EXPECT_EQ(tags, c.tags) << c.stored.dump();
    restored.close().ignore();
  }

  // A restored start loads with the restored search text, and saves what changes.
  auto storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  storage->write("DossierBloc", {{"searchText", "wee"}});
  divider("Season");
  startBloc(storage);
  EXPECT_EQ(model().searchText, "wee");
  EXPECT_EQ(model().adhocDividers.size(), 1u);
  send([](DossierBloc& b) { b.add<ChangeFilter>(std::vector<std::string>{"Scouting"}); });
  EXPECT_EQ(*storage->read("DossierBloc"), (nlohmann::json{{"searchText", "wee"}, {"filterTags", {"Scouting"}}}));
  send([](DossierBloc& b) { b.add<ChangeFilter>(std::nullopt); });
  EXPECT_EQ(*storage->read("DossierBloc"), (nlohmann::json{{"searchText", "wee"}}));
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  EXPECT_FALSE(storage->read("DossierBloc").has_value());
  bloc.reset();
}

TEST_F(DossierSync, DividerEventsRefuseWhatTheyCannotDoWithTheErrorInTheState) {
  configuredLocale = core::Locale("pt");
  Tsid owner = user;
  moduleDivider(500, "calendar", owner);
  auto season = divider("Season");
  Tsid doc = document(1, "Report");
  run([&] { return dossier->addArtifactToDivider(doc, season.id, std::nullopt); });
  startBloc();
  EXPECT_TRUE(artifactNames(model().notAssociatedArtifacts).empty());

  send([](DossierBloc& b) { b.add<CreateDivider>("   "); });
  ASSERT_TRUE(bloc->state().errorMessage);
  EXPECT_EQ(bloc->state().errorMessage->message, "O nome do separador não pode ser composto apenas por espaços.");
  send([](DossierBloc& b) { b.add<DeleteDivider>(Tsid(500)); });
  ASSERT_TRUE(bloc->state().errorMessage);
  EXPECT_EQ(bloc->state().errorMessage->message, "Não foi possível concluir a operação");
  EXPECT_EQ(count("dossier__divider", "status = 'ACTIVE'"), 2);
  send([](DossierBloc& b) { b.add<EditDivider>(Tsid(12345), "Renamed"); });
  EXPECT_EQ(bloc->state().errorMessage->message, "Não foi possível concluir a operação");

  send([](DossierBloc& b) { b.add<CreateDivider>("Trips"); });
  EXPECT_FALSE(bloc->state().errorMessage);
  EXPECT_EQ(model().adhocDividers.back().displayName(), "Trips");
  // Deleting the only divider that held the report puts it back among the artifacts in no divider.
  send([&](DossierBloc& b) { b.add<DeleteDivider>(season.id); });
  EXPECT_FALSE(model().findAdhoc(season.id));
  EXPECT_EQ(artifactNames(model().notAssociatedArtifacts), std::vector<std::string>{"Report"});

  // A store that refuses the new divider's row: the page says so, and lists no divider that is not there.
  sql("CREATE TRIGGER refuse_dividers BEFORE INSERT ON dossier__divider BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const auto shown = model().adhocDividers.size();
  send([](DossierBloc& b) { b.add<CreateDivider>("Kits"); });
  ASSERT_TRUE(bloc->state().errorMessage);
  EXPECT_EQ(bloc->state().errorMessage->message, "Não foi possível concluir a operação");
  EXPECT_EQ(model().adhocDividers.size(), shown);
  EXPECT_EQ(count("dossier__divider", "name = 'Kits'"), 0);
}

TEST_F(DossierSync, ArtifactsMoveIntoFoldersAndLeaveThemByTheRulesOfTheirDivider) {
  Tsid owner = user;
  moduleDivider(500, "documents", owner);
  auto moduleFolder = folder(Tsid(500), "Archive");
  auto season = divider("Season");
  auto week = folder(season.id, "Week 1");
  Tsid doc = document(1, "Report");
  Tsid loose = document(2, "Loose notes");
  run([&] { return dossier->addArtifactToDivider(doc, season.id, week.id); });
  startBloc();
  // The module divider shows both documents outside its folders, so neither is in no divider.
  EXPECT_TRUE(model().notAssociatedArtifacts.empty());

  // Outside the folders of a module divider the module owns its artifacts.
  send([&](DossierBloc& b) { b.add<RemoveArtifact>(loose, Tsid(500), std::nullopt); });
  EXPECT_EQ(bloc->state().errorMessage->message, "Unable to complete operation");

  // Out of an ad-hoc folder the link stays: the report is now outside the divider's folders.
  send([&](DossierBloc& b) { b.add<RemoveArtifact>(doc, season.id, week.id); });
  EXPECT_EQ(artifactNames(model().findAdhoc(season.id)->notAssociatedArtifacts), std::vector<std::string>{"Report"});
  EXPECT_EQ(artifactNames(reread(season.id).notAssociatedArtifacts), std::vector<std::string>{"Report"});

  // Back into the folder by a move within the divider, then a copy into the module divider's folder.
  DraggableArtifactModel dragged{season.id, std::nullopt, model().findAdhoc(season.id)->notAssociatedArtifacts[0], false};
  send([&](DossierBloc& b) { b.add<ReorderArtifact>(season.id, week.id, dragged, ReorderItemsInHierarchyActions::move); });
  EXPECT_EQ(artifactNames(model().findAdhoc(season.id)->folder(week.id)->artifacts), std::vector<std::string>{"Report"});
  EXPECT_TRUE(model().findAdhoc(season.id)->notAssociatedArtifacts.empty());
  DraggableArtifactModel fromModule{Tsid(500), std::nullopt, dragged.artifact, true};
  send([&](DossierBloc& b) {
    b.add<ReorderArtifact>(Tsid(500), moduleFolder.id, fromModule, ReorderItemsInHierarchyActions::copy);
  });
  EXPECT_EQ(artifactNames(model().findModule(Tsid(500))->folder(moduleFolder.id)->artifacts),
            std::vector<std::string>{"Report"});
  EXPECT_EQ(artifactNames(model().findModule(Tsid(500))->notAssociatedArtifacts),
            std::vector<std::string>{"Loose notes"});
  EXPECT_EQ(artifactNames(model().findAdhoc(season.id)->folder(week.id)->artifacts), std::vector<std::string>{"Report"});
}

}  // namespace
}  // namespace veltra::dossier
