#include "veltra/persistence/database/artifact_liveness/artifact_liveness.h"

#include <algorithm>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

std::string toString(ArtifactLiveness liveness) {
  switch (liveness) {
    case ArtifactLiveness::alive:
      return "ArtifactLiveness.alive";
    case ArtifactLiveness::deleted:
      return "ArtifactLiveness.deleted";
    default:
      return "ArtifactLiveness.unknown";
  }
}

namespace {

class ServiceOwner final : public ArtifactOwner {
 public:
  explicit ServiceOwner(std::shared_ptr<core::BaseServiceWithArtifacts> service) : service_(std::move(service)) {}
  std::string moduleName() const override { return service_->moduleName(); }
  std::vector<std::string> handledArtifactTypes() const override { return service_->handledArtifactTypes(); }
  Future<std::set<Tsid>> aliveAmong(std::vector<LivenessCoordinate> coordinates) override {
    std::vector<ArtifactCoordinateDto> dtos;
    for (auto& c : coordinates) {
      ArtifactCoordinateOptions options;
      options.id = c.id;
      dtos.emplace_back(c.artifactId, c.module, c.moduleArtifactType, std::string(), options);
    }
    auto service = service_;
    auto asking = service->getArtifactMetadataByCoordinates(std::move(dtos));
    return asking.then([](core::ArtifactMetadataById found) {
      std::set<Tsid> alive;
      for (auto& [id, metadata] : found) alive.insert(id);
      return alive;
    });
  }

 private:
  std::shared_ptr<core::BaseServiceWithArtifacts> service_;
};

}  // namespace

std::vector<std::shared_ptr<ArtifactOwner>> ownersFromLocator(platform::locator::Locator& main) {
  std::vector<std::shared_ptr<ArtifactOwner>> owners;
  try {
    for (auto& service : main.getAll<core::BaseServiceWithArtifacts>()) {
      owners.push_back(std::make_shared<ServiceOwner>(service));
    }
  } catch (const platform::locator::LocatorStateError&) {
    // Nothing registered: no owners.
  }
  return owners;
}

Future<std::map<Tsid, ArtifactLiveness>> ArtifactLivenessResolver::resolve(
    std::vector<LivenessCoordinate> coordinates, std::vector<std::shared_ptr<ArtifactOwner>> owners) {
  std::map<Tsid, ArtifactLiveness> result;
  if (coordinates.empty()) co_return result;
  // Groups by owner, in the order of each group's first coordinate.
  std::vector<std::pair<std::shared_ptr<ArtifactOwner>, std::vector<LivenessCoordinate>>> groups;
  std::vector<std::pair<Tsid, int>> order;  // coordinate id -> group index, or -1 for no owner
  for (auto& c : coordinates) {
    std::shared_ptr<ArtifactOwner> owner;
    for (auto& o : owners) {
      if (o->moduleName() != c.module) continue;
      auto types = o->handledArtifactTypes();
      if (std::find(types.begin(), types.end(), c.moduleArtifactType) == types.end()) continue;
      owner = o;
      break;
    }
    if (!owner) {
      order.emplace_back(c.id, -1);
      continue;
    }
    auto g = std::find_if(groups.begin(), groups.end(), [&](auto& e) { return e.first == owner; });
    if (g == groups.end()) {
      groups.emplace_back(owner, std::vector<LivenessCoordinate>{});
      g = std::prev(groups.end());
    }
    g->second.push_back(c);
    order.emplace_back(c.id, static_cast<int>(g - groups.begin()));
  }
  std::vector<std::set<Tsid>> alive;
  for (auto& [owner, group] : groups) {
    auto asking = owner->aliveAmong(group);
    alive.push_back(co_await asking);
  }
  for (auto& [id, g] : order) {
    if (g < 0) {
      result[id] = ArtifactLiveness::unknown;
    } else {
      result[id] = alive[static_cast<std::size_t>(g)].count(id) ? ArtifactLiveness::alive : ArtifactLiveness::deleted;
    }
  }
  co_return result;
}

}  // namespace veltra::persistence
