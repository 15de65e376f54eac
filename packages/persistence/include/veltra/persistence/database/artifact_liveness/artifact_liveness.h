#pragma once
// Whether the artifacts behind some coordinates still exist, asked of the modules that own them.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

using platform::async::Future;
using platform::tsid::Tsid;

enum class ArtifactLiveness { alive, deleted, unknown };
std::string toString(ArtifactLiveness liveness);  // "ArtifactLiveness.alive"

// What the resolver needs of a coordinate.
struct LivenessCoordinate {
  Tsid id;
  Tsid artifactId;
  std::string module;
  std::string moduleArtifactType;
};

// A module that owns artifacts: its name, the artifact types it answers for, and which of a group of its
// coordinates still have an artifact (the module service's metadata lookup).
class ArtifactOwner {
 public:
  virtual ~ArtifactOwner() = default;
  virtual std::string moduleName() const = 0;
  virtual std::vector<std::string> handledArtifactTypes() const = 0;
  virtual Future<std::set<Tsid>> aliveAmong(std::vector<LivenessCoordinate> coordinates) = 0;
};

// Every owner of the window, in registration order (the module services registered as owning artifacts).
using ArtifactOwnersLookup = std::function<std::vector<std::shared_ptr<ArtifactOwner>>()>;

// Every module service of the main locator that owns artifacts, asked through its metadata lookup; none when
// nothing is registered.
std::vector<std::shared_ptr<ArtifactOwner>> ownersFromLocator(platform::locator::Locator& mainLocator);

class ArtifactLivenessResolver {
 public:
  // Keyed by the coordinate's own identifier. A coordinate whose module has no owner for its type is unknown;
  // each owner is asked once, for all of its coordinates.
  static Future<std::map<Tsid, ArtifactLiveness>> resolve(std::vector<LivenessCoordinate> coordinates,
                                                          std::vector<std::shared_ptr<ArtifactOwner>> owners);
};

}  // namespace veltra::persistence
