#pragma once
// The names under which modules find each other's objects: places that create related artifacts and column types
// that reference artifacts (both in the service locator), application routes, and the texts of two document
// modes.

#include <string>
#include <string_view>

namespace veltra::core {

// A place (the dossier, the calendar) that can create an artifact related to another one.
class LocationThatSupportsActionsForRelatedArtifacts {
 public:
  virtual ~LocationThatSupportsActionsForRelatedArtifacts() = default;
  // Its name in the service locator.
  virtual std::string getLocatorInstanceName() const = 0;
  // Module and artifact type joined by "-": "dossier-divider".
  static std::string getLocatorInstanceName(std::string_view moduleName, std::string_view artifactType);
};

inline constexpr const char* kDossierRelatedArtifactsLocation = "dossier-divider";
inline constexpr const char* kCalendarRelatedArtifactsLocation = "calendar-system_calendar";

// A column type of the user-defined database whose cells reference artifacts of a module.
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
