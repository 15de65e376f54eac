#include "veltra/dynamic_database_manager/designer/graph_positions.h"

#include <veltra/platform/logging/logging.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace veltra::dynamic_database_manager {

using PlainJson = nlohmann::json;

Future<void> GraphNodePositionsRepository::saveNodePositions(NodePositions positions) {
  PlainJson object = PlainJson::object();
  for (const auto& [id, offset] : positions) object[id.toDecimal()] = PlainJson{{"x", offset.x}, {"y", offset.y}};
  return preferences_->setString(kModule, kPositionsKey, object.dump(), owner_());
}

Future<NodePositions> GraphNodePositionsRepository::loadNodePositions() {
  auto preferences = preferences_;
  auto reading = preferences->getString(kModule, kPositionsKey, owner_());
  const auto text = co_await reading;
  NodePositions out;
  if (!text || text->empty()) co_return out;
  const PlainJson object = PlainJson::parse(*text);
  if (!object.is_object()) throw std::invalid_argument("Stored graph node positions are not an object");
  for (const auto& [key, value] : object.items()) {
    const auto& x = value.at("x");
    const auto& y = value.at("y");
    if (!x.is_number() || !y.is_number()) throw std::invalid_argument("A node position is not a pair of numbers");
    std::size_t used = 0;
    const long long id = std::stoll(key, &used);
    if (used != key.size()) throw std::invalid_argument("A node position's key is not a table id: " + key);
    out[Tsid(id)] = Offset{x.get<double>(), y.get<double>()};
  }
  co_return out;
}

Future<void> GraphNodePositionsRepository::saveGraphScale(double scale) {
  return preferences_->setString(kModule, kScaleKey, PlainJson(scale).dump(), owner_());
}

Future<std::optional<double>> GraphNodePositionsRepository::loadGraphScale() {
  auto preferences = preferences_;
  auto reading = preferences->getString(kModule, kScaleKey, owner_());
  const auto text = co_await reading;
  if (!text || text->empty()) co_return std::nullopt;
  const PlainJson value = PlainJson::parse(*text);
  if (!value.is_number()) throw std::invalid_argument("The stored graph scale is not a number");
  co_return value.get<double>();
}

Future<void> GraphViewerStateCubit::loadViewerState() {
  auto self = shared_from_this();
  auto service = service_;
  auto state = self->state();
  state.status = GraphViewerStateStatus::loading;
  self->emit(state);
  GraphViewerState loaded = state;
  loaded.status = GraphViewerStateStatus::loaded;
  try {
    auto scaleReading = service->loadGraphScale();
    const auto scale = co_await scaleReading;
    auto positionsReading = service->loadNodePositions();
    auto positions = co_await positionsReading;
    loaded.scale = scale.value_or(1.0);
    loaded.nodePositions = std::move(positions);
  } catch (const std::exception& e) {
    platform::logging::Logger("GraphViewerStateCubit")
        .warning("Stored graph positions could not be read; showing the defaults", std::string(e.what()));
    loaded.scale = 1.0;
    loaded.nodePositions.clear();
  }
  if (!self->isClosed()) self->emit(std::move(loaded));
}

void GraphViewerStateCubit::updateScale(double scale) {
  auto next = state();
  next.scale = scale;
  emit(std::move(next));
}

void GraphViewerStateCubit::updateNodePositions(NodePositions positions) {
  auto next = state();
  next.nodePositions = std::move(positions);
  emit(std::move(next));
}

Future<void> GraphViewerStateCubit::saveCurrentState() {
  auto service = service_;
  auto scaleWriting = service->saveGraphScale(state().scale);
  auto positionsWriting = service->saveNodePositions(state().nodePositions);
  co_await scaleWriting;
  co_await positionsWriting;
}

}  // namespace veltra::dynamic_database_manager
