#pragma once
// Per-feature synchronisation listeners for a module service: opening a feature subscribes one listener per
// event configuration of the feature and gives the screens one broadcast stream of the service's update events;
// several screens share them through a reference count. An update is handled inside a dispatch mark (the
// feature and the generation of its stream), so that an update begun before the feature closed or reopened
// never reaches a stream it was not meant for.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/zone.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

// One listener of a feature. `updatedElementType` is what the host is told has changed.
template <class Element>
struct SynchronizationEventConfiguration {
  std::string name;  // the subscriber name at the broker, unique within the host's module
  std::optional<std::string> moduleToListenTo;
  std::optional<std::set<SchemaEntity>> schemaEntities;
  bool filterByArtifact = false;
  Element updatedElementType{};
};

// What a feature enumeration tells about itself; each host's enumeration specialises it with
//   using UpdatedElementType = ...;             (an enumeration with a value `all`)
//   static constexpr const char* enumName;      ("DossierFeatures")
//   static std::string valueName(Feature);      ("createFolder")
//   static std::vector<SynchronizationEventConfiguration<UpdatedElementType>>
//       synchronizationEventConfigurations(Feature);
template <class Feature>
struct SynchronizationFeatureMixin;

template <class Feature>
std::string featureName(Feature feature) {
  return core::toSnakeCase(SynchronizationFeatureMixin<Feature>::valueName(feature));
}

template <class Feature>
std::vector<std::string> synchronizationEventConfigurationsNames(Feature feature) {
  std::vector<std::string> names;
  for (const auto& c : SynchronizationFeatureMixin<Feature>::synchronizationEventConfigurations(feature)) {
    names.push_back(c.name);
  }
  return names;
}

// "DossierFeatures.createFolder".
template <class Feature>
std::string featureText(Feature feature) {
  return std::string(SynchronizationFeatureMixin<Feature>::enumName) + "." +
         SynchronizationFeatureMixin<Feature>::valueName(feature);
}

class FeatureNotInitializedException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
std::string nextFeatureDispatchKey();
}

template <class Feature, class UpdateEvent>
class SynchronizationEventListenerMixin {
 public:
  using Element = typename SynchronizationFeatureMixin<Feature>::UpdatedElementType;
  using ArtifactCoordinateIds = std::map<Element, std::set<Tsid>>;
  using Controller = platform::async::StreamController<UpdateEvent>;

  SynchronizationEventListenerMixin(const SynchronizationEventListenerMixin&) = delete;
  SynchronizationEventListenerMixin& operator=(const SynchronizationEventListenerMixin&) = delete;
  virtual ~SynchronizationEventListenerMixin() {
    *alive_ = false;
    for (auto& l : activeListeners_) l.listener->cancel();
    for (auto& [feature, entry] : controllers_) entry.controller.close().ignore();
  }

  // The first opening subscribes the feature's listeners; later ones only count (their identifiers unused).
  void initSynchronizationEventListenersForFeature(Feature feature,
                                                   std::optional<ArtifactCoordinateIds> artifactCoordinateIds = {}) {
    if (auto it = referenceCounts_.find(feature); it != referenceCounts_.end() && it->second > 0) {
      ++it->second;
      return;
    }
    auto generation = ensureFeatureStreamExists(feature);
    auto configurations = SynchronizationFeatureMixin<Feature>::synchronizationEventConfigurations(feature);
    std::vector<ActiveListener> created;
    try {
      for (std::size_t i = 0; i < configurations.size(); ++i) {
        created.push_back(makeListener(feature, generation, configurations[i], i == 0, artifactCoordinateIds));
      }
    } catch (...) {
      // A subscriber name the broker already had: nothing of this opening stays.
      for (auto& l : created) l.listener->cancel();
      closeFeatureStream(feature);
      throw;
    }
    for (auto& l : created) activeListeners_.push_back(std::move(l));
    referenceCounts_[feature] = 1;
  }

  // The last closing cancels the feature's listeners and ends its stream; closing a closed feature does nothing.
  void closeSynchronizationEventListenersForFeature(Feature feature) {
    auto it = referenceCounts_.find(feature);
    if (it == referenceCounts_.end()) return;
    if (it->second > 1) {
      --it->second;
      return;
    }
    referenceCounts_.erase(it);
    auto names = synchronizationEventConfigurationsNames(feature);
    auto isOfFeature = [&](const ActiveListener& l) {
      return std::find(names.begin(), names.end(), l.subscriberName) != names.end();
    };
    for (auto& l : activeListeners_) {
      if (isOfFeature(l)) l.listener->cancel();
    }
    activeListeners_.erase(std::remove_if(activeListeners_.begin(), activeListeners_.end(), isOfFeature),
                           activeListeners_.end());
    closeFeatureStream(feature);
  }

  // Events arriving while paused are lost; resuming replays nothing.
  void pauseSynchronizationEventListenersForFeature(Feature feature) {
    forEachListenerOf(feature, [](data_sources::SynchronizationEventListener& l) { l.pause(); });
  }
  void resumeSynchronizationEventListenersForFeature(Feature feature) {
    forEachListenerOf(feature, [](data_sources::SynchronizationEventListener& l) { l.resume(); });
  }

  platform::async::Stream<UpdateEvent> getFeatureStream(Feature feature) const {
    auto it = controllers_.find(feature);
    if (it == controllers_.end()) throw notInitialized(feature);
    return it->second.controller.stream();
  }

  // Where handleFeatureUpdate emits: the feature's controller, or the sink nobody listens to when the update
  // being handled began on a stream that has since closed or been replaced.
  Controller getFeatureController(Feature feature) const {
    auto it = controllers_.find(feature);
    if (auto mark = platform::async::Zone::current()->get<DispatchMark>(dispatchKey_)) {
      if (mark->feature == feature && (it == controllers_.end() || it->second.generation != mark->generation)) {
        logger_.fine(moduleName() + ": dropping a late update for " + featureText(feature) +
                     ", which closed or reopened during its handling");
        return lateUpdateSink_;
      }
    }
    if (it == controllers_.end()) throw notInitialized(feature);
    return it->second.controller;
  }

  int referenceCount(Feature feature) const {
    auto it = referenceCounts_.find(feature);
    return it == referenceCounts_.end() ? 0 : it->second;
  }

 protected:
  explicit SynchronizationEventListenerMixin(std::shared_ptr<core::EventBroker> eventBroker)
      : eventBroker_(std::move(eventBroker)) {}

  // The prefix under which the listeners subscribe ("dossier", "document_manager", "dynamic_database").
  virtual std::string moduleName() const = 0;
  // Reloads what changed and emits update events through getFeatureController(feature).
  virtual platform::async::Future<void> handleFeatureUpdate(Feature feature, Element updatedElementType,
                                                            std::optional<ArtifactCoordinateIds> artifactCoordinateIds,
                                                            std::optional<TableUpdateEventData> eventData) = 0;

 private:
  struct DispatchMark {
    Feature feature;
    std::uint64_t generation;
  };
  struct FeatureController {
    Controller controller;
    std::uint64_t generation;
  };
  struct ActiveListener {
    std::string subscriberName;
    std::unique_ptr<data_sources::SynchronizationEventListener> listener;
  };

  static FeatureNotInitializedException notInitialized(Feature feature) {
    return FeatureNotInitializedException("Feature " + featureText(feature) + " has not been initialized.");
  }

  std::uint64_t ensureFeatureStreamExists(Feature feature) {
    auto it = controllers_.find(feature);
    if (it != controllers_.end()) return it->second.generation;
    auto generation = ++generations_;
    controllers_.emplace(feature, FeatureController{Controller::broadcast(), generation});
    return generation;
  }

  void closeFeatureStream(Feature feature) {
    auto it = controllers_.find(feature);
    if (it == controllers_.end()) return;
    auto controller = it->second.controller;
    controllers_.erase(it);
    controller.close().ignore();
  }

  template <class F>
  void forEachListenerOf(Feature feature, F f) {
    auto names = synchronizationEventConfigurationsNames(feature);
    for (auto& l : activeListeners_) {
      if (std::find(names.begin(), names.end(), l.subscriberName) != names.end()) f(*l.listener);
    }
  }

  // Starts the host's handler inside the dispatch mark; it is not awaited and its failure is not caught here.
  void dispatchFeatureUpdate(Feature feature, std::uint64_t generation, Element type,
                             std::optional<ArtifactCoordinateIds> ids, std::optional<TableUpdateEventData> data) {
    platform::async::Zone::Values values;
    values.emplace(dispatchKey_, DispatchMark{feature, generation});
    platform::async::runZoned(std::move(values), [&] {
      auto handling = handleFeatureUpdate(feature, type, std::move(ids), std::move(data));
      (void)handling;
    });
  }

  ActiveListener makeListener(Feature feature, std::uint64_t generation,
                              const SynchronizationEventConfiguration<Element>& configuration, bool first,
                              const std::optional<ArtifactCoordinateIds>& artifactCoordinateIds) {
    data_sources::SynchronizationEventListenerOptions options;
    options.moduleToListenTo = configuration.moduleToListenTo;
    if (configuration.filterByArtifact && artifactCoordinateIds) {
      if (auto it = artifactCoordinateIds->find(configuration.updatedElementType); it != artifactCoordinateIds->end()) {
        options.artifactCoordinateIdsToListenTo = it->second;
      } else if (auto all = artifactCoordinateIds->find(Element::all); all != artifactCoordinateIds->end()) {
        options.artifactCoordinateIdsToListenTo = all->second;
      }
    }
    std::weak_ptr<bool> alive = alive_;
    auto* self = this;
    Element type = configuration.updatedElementType;
    std::optional<ArtifactCoordinateIds> given;
    if (artifactCoordinateIds && !artifactCoordinateIds->empty()) given = artifactCoordinateIds;
    if (first) {
      options.onDatabaseUpdateEvent = [alive, self, feature, generation, given] {
        auto a = alive.lock();
        if (!a || !*a) return;
        self->dispatchFeatureUpdate(feature, generation, Element::all, given, std::nullopt);
      };
    }
    auto onTableUpdate = [alive, self, feature, generation, type, given](const TableUpdateEventData& data) {
      auto a = alive.lock();
      if (!a || !*a) return;
      std::optional<ArtifactCoordinateIds> ids = given;
      if (!ids && data.artifactCoordinateIds) {
        ids = ArtifactCoordinateIds{
            {type, std::set<Tsid>(data.artifactCoordinateIds->begin(), data.artifactCoordinateIds->end())}};
      }
      self->dispatchFeatureUpdate(feature, generation, type, std::move(ids), data);
    };
    auto listener = std::make_unique<data_sources::SynchronizationEventListener>(
        eventBroker_, std::move(onTableUpdate), configuration.schemaEntities, moduleName(), configuration.name,
        std::move(options));
    return ActiveListener{configuration.name, std::move(listener)};
  }

  std::shared_ptr<core::EventBroker> eventBroker_;
  std::map<Feature, FeatureController> controllers_;
  std::map<Feature, int> referenceCounts_;
  std::vector<ActiveListener> activeListeners_;
  Controller lateUpdateSink_ = Controller::broadcast();
  std::string dispatchKey_ = detail::nextFeatureDispatchKey();
  std::uint64_t generations_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::logging::Logger logger_{"SynchronizationEventListenerMixin"};
};

}  // namespace veltra::persistence
