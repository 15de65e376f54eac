// The presentation container on a real encrypted file: the record made on first use, sparse orders for added cuts,
// reorders that write only what moves, removals, the stored position and both kinds of saves.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "presentation/bloc/presentation_bloc.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::presentation {
namespace {

using namespace std::chrono_literals;
using platform::async::Loop;
namespace p = persistence;

class PresentationContainer : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  PresentationContainer() {
    project = newProject("Derby");
    file = newVideo(project.id, importedAsset());
    for (int i = 0; i < 5; ++i) {
      cuts.push_back(PlayableVideoCut::make(newCut(project.id, file.id, std::chrono::seconds(i), std::chrono::seconds(i + 1),
                                                   {}, {}, "cut " + std::to_string(i))));
    }
  }
  ~PresentationContainer() override {
    if (bloc) {
      Loop::Scope scope(host.loop);
      auto closing = bloc->close();
      pumpUntil([&] { return closing.isCompleted(); });
      subscription.cancel().ignore();
    }
  }

  void open(PresentationBloc::LocateAsset locate = {}, std::shared_ptr<MatchAnalysisServicePrivate> service = nullptr) {
    Loop::Scope scope(host.loop);
    bloc = PresentationBloc::create(service ? service : ma, std::nullopt, std::move(locate));
    subscription = bloc->stream().listen([this](PresentationState s) { states.push_back(std::move(s)); });
  }
  template <class E>
  void send(E&& event) {
    Loop::Scope scope(host.loop);
    bloc->send(std::forward<E>(event));
  }
  // Drives the window's loop (the database answers from its worker) until `done` holds.
  void pumpUntil(match_analysis::testing::FunctionRef<bool()> done, bool advanceClock = false) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      bool ran = false;
      for (auto* w : all()) ran |= w->loop.runOnce();
      if (ran) continue;
      if (advanceClock) host.loop.advance(100ms);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the container never got there";
      std::this_thread::yield();
    }
    for (auto* w : all()) w->loop.runUntilIdle();
  }
  // Sends the event and waits for the state it leads to.
  template <class E>
  const PresentationState& after(E event) {
    auto seen = states.size();
    send(std::move(event));
    pumpUntil([&] { return states.size() > seen && states.back().stage != PresentationStage::loading; });
    return bloc->state();
  }
  const PresentationState& load(std::optional<std::vector<PlayableVideoCutPtr>> sent = std::nullopt) {
    LoadPresentation e;
    e.projectId = project.id;
    e.videoCuts = std::move(sent);
    return after(e);
  }
  std::vector<std::pair<Tsid, std::int64_t>> storedOrders() {
    std::vector<std::pair<Tsid, std::int64_t>> out;
    for (const auto& e : run([&] { return ma->getPresentationVideoCutsByProjectId(project.id); })) {
      out.emplace_back(e.videoCutId, e.timelineOrder);
    }
    return out;
  }
  std::vector<Tsid> modelCutIds() {
    std::vector<Tsid> out;
    for (const auto& c : bloc->state().model->presentatitonVideoCuts()) out.push_back(c->videoCutId());
    return out;
  }
  std::vector<std::int64_t> modelOrders() {
    std::vector<std::int64_t> out;
    for (const auto& c : bloc->state().model->presentatitonVideoCuts()) out.push_back(c->timelineOrder());
    return out;
  }
  Tsid cutId(int i) const { return cuts[static_cast<std::size_t>(i)]->videoCut.id; }
  ReorderPresentationVideoCuts move(int from, int to) {
    ReorderPresentationVideoCuts e;
    e.oldIndex = from;
    e.newIndex = to;
    return e;
  }
  // A reorder that writes nothing finishes within the loop's own turn.
  void sendAndSettle(ReorderPresentationVideoCuts e) {
    send(e);
    host.loop.runUntilIdle();
    run([&] { return ma->getPresentationByProjectId(project.id); });
  }

  MAProjectDto project;
  VideoFileDto file;
  std::vector<PlayableVideoCutPtr> cuts;
  std::shared_ptr<PresentationBloc> bloc;
  platform::async::StreamSubscription subscription;
  std::vector<PresentationState> states;
};

TEST_F(PresentationContainer, AFirstLoadCreatesTheRecordAndOrdersTheSentCutsAndLaterLoadsReadThem) {
  open();
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); }));
  const auto& loaded = load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});
  ASSERT_EQ(loaded.stage, PresentationStage::loaded);
  ASSERT_TRUE(loaded.model->presentation());
  EXPECT_EQ(loaded.model->presentation()->maProjectId, project.id);
  EXPECT_EQ(storedOrders(), (std::vector<std::pair<Tsid, std::int64_t>>{{cutId(0), 0}, {cutId(1), 1024}, {cutId(2), 2048}}));
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(0), cutId(1), cutId(2)}));
  // The imported file is on this device, so each cut can play.
  for (const auto& c : loaded.model->presentatitonVideoCuts()) {
    ASSERT_TRUE(c->assetLocation());
    EXPECT_TRUE(c->assetLocation()->availableLocally);
    EXPECT_EQ(c->duration(), 1s);
  }
  auto record = loaded.model->presentation()->id;

  // Opening again reads the same record and entries; sent cuts go below the existing ones.
  const auto& again = load(std::vector<PlayableVideoCutPtr>{cuts[3], cuts[4]});
  EXPECT_EQ(again.model->presentation()->id, record);
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{0, 1024, 2048, 3072, 4096}));
  EXPECT_EQ(storedOrders().size(), 5u);
  const auto& plain = load();
  EXPECT_EQ(plain.stage, PresentationStage::loaded);
  EXPECT_EQ(modelCutIds().size(), 5u);

  // Another project without cuts: a record, no cuts.
  project = newProject("Friendly");
  const auto& empty = load();
  EXPECT_EQ(empty.stage, PresentationStage::noVideoCutsSelected);
  EXPECT_TRUE(empty.model->presentation());
  EXPECT_TRUE(empty.model->presentatitonVideoCuts().empty());
}

TEST_F(PresentationContainer, ReordersWriteOnlyWhatMovesAndRenumberOnlyWhenNoGapIsLeft) {
  open();
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});
  // The last of three to the front: only it is written, 1024 above the first.
  auto before = count("persistence__change_logs");
  after(move(2, 0));
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(2), cutId(0), cutId(1)}));
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{-1024, 0, 1024}));
  EXPECT_EQ(count("persistence__change_logs"), before + 1);
  EXPECT_EQ(storedOrders(), (std::vector<std::pair<Tsid, std::int64_t>>{{cutId(2), -1024}, {cutId(0), 0}, {cutId(1), 1024}}));

  // Between neighbours: half the gap. Beyond the end: last.
  after(move(0, 1));
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{0, 512, 1024}));
  after(move(0, 99));
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(2), cutId(1), cutId(0)}));
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{512, 1024, 2048}));

  // Back on its own place, or indexes outside the list: nothing written, nothing emitted.
  for (auto [from, to] : std::vector<std::pair<int, int>>{{1, 1}, {-1, 0}, {3, 0}}) {
    auto seen = states.size();
    auto logs = count("persistence__change_logs");
    sendAndSettle(move(from, to));
    EXPECT_EQ(states.size(), seen) << from << " -> " << to;
    EXPECT_EQ(count("persistence__change_logs"), logs) << from << " -> " << to;
  }

  // A gap of 1 leaves no room: the whole list is renumbered 1024 apart.
  auto entries = run([&] { return ma->getPresentationVideoCutsByProjectId(project.id); });
  run([&] { return ma->updatePresentationVideoCutOrders({{entries[0].id, 10}, {entries[1].id, 11}, {entries[2].id, 12}}); });
  load();
  after(move(2, 1));
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{0, 1024, 2048}));
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(2), cutId(0), cutId(1)}));
  auto stored = storedOrders();
  EXPECT_EQ(stored, (std::vector<std::pair<Tsid, std::int64_t>>{{cutId(2), 0}, {cutId(0), 1024}, {cutId(1), 2048}}));
}

TEST_F(PresentationContainer, RemovalsLeaveTheOtherOrdersAndTakeEveryEntryOfARemovedCut) {
  open();
  // A cut sent twice, or sent again later, keeps its one entry.
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2], cuts[1]});
  ASSERT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(0), cutId(1), cutId(2)}));
  EXPECT_EQ(load(std::vector<PlayableVideoCutPtr>{cuts[1]}).stage, PresentationStage::loaded);
  EXPECT_EQ(modelCutIds().size(), 3u);
  RemoveVideoCutToPresentation byCut;
  byCut.videoCutId = cutId(1);
  after(byCut);
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(0), cutId(2)}));
  EXPECT_EQ(storedOrders(), (std::vector<std::pair<Tsid, std::int64_t>>{{cutId(0), 0}, {cutId(2), 2048}}));

  // Unknown ids change nothing.
  for (int i = 0; i < 2; ++i) {
    RemoveVideoCutToPresentation unknown;
    if (i == 0) unknown.presentationVideoCutId = Tsid(424242);
    else unknown.videoCutId = Tsid(424242);
    auto seen = states.size();
    send(unknown);
    host.loop.runUntilIdle();
    EXPECT_EQ(states.size(), seen);
  }
  EXPECT_EQ(storedOrders().size(), 2u);

  for (const auto& c : std::vector<PlayableAnnotatedPtr>(bloc->state().model->presentatitonVideoCuts())) {
    RemoveVideoCutToPresentation byEntry;
    byEntry.presentationVideoCutId = c->id();
    after(byEntry);
  }
  EXPECT_EQ(bloc->state().stage, PresentationStage::noVideoCutsSelected);
  EXPECT_TRUE(storedOrders().empty());
  // The cuts themselves stay.
  EXPECT_TRUE(run([&] { return ma->getVideoCut(cutId(1)); }));
}

TEST_F(PresentationContainer, ThePositionIsStoredOnlyForAPresentationWithCuts) {
  open();
  load();
  auto seen = states.size();
  UpdatePresentationPosition none;
  none.position = 4s;
  send(none);
  host.loop.runUntilIdle();
  EXPECT_EQ(states.size(), seen);
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); })->position);

  load(std::vector<PlayableVideoCutPtr>{cuts[0]});
  UpdatePresentationPosition at;
  at.position = 750ms;
  const auto& stored = after(at);
  EXPECT_EQ(stored.model->presentation()->position, std::optional<Duration>(750ms));
  EXPECT_EQ(run([&] { return ma->getPresentationByProjectId(project.id); })->position, std::optional<Duration>(750ms));
  // A later open starts from it.
  EXPECT_EQ(load().model->presentation()->position, std::optional<Duration>(750ms));
}

// A member who may only view the project plays its presentation, but stores neither the record nor where he left it.
TEST_F(PresentationContainer, AMemberWhoMayOnlyViewPlaysItWithoutStoringTheRecordOrThePosition) {
  auto deps = ma->dependencies();
  deps.currentUserId = [] { return Tsid(777); };
  // The service asks whether the member may view only once it found he may not edit, just before refusing.
  auto viewAsked = std::make_shared<int>(0);
  deps.mayView = [viewAsked](Tsid) {
    ++*viewAsked;
    return Future<bool>::value(true);
  };
  deps.mayEdit = [](Tsid) { return Future<bool>::value(false); };
  auto viewer = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  open({}, viewer);
  const auto& none = load();
  EXPECT_EQ(none.stage, PresentationStage::noVideoCutsSelected);
  EXPECT_FALSE(none.model->presentation());
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); }));

  auto made = run([&] { return ma->addPresentation(project.id); });
  run([&] { return ma->addVideoCutsToPresentation(made.id, {{cutId(0), 0}}); });
  const auto& loaded = load();
  ASSERT_EQ(loaded.stage, PresentationStage::loaded);
  EXPECT_EQ(modelCutIds(), std::vector<Tsid>{cutId(0)});
  auto seen = states.size();
  const int asked = *viewAsked;
  UpdatePresentationPosition left;
  left.position = 750ms;
  send(left);
  // Until the write is refused; what follows on the loops is drained before the checks.
  pumpUntil([&] { return *viewAsked > asked; });
  EXPECT_EQ(states.size(), seen);
  EXPECT_EQ(bloc->state().stage, PresentationStage::loaded);
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); })->position);
}

TEST_F(PresentationContainer, AFileStillDownloadingAfterThreeSecondsOpensWithoutALocation) {
  // The asset library never answers for the file: it is still being fetched.
  std::vector<platform::async::Completer<std::optional<AssetLocation>>> pendingLocations;
  open([&](Tsid) {
    pendingLocations.emplace_back();
    return pendingLocations.back().future();
  });
  LoadPresentation e;
  e.projectId = project.id;
  e.videoCuts = std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1]};
  send(e);
  pumpUntil([&] { return bloc->state().stage == PresentationStage::loaded; }, true);
  ASSERT_EQ(bloc->state().model->presentatitonVideoCuts().size(), 2u);
  for (const auto& c : bloc->state().model->presentatitonVideoCuts()) EXPECT_FALSE(c->assetLocation());
  EXPECT_EQ(pendingLocations.size(), 2u);  // both asked at once
}

TEST_F(PresentationContainer, AnAddNeedsALoadedRecordAndAppendsBelowTheBottom) {
  {
    Loop::Scope scope(host.loop);
    bloc = PresentationBloc::create(ma, project.id);
    subscription = bloc->stream().listen([this](PresentationState s) { states.push_back(std::move(s)); });
  }
  host.loop.runUntilIdle();
  ASSERT_EQ(bloc->state().stage, PresentationStage::noVideoCutsSelected);
  EXPECT_FALSE(bloc->state().model->presentation());
  AddVideoCutsToPresentation add;
  add.videoCuts = {cuts[0]};
  send(add);
  host.loop.runUntilIdle();
  EXPECT_EQ(bloc->state().stage, PresentationStage::noVideoCutsSelected);
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); }));

  load(std::vector<PlayableVideoCutPtr>{cuts[0]});
  auto entries = run([&] { return ma->getPresentationVideoCutsByProjectId(project.id); });
  run([&] { return ma->updatePresentationVideoCutOrders({{entries[0].id, 5000}}); });
  load();
  add.videoCuts = {cuts[1], cuts[2]};
  after(add);
  EXPECT_EQ(modelOrders(), (std::vector<std::int64_t>{5000, 6024, 7048}));
}

TEST_F(PresentationContainer, SavesAskBeforeReplacingTheirKindAndABlankNameIsRefused) {
  open();
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});
  auto active = [&](p::PresentationSaveType type) {
    return run([&] { return ma->getPresentationSavesByProjectId(project.id, type); }).size();
  };
  auto outcome = [&](auto event) {
    auto seen = states.size();
    send(event);
    pumpUntil([&] {
      return states.size() > seen && states.back().stage != PresentationStage::savingPresentation;
    });
    return bloc->state();
  };

  for (const std::string blank : {"", "   ", "\t"}) {
    SaveAggregated e;
    e.name = blank;
    EXPECT_EQ(outcome(e).stage, PresentationStage::presentationSavedError) << "'" << blank << "'";
  }
  EXPECT_EQ(active(p::PresentationSaveType::aggregated), 0u);

  SaveAggregated aggregated;
  aggregated.name = "Derby review";
  EXPECT_EQ(outcome(aggregated).stage, PresentationStage::presentationSavedSuccessfully);
  EXPECT_EQ(active(p::PresentationSaveType::aggregated), 1u);
  auto first = run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::aggregated); })[0];
  EXPECT_EQ(first.name, "Derby review");
  EXPECT_EQ(run([&] { return ma->getPresentationSaveVideoCuts(first.id); }).size(), 3u);

  // Again: the user is asked; nothing is written until the yes.
  aggregated.name = "Derby review 2";
  auto asked = outcome(aggregated);
  ASSERT_EQ(asked.stage, PresentationStage::confirmSaveOverwrite);
  ASSERT_TRUE(asked.saveData);
  EXPECT_EQ(asked.saveData->name, "Derby review 2");
  EXPECT_EQ(asked.model, bloc->state().model);
  EXPECT_EQ(run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::aggregated); })[0].id,
            first.id);
  SaveOverwriteConfirmation yes;
  yes.saveData = *asked.saveData;
  auto done = outcome(yes);
  EXPECT_EQ(done.stage, PresentationStage::presentationSavedSuccessfully);
  auto now = run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::aggregated); });
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].name, "Derby review 2");
  EXPECT_NE(now[0].id, first.id);

  // Separate saves: one per cut, and the same question the second time.
  SaveIndividual separate;
  separate.containsDescription = false;
  EXPECT_EQ(outcome(separate).stage, PresentationStage::presentationSavedSuccessfully);
  EXPECT_EQ(active(p::PresentationSaveType::individual), 3u);
  EXPECT_EQ(outcome(separate).stage, PresentationStage::confirmSaveOverwrite);
  // Two outcomes in a row are still two states.
  auto again = outcome(separate);
  EXPECT_EQ(again.stage, PresentationStage::confirmSaveOverwrite);
  EXPECT_EQ(active(p::PresentationSaveType::individual), 3u);
  EXPECT_EQ(active(p::PresentationSaveType::aggregated), 1u);
}

TEST_F(PresentationContainer, ASaveThatCannotReadACutsVideoFailsAndLeavesTheSavesAsTheyWere) {
  open();
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});
  auto outcome = [&](auto event) {
    auto seen = states.size();
    send(event);
    pumpUntil([&] {
      return states.size() > seen && states.back().stage != PresentationStage::savingPresentation &&
             states.back().stage != PresentationStage::confirmSaveOverwrite;
    });
    return bloc->state();
  };
  auto live = [&](p::PresentationSaveType type) {
    return run([&] { return ma->getPresentationSavesByProjectId(project.id, type); });
  };
  SaveAggregated aggregated;
  aggregated.name = "Derby";
  ASSERT_EQ(outcome(aggregated).stage, PresentationStage::presentationSavedSuccessfully);
  ASSERT_EQ(outcome(SaveIndividual{}).stage, PresentationStage::presentationSavedSuccessfully);
  auto kept = live(p::PresentationSaveType::aggregated);
  auto keptIndividual = live(p::PresentationSaveType::individual);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(keptIndividual.size(), 3u);

  // An entry whose video the asset library does not know: no save says "saved" without it.
  auto phantom = run([&] { return references->createArtifactCoordinate(Tsid(999), "assets_manager", "asset", "/", false); });
  auto reference = run([&] { return ma->createArtifactReference(projectCoordinate(project.id), phantom.id); });
  auto lost = run([&] { return ma->repository().insertVideoFile(reference.id, project.id, "lost"); });
  auto cut = run([&] {
    return ma->repository().insertVideoCut(core::DateTime{}, 2s, "lost cut", std::nullopt, project.id, 0s, std::nullopt,
                                           std::nullopt, lost.id);
  });
  run([&] { return ma->addVideoCutsToPresentation(bloc->state().model->presentation()->id, {{cut.id, 9000}}); });
  for (auto type : {p::PresentationSaveType::aggregated, p::PresentationSaveType::individual}) {
    SaveOverwriteConfirmation again;
    again.saveData = SaveData{type, true, "Derby 2", std::nullopt};
    EXPECT_EQ(outcome(again).stage, PresentationStage::presentationSavedError) << (type == p::PresentationSaveType::aggregated ? "aggregated" : "individual");
  }
  EXPECT_EQ(live(p::PresentationSaveType::aggregated), kept);
  EXPECT_EQ(live(p::PresentationSaveType::individual), keptIndividual);
}

TEST_F(PresentationContainer, ChangeNoticesRefreshOnlyWhatReallyChanged) {
  namespace sync = persistence;
  auto notice = [](sync::SchemaEntity entity, sync::TableUpdateAction action) {
    PresentationSyncEvent e;
    e.tableUpdate = sync::TableUpdateEventData{"t", "match_analysis", entity, action, {}, std::nullopt};
    return e;
  };
  // A notice that changes nothing emits nothing: the record's notice sent after it (handled in turn) is the next
  // state, once the record changed.
  auto position = std::chrono::milliseconds(0);
  auto nothingBefore = [&](PresentationSyncEvent e, const std::string& what) {
    auto seen = states.size();
    send(e);
    position += 100ms;
    run([&] { return ma->updatePresentationPosition(position, bloc->state().model->presentation()->id); });
    send(notice(sync::SchemaEntity::presentations, sync::TableUpdateAction::update));
    pumpUntil([&] { return states.size() > seen; });
    EXPECT_EQ(states.size(), seen + 1) << what;
    EXPECT_EQ(states.back().model->presentation()->position, position) << what;
  };
  open();
  send(notice(sync::SchemaEntity::presentationVideoCuts, sync::TableUpdateAction::insert));
  host.loop.runUntilIdle();
  EXPECT_EQ(bloc->state().stage, PresentationStage::initial) << "nothing loaded yet: dropped";
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});

  nothingBefore(notice(sync::SchemaEntity::presentationVideoCuts, sync::TableUpdateAction::insert), "entries held");
  nothingBefore(notice(sync::SchemaEntity::presentationVideoCuts, sync::TableUpdateAction::update), "orders as held");
  nothingBefore(notice(sync::SchemaEntity::presentationVideoCuts, sync::TableUpdateAction::delete_), "none gone");
  nothingBefore(notice(sync::SchemaEntity::maAnnotations, sync::TableUpdateAction::insert), "annotations as held");
  nothingBefore(notice(sync::SchemaEntity::maVideoCuts, sync::TableUpdateAction::insert), "cuts come by the workspace");
  run([&] { return ma->updateVideoCutFavorite(true, cutId(1)); });
  nothingBefore(notice(sync::SchemaEntity::maVideoCuts, sync::TableUpdateAction::update), "a favourite flag");
  nothingBefore(notice(sync::SchemaEntity::maProjects, sync::TableUpdateAction::update), "another table");
  nothingBefore(notice(sync::SchemaEntity::maVideoFiles, sync::TableUpdateAction::update), "the file as held");

  // A new name, a renamed file, an annotation and an order written elsewhere each refresh the list.
  auto refreshed = [&](PresentationSyncEvent e) {
    auto seen = states.size();
    send(e);
    pumpUntil([&] { return states.size() > seen; });
    return bloc->state().model->presentatitonVideoCuts();
  };
  run([&] { return ma->updateVideoCutName("header", cutId(1)); });
  EXPECT_EQ(refreshed(notice(sync::SchemaEntity::maVideoCuts, sync::TableUpdateAction::update))[1]->name(), "header");
  // The file renamed: only its own row changes, and every cut of it shows the new name.
  run([&] { return ma->updateVideoFileName("Second half", file.id); });
  for (const auto& c : refreshed(notice(sync::SchemaEntity::maVideoFiles, sync::TableUpdateAction::update))) {
    EXPECT_EQ(c->videoName(), "Second half") << c->name();
  }
  annotation(cutId(2), 0);
  EXPECT_EQ(refreshed(notice(sync::SchemaEntity::maAnnotations, sync::TableUpdateAction::insert))[2]->annotations().size(),
            1u);
  auto last = bloc->state().model->presentatitonVideoCuts()[2]->id();
  run([&] { return ma->updatePresentationVideoCutOrders({{last, -1024}}); });
  EXPECT_EQ(refreshed(notice(sync::SchemaEntity::presentationVideoCuts, sync::TableUpdateAction::update))[0]->id(), last);
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(2), cutId(0), cutId(1)}));
  EXPECT_EQ(bloc->state().model->presentatitonVideoCuts()[0]->annotations().size(), 1u) << "the annotation kept";

  // The whole database replaced: read again from what is stored.
  run([&] { return ma->deletePresentationVideoCutById(last); });
  send(PresentationSyncEvent{});
  pumpUntil([&] { return modelCutIds().size() == 2; });
  EXPECT_EQ(modelCutIds(), (std::vector<Tsid>{cutId(0), cutId(1)}));
  EXPECT_EQ(bloc->state().stage, PresentationStage::loaded);
}

// A window closed while changes wait their turn behind one in flight: the changes queued on the container's list
// go with it; none runs on a container already gone.
TEST_F(PresentationContainer, ChangesQueuedBehindOneInFlightGoWithAClosedContainer) {
  open();
  load(std::vector<PlayableVideoCutPtr>{cuts[0], cuts[1], cuts[2]});
  std::weak_ptr<PresentationBloc> gone = bloc;
  {
    Loop::Scope scope(host.loop);
    bloc->send(move(0, 2));
    bloc->send(PresentationSyncEvent{});
    bloc->send(move(2, 0));
    bloc->close().ignore();
    subscription.cancel().ignore();
    bloc.reset();
  }
  pumpUntil([&] { return gone.expired(); });
  for (auto* w : all()) w->loop.runUntilIdle();
  EXPECT_TRUE(gone.expired());
  // The write in flight finished or was dropped whole: the stored orders are still three distinct ones.
  auto orders = storedOrders();
  ASSERT_EQ(orders.size(), 3u);
  std::set<std::int64_t> distinct;
  for (const auto& o : orders) distinct.insert(o.second);
  EXPECT_EQ(distinct.size(), 3u);
}

TEST_F(PresentationContainer, AContainerMadeToSaveOneCutSavesItWithoutARecord) {
  {
    Loop::Scope scope(host.loop);
    bloc = PresentationBloc::create(ma, project.id);
    subscription = bloc->stream().listen([this](PresentationState s) { states.push_back(std::move(s)); });
  }
  host.loop.runUntilIdle();
  SaveIndividual one;
  one.videoCutId = cutId(3);
  auto seen = states.size();
  send(one);
  pumpUntil([&] { return states.size() > seen && states.back().stage != PresentationStage::savingPresentation; });
  EXPECT_EQ(bloc->state().stage, PresentationStage::presentationSavedSuccessfully);
  auto saves = run([&] { return ma->getPresentationSavesByProjectId(project.id, p::PresentationSaveType::individual); });
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].name, "cut 3");
  EXPECT_FALSE(run([&] { return ma->getPresentationByProjectId(project.id); }));
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
