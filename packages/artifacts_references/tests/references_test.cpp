// Coordinates and references: no reference is stored twice, notices follow commits, reads are sliced, and a
// reference that other rows still need stays.

#include <gtest/gtest.h>

#include <typeinfo>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::artifacts_references {
namespace {

using namespace persistence::testing;
using persistence::QueryExecutor;

Future<void> referencesSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  co_await db->runCustom("PRAGMA foreign_keys = ON;", {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_coordinates (id INTEGER NOT NULL PRIMARY KEY, "
      "creation_date INTEGER NOT NULL, path TEXT NOT NULL, module TEXT NOT NULL, module_artifact_type TEXT NOT NULL, "
      "type TEXT NOT NULL, artifact_id INTEGER NOT NULL, CONSTRAINT unique_module_artifact_type_artifact_id UNIQUE "
      "(module, module_artifact_type, artifact_id))",
      {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_references (id INTEGER NOT NULL PRIMARY KEY, "
      "creation_date INTEGER NOT NULL, source_artifact_coordinate_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_coordinates (id), destination_artifact_coordinate_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_coordinates (id), type TEXT NOT NULL, CONSTRAINT "
      "unique_source_destination_coordinate_ids UNIQUE (source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type))",
      {});
  // A row of another module that needs a reference and does not let it go.
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS test__uses (id INTEGER PRIMARY KEY, reference_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_references (id))",
      {});
}


core::IconData icon(std::uint32_t code) { return core::IconData{code, core::kOutlinedSymbolsFont, std::nullopt}; }

core::ActionModel action(std::string id, core::ArtifactActionType type, std::optional<Tsid> coordinate = std::nullopt) {
  return core::ActionModel(icon(1), icon(2), type, std::move(id), [](const core::Locale&) { return std::string("a"); },
                           {}, coordinate);
}

// Answers only once every expected question has been asked, so that questions asked one after the other never
// complete.
struct Barrier {
  std::size_t expected = 0;
  std::vector<std::pair<platform::async::Completer<std::optional<core::ArtifactMetadata>>, core::ArtifactMetadata>>
      pending;
  Future<std::optional<core::ArtifactMetadata>> ask(core::ArtifactMetadata answer) {
    platform::async::Completer<std::optional<core::ArtifactMetadata>> done;
    pending.emplace_back(done, std::move(answer));
    if (pending.size() == expected) {
      for (auto& [c, m] : pending) c.complete(std::optional<core::ArtifactMetadata>(m));
    }
    return done.future();
  }
};

struct ArtifactsService final : core::BaseServiceWithArtifacts {
  ArtifactsService(std::string module, std::vector<std::string> types, Barrier* barrier = nullptr)
      : module_(std::move(module)), types_(std::move(types)), barrier_(barrier) {}
  std::string moduleName() const override { return module_; }
  std::string getModuleShortName(const core::Locale&) const override { return module_; }
  std::vector<std::string> handledArtifactTypes() const override { return types_; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override {
    asked.push_back(c.id);
    core::ArtifactMetadata answer(c.id, module_ + "-" + std::to_string(c.artifactId.toLong()), module_, icon(3));
    if (barrier_) return barrier_->ask(answer);
    return Future<std::optional<core::ArtifactMetadata>>::value(answer);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  std::vector<Tsid> asked;

 private:
  std::string module_;
  std::vector<std::string> types_;
  Barrier* barrier_;
};

struct ActionsService : core::ServiceWithActionsAvailableForExternalModules {
  ActionsService(std::string module, std::vector<std::string> types) : module_(std::move(module)), types_(std::move(types)) {}
  std::string moduleName() const override { return module_; }
  std::string getModuleShortName(const core::Locale&) const override { return module_; }
  std::vector<std::string> handledArtifactTypes() const override { return types_; }
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override {
    questions.emplace_back(actionId, coordinateIds);
    core::ArtifactsActions out;
    for (auto id : coordinateIds) {
      out.emplace(id, core::ActionsByType{{core::ArtifactActionType::menuAnchor,
                                           {action(actionId.value_or("open"), core::ArtifactActionType::menuAnchor, id)}}});
    }
    return Future<core::ArtifactsActions>::value(out);
  }
  Future<std::vector<core::ActionModel>> getModuleActions() override {
    ++moduleActionsAsked;
    return Future<std::vector<core::ActionModel>>::value({action(module_ + "-template", core::ArtifactActionType::global)});
  }
  std::vector<std::pair<std::optional<std::string>, std::vector<Tsid>>> questions;
  int moduleActionsAsked = 0;

 private:
  std::string module_;
  std::vector<std::string> types_;
};

// Another class: its module actions are asked even after an ActionsService's.
struct OtherActionsService final : ActionsService {
  using ActionsService::ActionsService;
};

class ReferencesTest : public ::testing::Test {
 protected:
  template <class F>
  auto run(F f) -> decltype(inWindow(std::declval<Window&>(), std::vector<Window*>{}, f)) {
    return inWindow(host, std::vector<Window*>{&host}, f);
  }
  ReferencesTest() {
    platform::async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    run([&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
    platform::async::Loop::Scope s(host.loop);
    sub = host.broker->subscribe("test", "references", core::eventTypes<persistence::TableUpdateEvent>(), false)
              .listen([this](core::EventPtr e) {
                auto* u = dynamic_cast<const persistence::TableUpdateEvent*>(e.get());
                notices.push_back(*u->payload);
              });
  }
  ~ReferencesTest() override { platform::async::Zone::setRootErrorHandler({}); }
  ArtifactCoordinateDto coordinate(std::int64_t artifact, std::string module = "tags", std::string type = "tag") {
    return run([&] { return service->createArtifactCoordinate(Tsid(artifact), module, type, "/"); });
  }

  TempDir dir;
  Window host{dir.path(), false, referencesSchema};
  int idsAsked = 0;
  std::vector<IdentityValues> identitiesAsked;
  std::vector<bool> backendAsked;
  IdGenerator ids = [this](IdentityValues identity, bool requiresIdentity) {
    ++idsAsked;
    identitiesAsked.push_back(std::move(identity));
    backendAsked.push_back(requiresIdentity);
    static platform::tsid::TsidGenerator generator;
    return Future<Tsid>::value(generator.next());
  };
  std::shared_ptr<ReferencesRepository> repository =
      std::make_shared<ReferencesRepository>(host.logged, host.broker, ids);
  platform::locator::Locator locator;
  std::shared_ptr<ReferencesService> service =
      std::make_shared<ReferencesServiceImplementation>(repository, &locator);
  std::vector<persistence::TableUpdateEventData> notices;
  platform::async::StreamSubscription sub;
};

TEST_F(ReferencesTest, AReferenceIsStoredOncePerSourceDestinationAndType) {
  auto a = coordinate(1), b = coordinate(2);
  auto first = run([&] { return service->createReference(b.id, a.id); });
  int asked = idsAsked;
  auto again = run([&] { return service->createReference(b.id, a.id); });
  EXPECT_EQ(again, first);
  EXPECT_EQ(idsAsked, asked);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].action, persistence::TableUpdateAction::insert);
  EXPECT_EQ(notices[0].primaryKey.at("id"), first.id);

  // Another type or the other direction is another reference.
  auto association = run([&] { return service->createReference(b.id, a.id, ArtifactReferenceType::association); });
  auto reversed = run([&] { return service->createReference(a.id, b.id); });
  EXPECT_NE(association.id, first.id);
  EXPECT_NE(reversed.id, first.id);
  EXPECT_EQ(first.type, ArtifactReferenceType::moduleInternalUsage);
  persistence::ArtifactReference row{first.id, core::DateTime(std::chrono::microseconds(first.creationDate)),
                                     first.sourceArtifactCoordinateId, first.destinationArtifactCoordinateId,
                                     first.type};
  EXPECT_EQ(ArtifactReferenceDto::fromArtifactReference(row), first);
  EXPECT_EQ(run([&] { return repository->getReferencesByArtifactCoordinateId(a.id); }).size(), 3u);
}

TEST_F(ReferencesTest, ManyReferencesAtOnceMatchMakingThemOneByOne) {
  auto a = coordinate(1), b = coordinate(2), c = coordinate(3), d = coordinate(4);
  auto existing = run([&] { return service->createReference(c.id, a.id); });
  notices.clear();
  // b twice, c already stored: one answer per destination, in order; the repeated and the stored ones are reused.
  auto made = run([&] {
    return service->createReferences({b.id, c.id, b.id, d.id}, a.id, ArtifactReferenceType::moduleInternalUsage, true);
  });
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[1], existing);
  EXPECT_EQ(made[0], made[2]);
  EXPECT_NE(made[0].id, made[3].id);
  std::vector<Tsid> destinations;
  for (const auto& r : made) {
    destinations.push_back(r.destinationArtifactCoordinateId);
    EXPECT_EQ(r.sourceArtifactCoordinateId, a.id);
    EXPECT_EQ(r.type, ArtifactReferenceType::moduleInternalUsage);
  }
  EXPECT_EQ(destinations, (std::vector<Tsid>{b.id, c.id, b.id, d.id}));
  // Exactly what one by one would leave: each pair once, a notice for each new one.
  EXPECT_EQ(run([&] { return repository->getReferencesByArtifactCoordinateId(a.id); }).size(), 3u);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].primaryKey.at("id"), made[0].id);
  EXPECT_EQ(notices[1].primaryKey.at("id"), made[3].id);
  for (const auto& r : made) EXPECT_EQ(run([&] { return service->createReference(r.destinationArtifactCoordinateId, a.id); }), r);
  // Another type makes its own.
  auto associations = run([&] {
    return service->createReferences({b.id}, a.id, ArtifactReferenceType::association, true);
  });
  ASSERT_EQ(associations.size(), 1u);
  EXPECT_NE(associations[0].id, made[0].id);
  EXPECT_TRUE(run([&] { return service->createReferences({}, a.id, std::nullopt, true); }).empty());
}

TEST_F(ReferencesTest, DeletionsAnnounceWhatGoesAndKeepWhatIsStillNeeded) {
  auto a = coordinate(1), b = coordinate(2), c = coordinate(3);
  auto ab = run([&] { return service->createReference(b.id, a.id); });
  auto ac = run([&] { return service->createReference(c.id, a.id); });
  notices.clear();
  EXPECT_FALSE(run([&] { return service->deleteReferenceById(Tsid(424242)); }));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(run([&] { return service->deleteReferenceByArtifactCoordinateIds(b.id, a.id); }), ab);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].action, persistence::TableUpdateAction::delete_);

  run([&] {
    return host.unlogged->transaction<void>([ac](auto db) -> Future<void> {
      co_await db->insert("INSERT INTO test__uses (id, reference_id) VALUES (1, ?)", persistence::sqlArgs(ac.id.toLong()));
    });
  });
  notices.clear();
  EXPECT_EQ(run([&] { return service->deleteReferenceById(ac.id); }), ac);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(run([&] { return service->getArtifactReferenceById(ac.id); }));
}

TEST_F(ReferencesTest, ReadsBySourceAskEachIdOnceInSlices) {
  auto a = coordinate(1), b = coordinate(2);
  run([&] { return service->createReference(b.id, a.id); });
  std::vector<Tsid> many;
  for (std::int64_t i = 0; i < 25000; ++i) many.push_back(Tsid(1'000'000 + i));
  many.push_back(a.id);
  many.push_back(a.id);
  auto before = repository->sourceReads();
  auto refs = run([&] { return repository->getReferencesByArtifactCoordinateIdsAsSource(many); });
  EXPECT_EQ(repository->sourceReads() - before, 3u);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].destinationArtifactCoordinateId, b.id);
  EXPECT_TRUE(run([&] { return repository->getArtifactsCoordinatesByIds({}); }).empty());
  EXPECT_TRUE(run([&] { return repository->getArtifactsCoordinatesByIds({Tsid(5)}); }).empty());
}

TEST_F(ReferencesTest, WalksDescendantsOnceThroughCyclesAndFiltersLinkedCoordinates) {
  auto r = coordinate(1, "flows", "formula"), x = coordinate(2, "flows", "formula"), y = coordinate(3, "tags", "tag");
  run([&] { return service->createReference(x.id, r.id); });
  run([&] { return service->createReference(y.id, x.id); });
  run([&] { return service->createReference(r.id, y.id); });
  auto formulas = run([&] { return service->getDescendantArtifactCoordinates(r.id, "flows", "formula"); });
  ASSERT_EQ(formulas.size(), 1u);
  EXPECT_EQ(formulas[0].id, x.id);
  EXPECT_TRUE(run([&] { return service->getDescendantArtifactCoordinates(coordinate(9).id, "flows", "formula"); }).empty());

  auto t1 = coordinate(10), t2 = coordinate(11, "dossier", "divider");
  run([&] { return service->createReference(t1.id, r.id, ArtifactReferenceType::association); });
  run([&] { return service->createReference(t2.id, r.id, ArtifactReferenceType::association); });
  auto linked = run([&] {
    return service->getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
        {r.id}, ArtifactReferenceType::association, std::string("tags"));
  });
  ASSERT_EQ(linked.size(), 1u);
  ASSERT_EQ(linked[r.id].size(), 1u);
  EXPECT_EQ(linked[r.id][0].id, t1.id);
}

// The coordinates linked to some coordinates from references read already, as a module that reads the references
// with its own rows gets them: by the references' sources and module, each end of a reference between two given
// coordinates getting the other, in the references' order.
TEST(LinkedCoordinatesOf, FollowsTheReferencesOfTheGivenSourcesKeepingTheModuleAndOrder) {
  auto at = [](std::int64_t id, const std::string& module) {
    ArtifactCoordinate c;
    c.id = Tsid(id);
    c.module = module;
    c.moduleArtifactType = module == "tags" ? "tag" : "divider";
    return c;
  };
  const std::vector<ArtifactCoordinate> partners{at(1, "tags"), at(10, "tags"), at(11, "dossier"), at(12, "tags")};
  using Ends = std::vector<std::pair<Tsid, Tsid>>;
  struct Case {
    const char* what;
    std::vector<Tsid> ids;
    Ends references;
    std::optional<std::string> module;
    std::map<std::int64_t, std::vector<std::int64_t>> expected;
  };
  const std::vector<Case> cases{
      {"a reference from a source not given is passed over", {Tsid(1)}, Ends{{Tsid(2), Tsid(10)}}, "tags", {}},
      {"only the module's coordinates are kept", {Tsid(1)}, Ends{{Tsid(1), Tsid(10)}, {Tsid(1), Tsid(11)}}, "tags",
       {{1, {10}}}},
      {"no module keeps every one", {Tsid(1)}, Ends{{Tsid(1), Tsid(10)}, {Tsid(1), Tsid(11)}}, std::nullopt,
       {{1, {10, 11}}}},
      {"the references' order is kept", {Tsid(1)}, Ends{{Tsid(1), Tsid(12)}, {Tsid(1), Tsid(10)}}, "tags",
       {{1, {12, 10}}}},
      {"both ends given get each other", {Tsid(10), Tsid(1)}, Ends{{Tsid(1), Tsid(10)}}, "tags", {{1, {10}}, {10, {1}}}},
      {"an end with no coordinate read is left out", {Tsid(1)}, Ends{{Tsid(1), Tsid(99)}, {Tsid(1), Tsid(12)}}, "tags",
       {{1, {12}}}},
  };
  for (const auto& c : cases) {
    auto linked = linkedCoordinatesOf(c.ids, c.references, partners, c.module);
    std::map<std::int64_t, std::vector<std::int64_t>> got;
    for (const auto& [id, coordinates] : linked) {
      for (const auto& coordinate : coordinates) got[id.toLong()].push_back(coordinate.id.toLong());
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(ReferencesTest, AFailedTransactionLeavesNoReferenceAndNoNotice) {
  auto a = coordinate(1);
  notices.clear();
  // The destination does not exist: the foreign key refuses the row.
  EXPECT_ANY_THROW(run([&] { return service->createReference(Tsid(777), a.id); }));
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(run([&] { return repository->getReferencesByArtifactCoordinateId(a.id); }).empty());
}


TEST_F(ReferencesTest, MetadataIsAskedConcurrentlyOfTheOneServiceForEachModuleAndType) {
  Barrier barrier;
  barrier.expected = 2;
  auto tags = std::make_shared<ArtifactsService>("tags", std::vector<std::string>{"tag"}, &barrier);
  auto assets = std::make_shared<ArtifactsService>("assets_manager", std::vector<std::string>{"asset"}, &barrier);
  auto docsA = std::make_shared<ArtifactsService>("document_manager", std::vector<std::string>{"free_template"});
  auto docsB = std::make_shared<ArtifactsService>("document_manager", std::vector<std::string>{"free_template", "form"});
  locator.registerSingleton<core::BaseServiceWithArtifacts>(tags, "service-tags");
  locator.registerSingleton<core::BaseServiceWithArtifacts>(assets, "service-assets_manager");
  locator.registerSingleton<core::BaseServiceWithArtifacts>(docsA, "service-document_manager");
  locator.registerSingleton<core::BaseServiceWithArtifacts>(docsB, "form-service-document_manager");

  auto tag = coordinate(1), asset = coordinate(2, "assets_manager", "asset");
  auto ambiguous = coordinate(3, "document_manager", "free_template"), form = coordinate(4, "document_manager", "form");
  auto unserved = coordinate(5, "calendar", "event");
  // The tag and the asset are answered only once both were asked.
  auto metadata = run([&] {
    return service->getArtifactMetadataByArtifactCoordinateIds({tag.id, asset.id, ambiguous.id, unserved.id, Tsid(99)});
  });
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata.at(tag.id).name(), "tags-1");
  EXPECT_EQ(metadata.at(asset.id).name(), "assets_manager-2");
  EXPECT_TRUE(docsA->asked.empty());
  EXPECT_TRUE(docsB->asked.empty());

  // A type that only one of the module's services handles is answered by that one.
  auto forms = run([&] { return service->getArtifactMetadataByArtifactCoordinateIds({form.id}); });
  EXPECT_EQ(forms.size(), 1u);
  EXPECT_EQ(docsB->asked, std::vector<Tsid>{form.id});
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByArtifactCoordinateIds({}); }).empty());
}

TEST_F(ReferencesTest, MetadataWithoutAnyRegisteredServiceIsEmpty) {
  auto tag = coordinate(1);
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByArtifactCoordinateIds({tag.id}); }).empty());
}

TEST_F(ReferencesTest, ActionsAreAskedOncePerServiceAndModuleActionsOncePerClass) {
  auto projects = std::make_shared<ActionsService>("match_analysis", std::vector<std::string>{"project"});
  auto exercises = std::make_shared<ActionsService>("exercises_editor", std::vector<std::string>{"exercise"});
  auto documents = std::make_shared<OtherActionsService>("document_manager", std::vector<std::string>{"free_template"});
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(projects, "service_with_actions-match_analysis");
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(exercises, "service_with_actions-exercises_editor");
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(documents, "service_with_actions-document_manager");

  auto p1 = coordinate(1, "match_analysis", "project"), p2 = coordinate(2, "match_analysis", "project");
  auto e1 = coordinate(3, "exercises_editor", "exercise"), d1 = coordinate(4, "document_manager", "free_template");
  auto video = coordinate(5, "match_analysis", "video"), event = coordinate(6, "calendar", "event");

  auto none = run([&] { return service->getActionsForArtifactCoordinatesIds({Tsid(404)}); });
  EXPECT_TRUE(none.artifacts.empty());
  EXPECT_TRUE(none.modules.empty());
  EXPECT_TRUE(projects->questions.empty());

  auto actions = run([&] {
    return service->getActionsForArtifactCoordinatesIds({p1.id, video.id, event.id, p2.id, e1.id, d1.id},
                                                        std::string("delete"));
  });
  ASSERT_EQ(projects->questions.size(), 1u);
  EXPECT_EQ(projects->questions[0].first, std::optional<std::string>("delete"));
  std::set<Tsid> asked(projects->questions[0].second.begin(), projects->questions[0].second.end());
  EXPECT_EQ(asked, (std::set<Tsid>{p1.id, p2.id}));
  EXPECT_EQ(exercises->questions.size(), 1u);
  EXPECT_EQ(documents->questions.size(), 1u);
  EXPECT_EQ(actions.artifacts.size(), 4u);
  EXPECT_FALSE(actions.artifacts.count(video.id));
  EXPECT_EQ(actions.artifacts.at(p2.id).at(core::ArtifactActionType::menuAnchor).at(0).actionIdentifier, "delete");

  // The exercises service is of the projects service's class: its module actions are not added again.
  EXPECT_EQ(projects->moduleActionsAsked, 1);
  EXPECT_EQ(exercises->moduleActionsAsked, 0);
  EXPECT_EQ(documents->moduleActionsAsked, 1);
  ASSERT_EQ(actions.modules.size(), 2u);
  ASSERT_EQ(actions.modules.at("match_analysis").size(), 1u);
  EXPECT_EQ(actions.modules.at("match_analysis")[0].actionIdentifier, "match_analysis-template");
  EXPECT_EQ(actions.modules.at("document_manager").size(), 1u);
}

// Coordinates a caller read beside its own rows get what their ids get; nothing is read for them, so a coordinate
// that was never stored is answered as given.
TEST_F(ReferencesTest, CoordinatesAlreadyReadGetTheAnswersOfTheirIds) {
  auto tags = std::make_shared<ArtifactsService>("tags", std::vector<std::string>{"tag"});
  auto projects = std::make_shared<ActionsService>("match_analysis", std::vector<std::string>{"project"});
  auto documents = std::make_shared<OtherActionsService>("document_manager", std::vector<std::string>{"free_template"});
  locator.registerSingleton<core::BaseServiceWithArtifacts>(tags, "service-tags");
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(projects, "service_with_actions-match_analysis");
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(documents, "service_with_actions-document_manager");
  auto tag = coordinate(7), project = coordinate(8, "match_analysis", "project");
  auto document = coordinate(9, "document_manager", "free_template"), unserved = coordinate(10, "calendar", "event");
  std::vector<ArtifactCoordinateDto> read = run([&] {
    return service->getArtifactsCoordinatesByIds({tag.id, project.id, document.id, unserved.id});
  });
  ASSERT_EQ(read.size(), 4u);
  std::vector<Tsid> ids;
  for (const auto& c : read) ids.push_back(c.id);

  auto byIds = run([&] { return service->getArtifactMetadataByArtifactCoordinateIds(ids); });
  auto given = run([&] { return service->getArtifactMetadataOfCoordinates(read); });
  ASSERT_EQ(given.size(), 1u);
  EXPECT_TRUE(given == byIds);
  EXPECT_EQ(tags->asked, (std::vector<Tsid>{tag.id, tag.id}));

  for (std::optional<std::string> identifier : {std::optional<std::string>(), std::optional<std::string>("delete")}) {
    projects->questions.clear();
    documents->questions.clear();
    auto actionsByIds = run([&] { return service->getActionsForArtifactCoordinatesIds(ids, identifier); });
    auto projectQuestions = projects->questions;
    auto documentQuestions = documents->questions;
    projects->questions.clear();
    documents->questions.clear();
    auto actionsGiven = run([&] { return service->getActionsForArtifactCoordinates(read, identifier); });
    EXPECT_EQ(projects->questions, projectQuestions);
    EXPECT_EQ(documents->questions, documentQuestions);
    ASSERT_EQ(actionsGiven.artifacts.size(), 2u);
    EXPECT_TRUE(actionsGiven.artifacts == actionsByIds.artifacts);
    EXPECT_TRUE(actionsGiven.modules == actionsByIds.modules);
    EXPECT_EQ(actionsGiven.artifacts.at(project.id).at(core::ArtifactActionType::menuAnchor).at(0).actionIdentifier,
              identifier.value_or("open"));
  }

  ArtifactCoordinateDto neverStored = tag;
  neverStored.id = Tsid(424242);
  neverStored.artifactId = Tsid(11);
  auto made = run([&] { return service->getArtifactMetadataOfCoordinates({neverStored}); });
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.at(Tsid(424242)).name(), "tags-11");
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByArtifactCoordinateIds({Tsid(424242)}); }).empty());
  EXPECT_TRUE(run([&] { return service->getActionsForArtifactCoordinates({}); }).artifacts.empty());
}

TEST_F(ReferencesTest, ModuleActionsComeFromTheModulesActionServiceOrAreMissingOnce) {
  auto documents = std::make_shared<ActionsService>("document_manager", std::vector<std::string>{"free_template"});
  locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(documents, "service_with_actions-document_manager");
  std::vector<platform::logging::LogRecord> severe;
  auto& hub = platform::logging::LogHub::instance();
  auto listener = hub.addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == kReferencesServiceLoggerName && r.level == platform::logging::Level::SEVERE) severe.push_back(r);
  });

  auto found = run([&] { return service->getModuleActions("document_manager"); });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].actionIdentifier, "document_manager-template");
  EXPECT_TRUE(severe.empty());

  EXPECT_TRUE(run([&] { return service->getModuleActions("calendar"); }).empty());
  // The name is case-sensitive.
  EXPECT_TRUE(run([&] { return service->getModuleActions("Document_manager"); }).empty());
  hub.removeListener(listener);
  ASSERT_EQ(severe.size(), 2u);
  EXPECT_EQ(severe[0].message, "Service with actions not found for module calendar");
}

TEST_F(ReferencesTest, CoordinatesAndReferencesAreFoundByArtifactIdentity) {
  auto tag = coordinate(1), divider = coordinate(1, "dossier", "divider"), other = coordinate(2);
  auto found = run([&] { return service->getArtifactCoordinate({Tsid(1), "divider", "dossier"}); });
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, divider);
  EXPECT_FALSE(run([&] { return service->getArtifactCoordinate({Tsid(1), "divider", "tags"}); }));

  // More identities than one statement takes, some without a coordinate.
  std::vector<ArtifactCoordinateIdentity> identities;
  for (std::int64_t i = 0; i < 120; ++i) identities.push_back({Tsid(1000 + i), "tag", "tags"});
  identities.push_back({Tsid(2), "tag", "tags"});
  identities.push_back({Tsid(1), "tag", "tags"});
  auto many = run([&] { return service->getArtifactCoordinates(identities); });
  std::set<Tsid> ids;
  for (auto& c : many) ids.insert(c.id);
  EXPECT_EQ(ids, (std::set<Tsid>{tag.id, other.id}));

  auto tagged = run([&] { return service->createReference(tag.id, divider.id, ArtifactReferenceType::association); });
  auto usage = run([&] { return service->createReference(other.id, tag.id); });
  auto byTag = run([&] { return service->getReferencesByArtifactId({Tsid(1), "tag", "tags"}); });
  EXPECT_EQ(byTag.size(), 2u);
  EXPECT_TRUE(run([&] { return service->getReferencesByArtifactId({Tsid(7), "tag", "tags"}); }).empty());
  // The usage links two of the identities: it is listed once.
  auto both = run([&] {
    return service->getReferencesByArtifactsIds({{Tsid(1), "tag", "tags"}, {Tsid(2), "tag", "tags"}});
  });
  ASSERT_EQ(both.size(), 2u);
  std::set<Tsid> refIds{both[0].id, both[1].id};
  EXPECT_EQ(refIds, (std::set<Tsid>{tagged.id, usage.id}));
  EXPECT_TRUE(run([&] { return service->getReferencesByArtifactsIds({}); }).empty());
}

TEST_F(ReferencesTest, CoordinateIdsOfManyArtifactsOfOneTypeMatchTheIdentityLookup) {
  std::vector<ArtifactCoordinateDto> tags;
  for (std::int64_t i = 1; i <= 60; ++i) tags.push_back(coordinate(i));
  // The same artifact ids under another type and another module are not theirs.
  coordinate(1, "tags", "folder");
  coordinate(2, "dossier", "tag");
  std::vector<Tsid> asked;
  std::vector<ArtifactCoordinateIdentity> identities;
  for (std::int64_t i = 70; i >= 0; --i) {
    asked.push_back(Tsid(i));
    identities.push_back({Tsid(i), "tag", "tags"});
  }
  asked.push_back(Tsid(5));  // asked twice, found once
  auto byIdentity = run([&] { return service->getArtifactCoordinates(identities); });
  std::map<Tsid, Tsid> expected;
  for (const auto& c : byIdentity) expected.emplace(c.artifactId, c.id);
  ASSERT_EQ(expected.size(), 60u);
  auto ids = run([&] { return service->getArtifactCoordinateIdsOfArtifacts("tags", "tag", asked); });
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(ids.at(Tsid(1)), tags.front().id);
  EXPECT_TRUE(run([&] { return service->getArtifactCoordinateIdsOfArtifacts("tags", "tag", {}); }).empty());
  EXPECT_TRUE(run([&] { return service->getArtifactCoordinateIdsOfArtifacts("tags", "nothing", asked); }).empty());
}

TEST_F(ReferencesTest, ACoordinateIsDeletedByIdentityOnlyWhileNothingReferencesIt) {
  auto tag = coordinate(1), divider = coordinate(2, "dossier", "divider"), lone = coordinate(3);
  run([&] { return service->createReference(tag.id, divider.id, ArtifactReferenceType::association); });
  // The divider's module is not known here, so the divider counts as alive and keeps the tag.
  EXPECT_THROW(run([&] { return service->deleteArtifactCoordinateByArtifactId({Tsid(1), "tag", "tags"}); }),
               persistence::ArtifactHasReferencesException);
  EXPECT_TRUE(run([&] { return service->getArtifactCoordinateById(tag.id); }));

  auto deleted = run([&] { return service->deleteArtifactCoordinateByArtifactId({Tsid(3), "tag", "tags"}); });
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, lone);
  EXPECT_FALSE(run([&] { return service->getArtifactCoordinateById(lone.id); }));
  EXPECT_FALSE(run([&] { return service->deleteArtifactCoordinateByArtifactId({Tsid(3), "tag", "tags"}); }));
  EXPECT_EQ(notices.size(), 1u);  // the reference's insert only
}

struct Folder {
  Tsid artifactId;
  std::string name;
};

TEST_F(ReferencesTest, ArtifactsOfOneTypeGoToTheFirstCoordinateTheyMatch) {
  ArtifactCoordinateDto f1(Tsid(1), "dossier", "folder", "/", {.id = Tsid(11)});
  ArtifactCoordinateDto f2(Tsid(2), "dossier", "folder", "/", {.id = Tsid(12)});
  ArtifactCoordinateDto divider(Tsid(1), "dossier", "divider", "/", {.id = Tsid(13)});
  std::function<bool(const Folder&, const ArtifactCoordinateDto&)> match = [](const Folder& f,
                                                                              const ArtifactCoordinateDto& c) {
    return f.artifactId == c.artifactId;
  };
  struct Case {
    std::string name;
    std::vector<ArtifactCoordinateDto> coordinates;
    std::vector<Folder> fetched;
    std::map<Tsid, std::string> expected;  // coordinate -> folder name
    std::size_t fetches;
    bool fails = false;
  };
  std::vector<Case> cases{
      {"nothing of the type", {divider}, {}, {}, 0},
      {"each to its own", {divider, f1, f2}, {{Tsid(2), "b"}, {Tsid(1), "a"}}, {{Tsid(11), "a"}, {Tsid(12), "b"}}, 1},
      {"a later one replaces", {f1}, {{Tsid(1), "a"}, {Tsid(1), "again"}}, {{Tsid(11), "again"}}, 1},
      {"one without a coordinate", {f1}, {{Tsid(1), "a"}, {Tsid(9), "stray"}}, {}, 1, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t fetches = 0;
    std::vector<ArtifactCoordinateDto> given;
    std::function<Future<std::vector<Folder>>(std::vector<ArtifactCoordinateDto>)> fetch =
        [&](std::vector<ArtifactCoordinateDto> wanted) {
          ++fetches;
          given = wanted;
          return Future<std::vector<Folder>>::value(c.fetched);
        };
    auto running = [&] { return service->getArtifactsOfSpecificType<Folder>("folder", c.coordinates, fetch, match); };
    if (c.fails) {
      EXPECT_THROW(run(running), UnmatchedArtifactException);
    } else {
      auto result = run(running);
      std::map<Tsid, std::string> names;
      for (auto& [id, folder] : result) names.emplace(id, folder.name);
      EXPECT_EQ(names, c.expected);
    }
    EXPECT_EQ(fetches, c.fetches);
    for (auto& g : given) EXPECT_EQ(g.moduleArtifactType, "folder");
  }
}

TEST_F(ReferencesTest, RegistrationGivesOneServiceAndTheCoordinateFactory) {
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(host.broker);
  persistence::locatorPersistence(main)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  registerPackage(main, ids);
  auto registered = main.get<ReferencesService>();
  EXPECT_EQ(registered, main.get<ReferencesService>());
  EXPECT_EQ(ReferencesRepository::instance(main), ReferencesRepository::instance(main));

  ArtifactCoordinateDto wanted(Tsid(77), "flows", "formula", "/");
  auto made = run([&] {
    auto creating = main.getWithParams<Future<ArtifactCoordinateDto>, ArtifactCoordinateDto, bool>(
        wanted, false, persistence::kCreateArtifactCoordinateName);
    return *creating;
  });
  EXPECT_NE(made.id, Tsid(0));
  EXPECT_EQ(made.artifactId, Tsid(77));
  EXPECT_EQ(made.module, "flows");
  EXPECT_EQ(made.moduleArtifactType, "formula");
  ASSERT_FALSE(backendAsked.empty());
  EXPECT_FALSE(backendAsked.back());
  EXPECT_EQ(identitiesAsked.back().table, "references_manager__artifact_coordinates");
  ASSERT_EQ(identitiesAsked.back().columns.size(), 3u);
  EXPECT_EQ(identitiesAsked.back().columns[0].first, "module");
  auto stored = run([&] { return registered->getArtifactCoordinateById(made.id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, made);
}

TEST_F(ReferencesTest, RegisteredWithoutIdsNewRowsTakeTheWindowsGeneratorWithTheirIdentities) {
  // The window's generator registers after this package and may ask the backend, which gives every device the same id
  // for the same identity.
  struct WindowIds final : persistence::IdGenerator {
    std::vector<std::pair<IdentityValues, bool>> asked;
    std::int64_t next = 9'000'000'000'001;
    Future<Tsid> getTsid(std::optional<IdentityValues> identity, bool requiresIdentity) override {
      asked.emplace_back(identity.value_or(IdentityValues{}), requiresIdentity);
      return Future<Tsid>::value(Tsid(next++));
    }
  };
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(host.broker);
  persistence::locatorPersistence(main)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  registerPackage(main);
  auto window = std::make_shared<WindowIds>();
  main.registerSingleton<persistence::IdGenerator>(window);
  auto registered = main.get<ReferencesService>();

  auto tag = run([&] { return registered->createArtifactCoordinate(Tsid(5), "tags", "tag", "/"); });
  auto divider = run([&] { return registered->createArtifactCoordinate(Tsid(6), "dossier", "divider", "/", false); });
  auto link = run([&] { return registered->createReference(tag.id, divider.id, ArtifactReferenceType::association); });
  EXPECT_EQ(tag.id, Tsid(9'000'000'000'001));
  EXPECT_EQ(divider.id, Tsid(9'000'000'000'002));
  EXPECT_EQ(link.id, Tsid(9'000'000'000'003));
  ASSERT_EQ(window->asked.size(), 3u);
  EXPECT_EQ(window->asked[0].first.table, "references_manager__artifact_coordinates");
  EXPECT_TRUE(window->asked[0].second);
  EXPECT_FALSE(window->asked[1].second) << "requiresIdentity is passed through";
  EXPECT_EQ(window->asked[2].first.table, "references_manager__artifact_references");
  EXPECT_EQ(idsAsked, 0) << "the fixture's own generator is not the window's";
}

TEST_F(ReferencesTest, RegistrationGivesTheFilterReferenceResolverOverTheLocalDatabase) {
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(host.broker);
  registerPackage(main, ids);
  // Registered before the database side: made on the first lookup, then kept.
  persistence::locatorPersistence(main)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  using persistence::data_sources::DynamicFilterReferenceResolver;
  auto filters = main.get<DynamicFilterReferenceResolver>();
  EXPECT_EQ(filters, main.get<DynamicFilterReferenceResolver>());

  auto view = coordinate(1, "dynamic_database", "data_view"), formula = coordinate(2, "flows", "formula");
  notices.clear();
  for (bool requiresIdentity : {true, false}) {
    SCOPED_TRACE(requiresIdentity);
    auto id = run([&] { return filters->createReference(formula.id, view.id, requiresIdentity); });
    EXPECT_EQ(backendAsked.back(), requiresIdentity);
    EXPECT_EQ(run([&] { return filters->createReference(formula.id, view.id, requiresIdentity); }), id);
    auto stored = run([&] { return service->getArtifactReferenceById(id); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, ArtifactReferenceType::moduleInternalUsage);
    EXPECT_EQ(stored->sourceArtifactCoordinateId, view.id);
    EXPECT_EQ(run([&] { return filters->destinyCoordinateByReferenceId(id); }), std::optional<Tsid>(formula.id));
    run([&] { return filters->deleteReference(id); });
    EXPECT_FALSE(run([&] { return filters->destinyCoordinateByReferenceId(id); }));
  }
  EXPECT_TRUE(notices.empty());
}

TEST_F(ReferencesTest, SimultaneousCreationsOfOneReferenceBothGetTheStoredOne) {
  auto a = coordinate(1), b = coordinate(2);
  notices.clear();
  // Both existence checks run before either insert.
  auto both = run([&] {
    std::vector<Future<ArtifactReferenceDto>> creating{service->createReference(b.id, a.id),
                                                       service->createReference(b.id, a.id)};
    return platform::async::whenAll(std::move(creating));
  });
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], both[1]);
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(run([&] { return service->getReferencesByArtifactCoordinateId(a.id); }).size(), 1u);
}

TEST_F(ReferencesTest, FilterReferencesAreMadeOnceFollowedAndDeletedWithoutNotices) {
  auto view = coordinate(1, "dynamic_database", "data_view"), target = coordinate(2);
  detail::ReferencesRepository filters(host.logged, ids);
  notices.clear();
  auto id = run([&] { return filters.createReference(target.id, true, view.id); });
  EXPECT_EQ(run([&] { return filters.createReference(target.id, true, view.id); }), id);
  auto stored = run([&] { return service->getArtifactReferenceById(id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, ArtifactReferenceType::moduleInternalUsage);
  EXPECT_EQ(stored->sourceArtifactCoordinateId, view.id);
  EXPECT_EQ(run([&] { return filters.destinyCoordinateByReferenceId(id); }), std::optional<Tsid>(target.id));
  run([&] { return filters.deleteReference(id); });
  EXPECT_FALSE(run([&] { return filters.destinyCoordinateByReferenceId(id); }));
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace veltra::artifacts_references
