#pragma once
// Where the user left the designer graph's nodes and how far it was zoomed, kept per user and tenant in the
// user preferences so the graph opens as it was left.

#include <veltra/core/shared/configs/user_preferences.h>
#include <veltra/platform/bloc/bloc.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace veltra::dynamic_database_manager {

using platform::async::Future;
using platform::tsid::Tsid;

struct Offset {
  double x = 0;
  double y = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

using NodePositions = std::map<Tsid, Offset>;

class GraphNodePositionsRepository {
 public:
  static constexpr const char* kModule = "dynamic_database";
  static constexpr const char* kPositionsKey = "graph_node_positions";
  static constexpr const char* kScaleKey = "graph_scale";

  // `owner` names the current user and tenant at each call.
  GraphNodePositionsRepository(std::shared_ptr<core::UserPreferences> preferences,
                               std::function<core::PreferenceOwner()> owner)
      : preferences_(std::move(preferences)), owner_(std::move(owner)) {}

  Future<void> saveNodePositions(NodePositions positions);
  // Empty when nothing is stored; fails on a value that is not an object of {"x", "y"} reals.
  Future<NodePositions> loadNodePositions();
  Future<void> saveGraphScale(double scale);
  Future<std::optional<double>> loadGraphScale();

 private:
  std::shared_ptr<core::UserPreferences> preferences_;
  std::function<core::PreferenceOwner()> owner_;
};

class GraphNodePositionsService {
 public:
  explicit GraphNodePositionsService(std::shared_ptr<GraphNodePositionsRepository> repository)
      : repository_(std::move(repository)) {}
  Future<void> saveNodePositions(NodePositions positions) { return repository_->saveNodePositions(std::move(positions)); }
  Future<NodePositions> loadNodePositions() { return repository_->loadNodePositions(); }
  Future<void> saveGraphScale(double scale) { return repository_->saveGraphScale(scale); }
  Future<std::optional<double>> loadGraphScale() { return repository_->loadGraphScale(); }

 private:
  std::shared_ptr<GraphNodePositionsRepository> repository_;
};

enum class GraphViewerStateStatus { initial, loading, loaded };

struct GraphViewerState {
  GraphViewerStateStatus status = GraphViewerStateStatus::initial;
  double scale = 1.0;
  NodePositions nodePositions;
  friend bool operator==(const GraphViewerState&, const GraphViewerState&) = default;
};

class GraphViewerStateCubit : public platform::bloc::Cubit<GraphViewerState>,
                              public std::enable_shared_from_this<GraphViewerStateCubit> {
 public:
  explicit GraphViewerStateCubit(std::shared_ptr<GraphNodePositionsService> service)
      : Cubit(GraphViewerState{}), service_(std::move(service)) {}

  // Loading, then loaded with what is stored (scale 1.0 and no positions when nothing is); a stored value that
  // cannot be read is logged and the defaults are shown, so the graph never stays loading.
  Future<void> loadViewerState();
  void updateScale(double scale);
  void updateNodePositions(NodePositions positions);
  // Both values written at the same time; done when both are.
  Future<void> saveCurrentState();

 private:
  std::shared_ptr<GraphNodePositionsService> service_;
};

}  // namespace veltra::dynamic_database_manager
