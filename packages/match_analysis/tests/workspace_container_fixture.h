#pragma once
// The open project's state container over the test window, with a media layer whose answers a test can hold back,
// and the waits the container's tests use.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/async/idle_pause.h"

namespace veltra::match_analysis::testing {

using namespace std::chrono_literals;
namespace async = platform::async;

// The media layer with a hand on it: held coordinates wait until released, reporting progress meanwhile.
struct GatedMedia {
  std::function<Future<std::optional<AssetLocation>>(Tsid)> real;
  std::set<Tsid> held;
  std::map<Tsid, std::pair<async::Completer<std::optional<AssetLocation>>, std::function<void(double)>>> waiting;

  Future<std::optional<AssetLocation>> locate(Tsid coordinate, std::function<void(double)> progress) {
    if (!held.count(coordinate)) return real(coordinate);
    auto& slot = waiting[coordinate];
    slot.second = std::move(progress);
    return slot.first.future();
  }
  void report(Tsid coordinate, double fraction) { waiting.at(coordinate).second(fraction); }
  void release(Tsid coordinate, std::optional<AssetLocation> location) {
    held.erase(coordinate);
    auto slot = std::move(waiting.at(coordinate));
    waiting.erase(coordinate);
    slot.first.complete(std::move(location));
  }
};

class WorkspaceContainer : public MatchAnalysisTestWindow {
 protected:
  ~WorkspaceContainer() override {
    if (bloc) {
      {
        async::Loop::Scope scope(host.loop);
        bloc->close().ignore();
        subscription.cancel().ignore();
      }
      // Handlers still waiting for the database (each holds the container) finish while the window they read is
      // still there.
      {
        async::Loop::Scope scope(host.loop);
        auto deadline = std::chrono::steady_clock::now() + 30s;
        async::testing::IdlePause pause;
        while (bloc.use_count() > 1 && std::chrono::steady_clock::now() < deadline) pause.after(host.loop.runOnce());
      }
      // What they started ends too; nothing is asserted any more, so a short quiet is enough.
      settle(20ms);
      bloc.reset();
    }
  }

  void open(const MAProjectDto& project) {
    async::Loop::Scope scope(host.loop);
    auto ma_ = ma;
    media.real = [ma_](Tsid c) { return ma_->getAssetLocation(c, {}); };
    bloc = std::make_shared<MAProjectManagementBloc>(
        ma, ma->projectTags(), project, projectCoordinate(project.id),
        [this](Tsid c, std::function<void(double)> progress) { return media.locate(c, std::move(progress)); });
    subscription = bloc->stream().listen([this](MAProjectManagementState s) { states.push_back(std::move(s)); });
    bloc->send(LoadFirstVideo{});
  }

  template <class E>
  void send(E event) {
    async::Loop::Scope scope(host.loop);
    bloc->send(std::move(event));
  }

  // Runs the window until the condition holds (database answers come from the worker thread).
  void until(const std::function<bool()>& condition, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    async::Loop::Scope scope(host.loop);
    async::testing::IdlePause pause;
    while (!condition()) {
      bool ran = host.loop.runOnce();
      if (!ran) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for: " << what;
      }
      pause.after(ran);
    }
    host.loop.runUntilIdle();
  }
  // Before asserting that nothing changed: runs until the loop has had nothing to do for a while (a late answer
  // could only let such a test pass wrongly, never fail it).
  void settle(std::chrono::milliseconds quiet = 300ms) {
    async::Loop::Scope scope(host.loop);
    auto quietSince = std::chrono::steady_clock::now();
    async::testing::IdlePause pause;
    while (std::chrono::steady_clock::now() - quietSince < quiet) {
      bool ran = host.loop.runOnce();
      if (ran) quietSince = std::chrono::steady_clock::now();
      pause.after(ran);
    }
  }

  const MAProjectManagementState& state() const { return bloc->state(); }
  const ProjectManagementBlocModel& model() const { return bloc->state().model; }
  std::vector<std::string> cutNames() const {
    std::vector<std::string> out;
    for (const auto& c : model().videoCutsList()) out.push_back(c->name());
    return out;
  }
  std::vector<VideoCutDto> storedCuts(Tsid projectId) {
    return run([&] { return ma->getProjectVideoCuts(projectId); });
  }
  AddVideoCut cutAt(Duration start, Duration end) {
    AddVideoCut e;
    e.start = start;
    e.end = end;
    return e;
  }
  UpdateSyncEvent notice(const std::string& table, persistence::TableUpdateAction action) {
    UpdateSyncEvent e;
    e.tableUpdateEventData = persistence::TableUpdateEventData::forTable(table, action, {});
    return e;
  }


  Tsid tagOf(const std::string& name) { return newTag(name).artifactCoordinateId; }
  // A project whose list holds a leaf with pre- and post-times (Goal), a recording leaf (Press) and a parent of
  // two (Attack: Cross with times, Shot without), with one file "Match", opened with its first file on the stage.
  void openWithTagList(std::optional<Tsid> asset = std::nullopt) {
    auto templates = ma->templateTags();
    Tsid list = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); }).id;
    run([&] { return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, list, list, 500ms, 1s, tagOf("Goal")); });
    run([&] { return templates->createVideoCutTagHierarchy(0xFF43A047, std::nullopt, list, list, 0s, 0s, tagOf("Press")); });
    auto attack =
        run([&] { return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list, list, 0s, 0s, tagOf("Attack")); });
    Tsid tree = attack.tagHierarchy.artifactCoordinateId;
    Tsid root = attack.videoCutTags.at(0).id;
    run([&] { return templates->addVideoCutTag(std::nullopt, list, 0, root, 300ms, 200ms, tagOf("Cross"), tree, attack.id); });
    run([&] { return templates->addVideoCutTag(std::nullopt, list, 1, root, 0s, 0s, tagOf("Shot"), tree, attack.id); });
    project = newProject();
    run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, list); });
    file = newVideo(project.id, asset ? *asset : importedAsset(), "Match");
    open(project);
    until([&] { return state().stage == WorkspaceStage::playVideo && model().hierarchy(); }, "the project with its tags");
  }
  MAProjectDto project;
  VideoFileDto file;
  GatedMedia media;
  std::shared_ptr<MAProjectManagementBloc> bloc;
  async::StreamSubscription subscription;
  std::vector<MAProjectManagementState> states;
};

}  // namespace veltra::match_analysis::testing
