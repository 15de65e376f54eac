#pragma once
// Values that modules exchange about each other's artifacts: metadata, actions and their factories, and the
// small records of pickers, associated-item editors and embedded document cells.

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {

using platform::tsid::Tsid;

// Extra values attached to an artifact or an action call.
using MetadataMap = std::map<std::string, nlohmann::json>;

// The view from which an action was triggered; kept opaque here.
using ViewContext = Gtk::Widget;

// What a module tells others about one of its artifacts. The extra metadata is only set through withMetadata.
class ArtifactMetadata {
 public:
  ArtifactMetadata(Tsid artifactCoordinateId, std::string name, std::string module, IconData icon,
                   std::optional<Tsid> ownerId = std::nullopt, std::optional<DateTime> creationDate = std::nullopt);
  // Out of line: most modules copy metadata, and its members' code is then compiled once.
  ArtifactMetadata(const ArtifactMetadata&);
  ArtifactMetadata(ArtifactMetadata&&) noexcept;
  ArtifactMetadata& operator=(const ArtifactMetadata&);
  ArtifactMetadata& operator=(ArtifactMetadata&&) noexcept;
  ~ArtifactMetadata();

  Tsid artifactCoordinateId() const { return artifactCoordinateId_; }
  const std::string& name() const { return name_; }
  const std::string& module() const { return module_; }
  const IconData& icon() const { return icon_; }
  std::optional<Tsid> ownerId() const { return ownerId_; }
  std::optional<DateTime> creationDate() const { return creationDate_; }
  const std::optional<MetadataMap>& metadata() const { return metadata_; }

  // The same metadata with the extra values replaced.
  ArtifactMetadata withMetadata(std::optional<MetadataMap> metadata) const;

  friend bool operator==(const ArtifactMetadata&, const ArtifactMetadata&);

 private:
  Tsid artifactCoordinateId_;
  std::string name_;
  std::string module_;
  IconData icon_;
  std::optional<Tsid> ownerId_;
  std::optional<DateTime> creationDate_;
  std::optional<MetadataMap> metadata_;
};

// Performs an action on the artifact with the given coordinate. The trigger coordinate is the place the action
// was started from (a dossier divider, say).
using ActionCallback = std::function<platform::async::Future<void>(
    Tsid artifactCoordinateId, std::optional<std::string> name, ViewContext* context,
    std::optional<Tsid> callbackTriggerArtifactCoordinateId, std::optional<MetadataMap> metadata)>;

using NameResolver = std::function<std::string(const Locale&)>;

// Something a module lets other modules offer on one of its artifacts.
class GenericActionModel {
 public:
  virtual ~GenericActionModel();

  IconData icon;
  IconData artifactIcon;
  ArtifactActionType actionType;
  std::string actionIdentifier;
  NameResolver nameResolver;
  ActionCallback callback;

  friend bool operator==(const GenericActionModel& a, const GenericActionModel& b) { return a.equals(b); }

 protected:
  GenericActionModel(IconData icon, IconData artifactIcon, ArtifactActionType actionType, std::string actionIdentifier,
                     NameResolver nameResolver, ActionCallback callback);
  GenericActionModel(const GenericActionModel&);
  GenericActionModel& operator=(const GenericActionModel&);

  // Values of different action classes are never equal.
  virtual bool equals(const GenericActionModel& other) const;
};

class ActionModel : public GenericActionModel {
 public:
  ActionModel(IconData icon, IconData artifactIcon, ArtifactActionType actionType, std::string actionIdentifier,
              NameResolver nameResolver, ActionCallback callback, std::optional<Tsid> artifactCoordinateId = std::nullopt,
              std::optional<std::string> templateNameKey = std::nullopt);
  ActionModel(const ActionModel&);
  ActionModel& operator=(const ActionModel&);
  ~ActionModel() override;

  std::optional<Tsid> artifactCoordinateId;
  std::optional<std::string> templateNameKey;

  // The template name when there is one, else the localised name.
  std::string getName(const Locale& locale) const;

  friend bool operator==(const ActionModel& a, const ActionModel& b) { return a.equals(b); }

 protected:
  bool equals(const GenericActionModel& other) const override;
};

using ActionsByType = std::map<ArtifactActionType, std::vector<ActionModel>>;

// Creates the actions of one module's artifact kind.
class ActionFactory {
 public:
  virtual ~ActionFactory() = default;

  // The identifiers this factory can create, in a fixed order.
  virtual const std::vector<std::string>& allActionIds() const = 0;

  // Throws std::invalid_argument "Unknown action: <id>" for an identifier outside allActionIds.
  ActionModel createAction(const std::string& actionId, Tsid artifactCoordinateId,
                           const std::optional<MetadataMap>& parameters = std::nullopt) const;
  bool hasAction(const std::string& actionId) const;
  // Every action for the coordinate, grouped by type, each group in allActionIds order.
  ActionsByType createAllActions(Tsid artifactCoordinateId) const;

 protected:
  // Called only with identifiers of allActionIds.
  virtual ActionModel makeAction(const std::string& actionId, Tsid artifactCoordinateId,
                                 const std::optional<MetadataMap>& parameters) const = 0;
};

// Raised by an action's callback to have its message shown to the user.
class ActionException : public std::runtime_error {
 public:
  explicit ActionException(const std::string& message) : std::runtime_error(message), message(message) {}
  std::string message;
};

// A named group of artifacts offered by a reference-cell picker.
struct ArtifactsCategory {
  std::string name;
  Tsid id;

  friend bool operator==(const ArtifactsCategory&, const ArtifactsCategory&) = default;
};

// One item in the editor of items associated with an artifact (tags, dividers).
struct ManageAssociatedItemAdapterModel {
  Tsid id;
  std::string name;
  std::optional<IconData> icon;
  std::optional<Color> color;

  friend bool operator==(const ManageAssociatedItemAdapterModel&, const ManageAssociatedItemAdapterModel&) = default;
};

struct ContainerSize {
  double width = std::numeric_limits<double>::infinity();
  double height = std::numeric_limits<double>::infinity();

  static ContainerSize unbounded() { return {}; }
  friend bool operator==(const ContainerSize&, const ContainerSize&) = default;
};

// What a document cell hands to the view builder of the module whose artifact it shows.
struct DMContainerMetadata {
  ContainerSize size;
  Tsid artifactCoordinateId;
  std::optional<MetadataMap> metadata;
  // Passed on from the hosting cell; the module builders ignore it.
  bool cellFlag = false;

  friend bool operator==(const DMContainerMetadata&, const DMContainerMetadata&) = default;
};

// Replaces the hosting cell's stored metadata.
using DMContainerMetadataUpdater = std::function<void(std::optional<MetadataMap>)>;

}  // namespace veltra::core
