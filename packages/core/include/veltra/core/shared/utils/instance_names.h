#pragma once
// The names under which modules find each other's objects: places that create related artifacts and column types
// that reference artifacts (both in the service locator), application routes, and the texts of two document
// modes.

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {

// A place (the dossier, the calendar) that can create an artifact related to another one.
class LocationThatSupportsActionsForRelatedArtifacts {
 public:
  virtual ~LocationThatSupportsActionsForRelatedArtifacts() = default;
  // Its name in the service locator.
  virtual std::string getLocatorInstanceName() const = 0;
  // Module and artifact type joined by "-": "dossier-divider".
  static std::string getLocatorInstanceName(std::string_view moduleName, std::string_view artifactType);
  // Records there the artifact `createdArtifactCoordinateId` another module created for the place
  // `triggerCoordinateId`, to be reached by the action `actionIdentifier` ("open").
  virtual platform::async::Future<void> onCreateRelatedArtifact(std::optional<MetadataMap> metadata,
                                                                std::string actionIdentifier,
                                                                Tsid createdArtifactCoordinateId,
                                                                std::optional<Tsid> triggerCoordinateId) = 0;
};

inline constexpr const char* kDossierRelatedArtifactsLocation = "dossier-divider";
inline constexpr const char* kCalendarRelatedArtifactsLocation = "calendar-system_calendar";

// What a document hands to a column type about one cell: objects of any kind (contexts, functions) by key.
using ArtifactCellMetadata = std::map<std::string, std::any>;
// Told the coordinate of an artifact a placeholder created, and an optional second value.
using ArtifactCreatedCallback = std::function<void(Tsid, std::optional<nlohmann::json>)>;
// The detail lines of an artifact's preview, label and value, in the order they show.
using ArtifactPreviewData = std::vector<std::pair<std::string, std::string>>;
// What an item of a pick list tells when it is chosen: its preview's details, the reference metadata it makes (none:
// the item's own) and its coordinate.
using ArtifactItemSelected =
    std::function<void(const ArtifactPreviewData& details, const std::optional<MetadataMap>& metadata, Tsid coordinateId)>;

// A column type of the user-defined database whose cells reference artifacts of a module. The view builders
// give a new widget that nothing holds yet (the caller adds it to a container or deletes it); null when the type
// has no such view.
struct DynamicArtifactForReferenceColumnType {
  std::string moduleName;
  std::string artifactType;
  std::string artifactSubtype;

  DynamicArtifactForReferenceColumnType(std::string moduleName, std::string artifactType, std::string artifactSubtype)
      : moduleName(std::move(moduleName)), artifactType(std::move(artifactType)),
        artifactSubtype(std::move(artifactSubtype)) {}
  virtual ~DynamicArtifactForReferenceColumnType() = default;
  virtual std::string getLocatorInstanceName() const {
    return getLocatorInstanceName(moduleName, artifactType, artifactSubtype);
  }
  // Module, "__", type, "_", subtype: "assets_manager__asset_video".
  static std::string getLocatorInstanceName(std::string_view moduleName, std::string_view type,
                                            std::string_view subtype);

  // The artifacts' shown name, in the application's language.
  virtual std::string artifactDisplayName() const { return artifactType; }
  virtual std::optional<IconData> icon() const { return std::nullopt; }
  // The cell showing its artifact; the properties are the cell's objects beside its stored metadata.
  virtual Gtk::Widget* builder(const DMContainerMetadata&, const ArtifactCellMetadata&) { return nullptr; }
  // The artifact while a cell's artifact is being chosen, above the details its item told when chosen.
  virtual Gtk::Widget* previewBuilder(Tsid, const ArtifactPreviewData&, const std::optional<ArtifactCellMetadata>&) {
    return nullptr;
  }
  // A cell without an artifact yet, which may create one.
  virtual Gtk::Widget* artifactPlaceholder(const std::optional<ArtifactCellMetadata>&, ArtifactCreatedCallback) {
    return nullptr;
  }
  // One artifact in the list a user picks from; a tap on it tells `onSelected`.
  virtual Gtk::Widget* selectableItemBuilder(const ArtifactMetadata&, ArtifactItemSelected onSelected,
                                             bool isSelected = false) {
    (void)onSelected;
    (void)isSelected;
    return nullptr;
  }
  // Its own way of choosing artifacts to insert, started from the view `context`: the chosen coordinates, in the
  // order chosen. None (the default): the generic selection dialog lists `artifactsCategoryItems`.
  using SelectionAction = std::function<platform::async::Future<std::vector<Tsid>>(Gtk::Widget& context)>;
  virtual std::optional<SelectionAction> selectionAction() { return std::nullopt; }
  virtual platform::async::Future<std::vector<std::string>> artifactsCategories() {
    return platform::async::Future<std::vector<std::string>>::value({});
  }
  virtual platform::async::Future<std::vector<ArtifactMetadata>> artifactsCategoryItems() {
    return platform::async::Future<std::vector<ArtifactMetadata>>::value({});
  }
};

inline constexpr const char* kAssetVideoColumnType = "assets_manager__asset_video";
inline constexpr const char* kAssetImageColumnType = "assets_manager__asset_image";
inline constexpr const char* kFormulaColumnType = "flows__formula_formula";
std::string exerciseColumnTypeName();      // from "exercises_editor", "container", "container"
std::string presentationColumnTypeName();  // from "match_analysis", "presentation-save", "presentation-save"

struct VeltraRoute {
  std::string moduleName;
  std::string routeName;
  // Module and route joined by "-", as the router names it.
  std::string name() const { return moduleName + "-" + routeName; }
  friend bool operator==(const VeltraRoute&, const VeltraRoute&) = default;
};

enum class DocumentMode { initial, loading, error, formatting, presentation };
enum class FormMode { formatting, presentation };
std::string toString(DocumentMode mode);  // "DocumentMode.formatting"
std::string toString(FormMode mode);      // "FormMode.presentation"

}  // namespace veltra::core
