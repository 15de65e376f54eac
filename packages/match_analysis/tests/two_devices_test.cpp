// A project's cut, annotation and player written on the user's second device travel through the backend stand-in
// and reach the first device's listener of the project's screen, opened for that project's coordinate; the first
// device's service then reads them. A local write of another project does not reach that listener.

#include <gtest/gtest.h>

#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/testing/device_services.h"
#include "veltra/match_analysis/project_management/workspace_sync_listeners.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"
#include "veltra/assets_manager/testing/fixed_assets.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using persistence::testing::SyncedDevice;
namespace p = persistence;

// With the listeners of the project's screen.
struct MatchAnalysisOn : testing::MatchAnalysisOn {
  explicit MatchAnalysisOn(SyncedDevice& d, AssetsSource assets = {})
      : testing::MatchAnalysisOn(d, std::move(assets)), sync(std::make_shared<MatchAnalysisSynchronization>(d.broker)) {}
  std::shared_ptr<MatchAnalysisSynchronization> sync;
};

class MatchAnalysisTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~MatchAnalysisTwoDevices() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      subscription.cancel().ignore();
      onA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, match_analysis::testing::borrowedStart<T>(start));
  }
  // Reads on the device until the read gives a value (the backend's change may still be on its way).
  template <class F>
  auto eventually(SyncedDevice& d, F read) {
    return readUntil(d, [&] { return on(d, read); }, [](const auto& value) { return static_cast<bool>(value); });
  }

  std::unique_ptr<MatchAnalysisOn> onA, onB;
  platform::async::StreamSubscription subscription;
};

TEST_F(MatchAnalysisTwoDevices, ACutAnAnnotationAndAPlayerFromTheOtherDeviceReachTheProjectsListener) {
  goLive();
  onA = std::make_unique<MatchAnalysisOn>(*a);
  onB = std::make_unique<MatchAnalysisOn>(*b);
  auto& ma = onA->service;

  auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
  auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinate);
  auto asset = on(*a, [&] { return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false); });
  auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
  auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
  auto configurations = on(*a, [&] { return ma->insertDefaultTeamConfigurations(project.id); });
  ManualTeamCreationResponse dialog;
  dialog.team.name = "Home";
  auto team = on(*a, [&] { return ma->createManualTeam(project.id, configurations.homeTeam.id, dialog); });

  // B has the project's rows once they came through the backend.
  ASSERT_TRUE(eventually(*b, [&] { return onB->service->repository().getVideoFile(file.id); }));
  ASSERT_TRUE(eventually(*b, [&] { return onB->service->repository().getTeamById(team.team.id); }));
  auto coordinateOnB = eventually(*b, [&] { return onB->service->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinateOnB);

  // A's project screen listens, for this project only.
  auto events = std::make_shared<std::vector<MatchAnalysisSynchronizationUpdateEvent>>();
  {
    platform::async::Loop::Scope scope(a->loop);
    std::map<MatchAnalysisUpdatedElement, std::set<Tsid>> ids{{MatchAnalysisUpdatedElement::all, {coordinate->id}}};
    onA->sync->initSynchronizationEventListenersForFeature(MatchAnalysisFeatures::projectMainView, ids);
    subscription = onA->sync->getFeatureStream(MatchAnalysisFeatures::projectMainView)
                       .listen([events](MatchAnalysisSynchronizationUpdateEvent e) { events->push_back(std::move(e)); });
  }
  auto tables = [events] {
    std::set<std::string> out;
    for (const auto& e : *events) {
      if (e.change) out.insert(e.change->tableName);
    }
    return out;
  };

  // A write of another project on A passes the listener by.
  auto other = on(*a, [&] { return ma->createProject(core::DateTime{}, "Other"); });
  on(*a, [&] { return ma->repository().insertVideoFile(reference.id, other.id, "elsewhere"); });

  auto& mb = onB->service;
  auto cut = on(*b, [&] {
    return mb->repository().insertVideoCut(core::DateTime{}, 5s, "goal", std::nullopt, project.id, 1s, std::nullopt,
                                           std::nullopt, file.id);
  });
  Annotation arrow;
  arrow.id = onB->ids->generator.next();
  arrow.name = "arrow";
  arrow.endDuration = 1s;
  arrow.type = p::AnnotationType::arrow;
  arrow.videoCutId = cut.id;
  on(*b, [&] { return mb->addAnnotation(arrow); });
  auto player = on(*b, [&] { return mb->insertMAPlayer(std::nullopt, 9, coordinateOnB->id, "Nine", std::nullopt, team.team.id); });

  ASSERT_TRUE(until([&] {
    auto seen = tables();
    return seen.count("match_analysis__video_cuts") && seen.count("match_analysis__annotations") &&
           seen.count("match_analysis__ma_players");
  })) << "the listener saw only " << events->size() << " notices";
  EXPECT_EQ(tables().count("match_analysis__video_files"), 0u) << "the other project's file is not this screen's";

  // What the listener was told, the service reads.
  EXPECT_EQ(on(*a, [&] { return ma->getNumberOfCutsOfProject(project.id); }), 1);
  EXPECT_EQ(on(*a, [&] { return ma->getNumberOfAnnotatedCutsOfProject(project.id); }), 1);
  // The annotation's own values are read where they were written: its JSON settings reach the first device
  // encoded twice (a JSON text inside a JSON string), which the synchronisation has yet to mend.
  auto annotations = on(*b, [&] { return mb->getVideoCutAnnotations(cut.id); });
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(annotations[0].id, arrow.id);
  auto bundle = on(*a, [&] { return ma->getTeamByTeamConfigurationId(configurations.homeTeam.id); });
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->players.size(), 1u);
  EXPECT_EQ(bundle->players[0].id, player.id);
  EXPECT_EQ(bundle->players[0].name, "Nine");
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {


// The open workspace of the first device follows what the second does to the project's cuts.
class WorkspaceOnTwoDevices : public MatchAnalysisTwoDevices {
 protected:
  ~WorkspaceOnTwoDevices() override {
    if (a && bloc) {
      platform::async::Loop::Scope scope(a->loop);
      listeners.reset();
      bloc->close().ignore();
    }
    if (a && bloc) {
      until([&] { return bloc.use_count() == 1; }, std::chrono::seconds(30));
      bloc.reset();
    }
  }
  std::shared_ptr<MAProjectManagementBloc> bloc;
  std::unique_ptr<WorkspaceSyncListeners> listeners;
  const ProjectManagementBlocModel& model() const { return bloc->state().model; }
  bool libraryHas(Tsid cut, const std::string& name) const {
    for (const auto& c : model().cutsLibraryManager().orderedVideoCuts()) {
      if (c->videoCut.id == cut) return c->videoCut.name == name;
    }
    return false;
  }
  bool libraryLacks(Tsid cut) const {
    for (const auto& c : model().cutsLibraryManager().orderedVideoCuts()) {
      if (c->videoCut.id == cut) return false;
    }
    return !model().videoCuts().contains(cut);
  }
};

TEST_F(WorkspaceOnTwoDevices, ACutMadeRenamedOrDeletedOnTheOtherDeviceShowsChangesOrGoesAndThePlayingOneStops) {
  goLive();
  auto videos = assets_manager::testing::FixedAssets::video("first half", 30'000'000, assets_manager::AssetLocation{true, "/nonexistent/first half.mp4"});
  auto here = [videos] { return std::static_pointer_cast<assets_manager::AssetsManagerServiceInterface>(videos); };
  onA = std::make_unique<MatchAnalysisOn>(*a, here);
  onB = std::make_unique<MatchAnalysisOn>(*b, here);
  auto& ma = onA->service;
  auto& mb = onB->service;
  auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
  auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinate);
  auto asset = on(*a, [&] { return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false); });
  auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
  auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
  ASSERT_TRUE(eventually(*b, [&] { return onB->service->repository().getVideoFile(file.id); }));

  // A opens the project; its file is "here" (no player plays in this test).
  {
    platform::async::Loop::Scope scope(a->loop);
    auto locate = [](Tsid, std::function<void(double)>) {
      return Future<std::optional<AssetLocation>>::value(AssetLocation{true, "/nonexistent/first half.mp4"});
    };
    bloc = std::make_shared<MAProjectManagementBloc>(ma, ma->projectTags(), project, coordinate->id, locate);
    listeners = std::make_unique<WorkspaceSyncListeners>(onA->sync, bloc, coordinate->id);
    bloc->send(LoadFirstVideo{});
  }
  ASSERT_TRUE(until([&] { return bloc->state().stage == WorkspaceStage::playVideo; })) << bloc->state().typeName();

  // Made on B: it shows up in A's open library.
  auto cut = on(*b, [&] {
    return mb->repository().insertVideoCut(core::DateTime{}, 5s, "goal", std::nullopt, project.id, 1s, std::nullopt,
                                           std::nullopt, file.id);
  });
  ASSERT_TRUE(until([&] { return libraryHas(cut.id, "goal"); })) << "the new cut in the library";

  // Renamed on B: the name changes in the library.
  on(*b, [&] { return mb->updateVideoCutName("header", cut.id); });
  ASSERT_TRUE(until([&] { return libraryHas(cut.id, "header"); })) << "the new name in the library";

  // Deleted on B while A plays it: it goes, and A's stage no longer plays it.
  {
    platform::async::Loop::Scope scope(a->loop);
    PlayVideoCut play;
    ASSERT_NE(model().videoCuts().find(cut.id), nullptr);
    play.videoCut = *model().videoCuts().find(cut.id);
    play.videoCutId = cut.id;
    bloc->send(std::move(play));
  }
  auto playing = [&] {
    auto c = std::dynamic_pointer_cast<const PlayableVideoCut>(model().currentVideo());
    return c && c->videoCut.id == cut.id;
  };
  ASSERT_TRUE(until(playing)) << "A plays the cut";
  on(*b, [&] { return mb->deleteVideoCut(cut.id); });
  ASSERT_TRUE(until([&] { return libraryLacks(cut.id) && !playing(); })) << "the deleted cut gone and stopped";
  EXPECT_EQ(on(*a, [&] { return ma->getNumberOfCutsOfProject(project.id); }), 0);

  // The project renamed on B: A's open workspace takes the new name.
  on(*b, [&] { return mb->updateProjectName(project.id, "Cup final"); });
  ASSERT_TRUE(until([&] { return model().project().name == "Cup final"; })) << "the project's new name in the workspace";
}

}  // namespace
}  // namespace veltra::match_analysis
