#include "veltra/core/shared/utils/instance_names.h"

namespace veltra::core {

std::string LocationThatSupportsActionsForRelatedArtifacts::getLocatorInstanceName(std::string_view moduleName,
                                                                                   std::string_view artifactType) {
  return std::string(moduleName) + "-" + std::string(artifactType);
}

std::string DynamicArtifactForReferenceColumnType::getLocatorInstanceName(std::string_view moduleName,
                                                                          std::string_view type,
                                                                          std::string_view subtype) {
  return std::string(moduleName) + "__" + std::string(type) + "_" + std::string(subtype);
}

std::string exerciseColumnTypeName() {
  return DynamicArtifactForReferenceColumnType::getLocatorInstanceName("exercises_editor", "container", "container");
}

std::string presentationColumnTypeName() {
  return DynamicArtifactForReferenceColumnType::getLocatorInstanceName("match_analysis", "presentation-save",
                                                                       "presentation-save");
}

std::string toString(DocumentMode mode) {
  switch (mode) {
    case DocumentMode::initial: return "DocumentMode.initial";
    case DocumentMode::loading: return "DocumentMode.loading";
    case DocumentMode::error: return "DocumentMode.error";
    case DocumentMode::formatting: return "DocumentMode.formatting";
    case DocumentMode::presentation: return "DocumentMode.presentation";
  }
  return "DocumentMode.initial";
}

std::string toString(FormMode mode) {
  return mode == FormMode::formatting ? "FormMode.formatting" : "FormMode.presentation";
}

}  // namespace veltra::core
