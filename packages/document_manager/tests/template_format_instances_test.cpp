// Moving between a template and its instances on a real encrypted file: the rows each move writes, the state it
// shows, and the stops that leave the shown document as it was; new instances placed only where the user may
// change the place.

#include "template_format_documents.h"
#include "veltra/core/shared/interfaces/current_route_entry.h"
#include "veltra/core/shared/utils/instance_names.h"

namespace veltra::document_manager {
namespace {

using namespace testing;

struct InsPlaceCall {
  std::optional<core::MetadataMap> metadata;
  std::string action;
  Tsid created;
  std::optional<Tsid> trigger;
};

class InsPlace final : public core::LocationThatSupportsActionsForRelatedArtifacts {
 public:
  std::string getLocatorInstanceName() const override { return core::kCalendarRelatedArtifactsLocation; }
  Future<void> onCreateRelatedArtifact(std::optional<core::MetadataMap> metadata, std::string action, Tsid created,
                                       std::optional<Tsid> trigger) override {
    calls.push_back({std::move(metadata), std::move(action), created, trigger});
    if (refusal) return Future<void>::failWith(core::ActionException(*refusal));
    return Future<void>::value();
  }
  std::vector<InsPlaceCall> calls;
  std::optional<std::string> refusal;
};

class InsRoutes final : public core::CurrentRouteEntryOverride {
 public:
  void overrideCurrentEntry(std::string location) override { entries.push_back(std::move(location)); }
  std::vector<std::string> entries;
};

class TemplateFormatInstancesTest : public TemplateFormatDocumentsTest {
 protected:
  TemplateFormatInstancesTest() {
    locator.registerSingleton<core::LocationThatSupportsActionsForRelatedArtifacts>(place,
                                                                                   core::kCalendarRelatedArtifactsLocation);
    locator.registerSingleton<core::CurrentRouteEntryOverride>(routes);
    async::Loop::Scope scope(host.loop);
    shownDocuments = window->documentUpdates().listen([this](DocumentReplacement r) { published.push_back(r.document.id); });
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      shownDocuments.cancel().ignore();
    }
    TemplateFormatDocumentsTest::TearDown();
  }
  std::int64_t documents() { return count("document_manager__free_documents"); }
  Tsid shownId(DocsEditor& e) { return e.state().model().templateDocument.id; }
  // An edit of the first box, recorded on the window's history.
  void edit(DocsEditor& e) {
    const auto* held = e.state().model().topLevelElements.find(Tsid(kDocsFirst));
    TemplateElementPtr before = held ? held->ptr : e.state().model().topLevelElements.values().begin()->ptr;
    const int edits = e.edits;
    send([&] { e.add<DocsEdit>(before, before->updateRectOf(Rect::fromLTWH(31, 41, 100, 30))); });
    ASSERT_TRUE(pumpUntil([&] { return e.edits == edits + 1; }));
  }
  Tsid placeCoordinate() {
    return run([&] { return references->createArtifactCoordinate(Tsid(880), "calendar", "system_calendar", "", false); }).id;
  }

  std::shared_ptr<InsPlace> place = std::make_shared<InsPlace>();
  std::shared_ptr<InsRoutes> routes = std::make_shared<InsRoutes>();
  std::vector<Tsid> published;
  async::StreamSubscription shownDocuments;
};

TEST_F(TemplateFormatInstancesTest, ToggleModeGoesToTheFirstInstanceMakingItWhenNoneAndBack) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  const auto rowsBefore = documents();
  edit(editor);

  send([&] { editor.add<ToggleMode>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation(); }));
  const Tsid first = shownId(editor);
  EXPECT_EQ(documents(), rowsBefore + 1) << "the first instance is made";
  EXPECT_EQ(editor.state().instances(), (InstanceNames{{first, "Plan - 0"}}));
  EXPECT_EQ(editor.state().sourceTemplateId(), Tsid(kDocsTemplate));
  EXPECT_EQ(editor.state().model().documentArtifactCoordinateId, coordinateOf(first.toLong(), kFreeInstanceArtifactType));
  EXPECT_EQ(editor.state().model().topLevelElements.size(), 2u);
  EXPECT_FALSE(window->changeStack().canUndo(editor.editorKey())) << "the template's entries are gone";

  send([&] { editor.add<ToggleMode>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isFormatting(); }));
  EXPECT_EQ(shownId(editor), Tsid(kDocsTemplate));
  EXPECT_EQ(editor.state().model().documentArtifactCoordinateId, coordinateOf(kDocsTemplate, kFreeTemplateArtifactType));

  // With instances the first is shown and none is made.
  const Tsid second = makeInstance();
  send([&] { editor.add<ToggleMode>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation(); }));
  EXPECT_EQ(documents(), rowsBefore + 2);
  EXPECT_EQ(shownId(editor), first);
  EXPECT_EQ(editor.state().instances(), (InstanceNames{{first, "Plan - 0"}, {second, "Plan - 1"}}));
  settle(std::chrono::milliseconds(20));
  EXPECT_EQ(published, (std::vector<Tsid>{first, Tsid(kDocsTemplate), first}));
}

TEST_F(TemplateFormatInstancesTest, AMoveWhoseTargetCannotBeLoadedLeavesTheShownDocumentAndItsHistory) {
  const Tsid instance = makeInstance();
  auto& editor = open(instance);
  ASSERT_TRUE(settled(editor));
  edit(editor);
  ASSERT_TRUE(run([&] { return service->deleteTemplate(Tsid(kDocsTemplate)); }));
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"back to a deleted template", [&] { editor.add<ToggleMode>(); }},
      {"to an instance that is not there", [&] { editor.add<ChangeInstance>(Tsid(4444)); }},
  };
  for (const auto& c : cases) {
    send(c.act);
    ASSERT_TRUE(pumpUntil([&] { return editor.state().snackbarMessage().has_value(); })) << c.what;
    EXPECT_TRUE(editor.state().isPresentation()) << c.what;
    EXPECT_EQ(shownId(editor), instance) << c.what;
    EXPECT_TRUE(window->changeStack().canUndo(editor.editorKey())) << c.what;
    send([&] { editor.add<ClearSnackbarMessage>(); });
    settle(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(published.empty());
}

TEST_F(TemplateFormatInstancesTest, ChangeInstanceAndRenameActOnTheShownInstanceOnly) {
  const Tsid first = makeInstance(), second = makeInstance();
  auto& editor = open(first);
  ASSERT_TRUE(settled(editor));
  send([&] { editor.add<ChangeInstance>(first); });
  settle(std::chrono::milliseconds(50));
  EXPECT_TRUE(published.empty()) << "already shown";

  send([&] { editor.add<ChangeInstance>(second); });
  ASSERT_TRUE(pumpUntil([&] { return shownId(editor) == second; }));
  EXPECT_EQ(editor.state().instances(), (InstanceNames{{first, "Plan - 0"}})) << "the list stays";
  EXPECT_EQ(editor.state().model().documentArtifactCoordinateId, coordinateOf(second.toLong(), kFreeInstanceArtifactType));

  // A name typed for a document this editor does not show is not its to store.
  send([&] { window->requestDocumentNameUpdate(first, "Not shown"); });
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(editor.state().instances().at(first), "Plan - 0");
  EXPECT_EQ(run([&] { return service->getTemplateNameById(first); }), std::optional<std::string>("Plan - 0"));

  send([&] { window->requestDocumentNameUpdate(second, "Match day"); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().model().templateDocument.name == std::optional<std::string>("Match day"); }));
  EXPECT_EQ(editor.state().instances().at(second), "Match day");
  EXPECT_EQ(run([&] { return service->getTemplateNameById(second); }), std::optional<std::string>("Match day"));

  // A template's name is not this handler's to change.
  auto& plan = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(plan));
  send([&] { plan.add<UpdateInstanceName>("Renamed"); });
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(run([&] { return service->getTemplateNameById(Tsid(kDocsTemplate)); }), std::optional<std::string>("Plan"));
}

TEST_F(TemplateFormatInstancesTest, InstantiatingPlacesTheInstanceOnlyWhereTheUserMayChangeThePlace) {
  const Tsid trigger = placeCoordinate();
  const core::MetadataMap metadata{{"start", "2026-12-30T10:00"}};
  struct Case {
    const char* what;
    std::optional<Tsid> trigger;
    bool refusedPlace;
    std::optional<std::string> placeRefusal;
    std::size_t placeCalls;
    std::optional<std::string> message;  // prefix of the snack bar's text; none: no snack bar
  };
  const Case cases[] = {
      {"asked by no place", std::nullopt, false, std::nullopt, 0, std::nullopt},
      {"asked by a place the user may change", trigger, false, std::nullopt, 1, std::nullopt},
      {"the place refuses", trigger, false, "That slot is taken", 1, "That slot is taken"},
      {"a place the user may not change", trigger, true, std::nullopt, 0,
       "An error occurred adding the document to the intended location."},
      {"a place that is not there", Tsid(99999), false, std::nullopt, 0,
       "An error occurred adding the document to the intended location."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    place->calls.clear();
    place->refusal = c.placeRefusal;
    refused.clear();
    if (c.refusedPlace) refused.insert(trigger);
    routes->entries.clear();
    const auto rowsBefore = documents();
    auto& editor = open(Tsid(kDocsTemplate), true, c.trigger, metadata);
    ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation() && !editor.state().instances().empty(); }));
    settle(std::chrono::milliseconds(20));
    EXPECT_EQ(documents(), rowsBefore + 1);
    const Tsid made = shownId(editor);
    EXPECT_NE(made, Tsid(kDocsTemplate));
    EXPECT_EQ(editor.state().instances().size(), 1u);
    EXPECT_EQ(editor.state().instances().count(made), 1u);
    EXPECT_EQ(editor.state().sourceTemplateId(), Tsid(kDocsTemplate));
    const auto coordinate = coordinateOf(made.toLong(), kFreeInstanceArtifactType);
    ASSERT_TRUE(coordinate);
    // The view route's own text of a coordinate: its decimal form is refused there.
    EXPECT_EQ(routes->entries, (std::vector<std::string>{"/setup/view-instance/" + coordinate->toString()}));
    ASSERT_EQ(place->calls.size(), c.placeCalls);
    if (c.placeCalls) {
      EXPECT_EQ(place->calls[0].action, "open");
      EXPECT_EQ(place->calls[0].created, *coordinate);
      EXPECT_EQ(place->calls[0].trigger, trigger);
      EXPECT_EQ(place->calls[0].metadata, std::optional<core::MetadataMap>(metadata));
    }
    if (!c.message) {
      EXPECT_FALSE(editor.state().snackbarMessage());
    } else {
      ASSERT_TRUE(editor.state().snackbarMessage());
      EXPECT_EQ(editor.state().snackbarMessage()->text.rfind(*c.message, 0), 0u) << editor.state().snackbarMessage()->text;
      EXPECT_EQ(editor.state().snackbarMessage()->type, core::SnackBarType::error);
    }
  }
}

TEST_F(TemplateFormatInstancesTest, InstantiateFromAnInstanceClearsItsHistoryAndAStopReturnsToIt) {
  const Tsid instance = makeInstance();
  auto& editor = open(instance);
  ASSERT_TRUE(settled(editor));
  edit(editor);
  send([&] { editor.add<Instantiate>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation() && editor.state().instances().size() == 2; }));
  EXPECT_NE(shownId(editor), instance);
  EXPECT_FALSE(window->changeStack().canUndo(editor.editorKey())) << "entries of the instance shown before";

  // The template gone, the instance shown stays, with a message instead of the loading screen.
  edit(editor);
  const Tsid shown = shownId(editor);
  ASSERT_TRUE(run([&] { return service->deleteTemplate(Tsid(kDocsTemplate)); }));
  const auto rowsBefore = documents();
  send([&] { editor.add<Instantiate>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().snackbarMessage().has_value(); }));
  EXPECT_TRUE(editor.state().isPresentation());
  EXPECT_EQ(shownId(editor), shown);
  EXPECT_EQ(editor.state().instances().size(), 2u);
  EXPECT_TRUE(window->changeStack().canUndo(editor.editorKey()));
  EXPECT_EQ(documents(), rowsBefore);
}

TEST_F(TemplateFormatInstancesTest, CloneTemplateCopiesTheShownTemplateOnlyAndStaysOnIt) {
  const Tsid instance = makeInstance();
  auto& shownInstance = open(instance);
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(shownInstance));
  ASSERT_TRUE(settled(editor));
  const auto rowsBefore = documents();
  send([&] { shownInstance.add<CloneTemplate>(); });
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(documents(), rowsBefore);
  EXPECT_FALSE(shownInstance.state().snackbarMessage());

  send([&] { editor.add<CloneTemplate>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor.state().snackbarMessage()->text, "Template duplicated successfully");
  EXPECT_EQ(editor.state().snackbarMessage()->type, core::SnackBarType::success);
  EXPECT_EQ(documents(), rowsBefore + 1);
  EXPECT_EQ(shownId(editor), Tsid(kDocsTemplate));
  EXPECT_TRUE(editor.state().isFormatting());
}

TEST_F(TemplateFormatInstancesTest, AFirstInstanceTheUserMayNotMakeLeavesTheTemplateShown) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  refused.insert(*coordinateOf(kDocsTemplate, kFreeTemplateArtifactType));
  const auto rowsBefore = documents();
  send([&] { editor.add<ToggleMode>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor.state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_TRUE(editor.state().isFormatting());
  EXPECT_EQ(shownId(editor), Tsid(kDocsTemplate));
  EXPECT_EQ(documents(), rowsBefore);
  EXPECT_TRUE(published.empty());
}

TEST_F(TemplateFormatInstancesTest, ASecondClickWhileAnInstanceIsBeingMadeMakesNoSecondOne) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  const auto rowsBefore = documents();
  send([&] {
    editor.add<ToggleMode>();
    editor.add<ToggleMode>();
  });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation(); }));
  settle(std::chrono::milliseconds(50));
  EXPECT_TRUE(editor.state().isPresentation());
  EXPECT_EQ(documents(), rowsBefore + 1);

  send([&] {
    editor.add<Instantiate>();
    editor.add<Instantiate>();
  });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isPresentation() && editor.state().instances().size() == 2; }));
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(documents(), rowsBefore + 2);
  EXPECT_EQ(editor.state().instances().size(), 2u);
}

}  // namespace
}  // namespace veltra::document_manager
