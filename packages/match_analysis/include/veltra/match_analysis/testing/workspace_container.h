#pragma once
// The open project's state container over the test window, with a media layer whose answers a test can hold back,
// and the waits the container's tests use.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/testing/container_window.h"
#include "veltra/platform/async/idle_pause.h"

namespace veltra::match_analysis::testing {

using namespace std::chrono_literals;
namespace async = platform::async;

// The media layer with a hand on it: held coordinates wait until released, reporting progress meanwhile.
struct GatedMedia {
  std::function<Future<std::optional<AssetLocation>>(Tsid)> real;
  std::set<Tsid> held;
  std::map<Tsid, std::pair<async::Completer<std::optional<AssetLocation>>, std::function<void(double)>>> waiting;

  Future<std::optional<AssetLocation>> locate(Tsid coordinate, std::function<void(double)> progress);
  void report(Tsid coordinate, double fraction);
  void release(Tsid coordinate, std::optional<AssetLocation> location);
};

class WorkspaceContainer : public ContainerWindow {
 protected:
  WorkspaceContainer();
  ~WorkspaceContainer() override;

  void open(const MAProjectDto& project);

  template <class E>
  void send(E&& event) {
    async::Loop::Scope scope(host.loop);
    bloc->send(std::forward<E>(event));
  }

  const MAProjectManagementState& state() const { return bloc->state(); }
  const ProjectManagementBlocModel& model() const { return bloc->state().model; }
  std::vector<std::string> cutNames() const;
  std::vector<VideoCutDto> storedCuts(Tsid projectId);
  AddVideoCut cutAt(Duration start, Duration end);
  UpdateSyncEvent notice(const std::string& table, persistence::TableUpdateAction action);

  Tsid tagOf(const std::string& name);
  // A project whose list holds a leaf with pre- and post-times (Goal), a recording leaf (Press) and a parent of
  // two (Attack: Cross with times, Shot without), with one file "Match", opened with its first file on the stage.
  void openWithTagList(std::optional<Tsid> asset = std::nullopt);
  MAProjectDto project;
  VideoFileDto file;
  GatedMedia media;
  std::shared_ptr<MAProjectManagementBloc> bloc;
  async::StreamSubscription subscription;
  std::vector<MAProjectManagementState> states;
};

}  // namespace veltra::match_analysis::testing
