#include "veltra/persistence/models/tree/tree.h"

#include <cctype>

namespace veltra::persistence {

std::string toString(TreeTraversalMode mode) {
  switch (mode) {
    case TreeTraversalMode::preOrder: return "TreeTraversalMode.preOrder";
    case TreeTraversalMode::postOrder: return "TreeTraversalMode.postOrder";
    case TreeTraversalMode::levelOrder: return "TreeTraversalMode.levelOrder";
  }
  return "TreeTraversalMode.unknown";
}

TreeJsonError::TreeJsonError(std::string typeName, std::string key, nlohmann::ordered_json object, const std::string& cause)
    : std::runtime_error("Could not read " + typeName + ": key \"" + key + "\" in " +
                         object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ": " + cause),
      typeName_(std::move(typeName)),
      key_(std::move(key)),
      object_(std::move(object)) {}

std::string debugName(TreeHierarchyNodeViolationsTypes kind) {
  switch (kind) {
    case TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode:
      return "TreeHierarchyNodeViolationsTypes.duplicatedNodeDataWithSameParentNode";
    case TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch:
      return "TreeHierarchyNodeViolationsTypes.duplicatedNodeDataInSameBranch";
  }
  return "TreeHierarchyNodeViolationsTypes.unknown";
}

std::string toString(TreeHierarchyNodeViolationsTypes kind) {
  switch (kind) {
    case TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode:
      return "Duplicated node data within the children of the same node";
    case TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch:
      return "Duplicated node data in the same branch";
  }
  return "Unknown hierarchy violation";
}

TreeHierarchyNodeViolations::TreeHierarchyNodeViolations(TreeHierarchyNodeViolationsTypes kind)
    : std::runtime_error(toString(kind)), type_(kind) {}

namespace {

// The language part of a locale code ("pt_PT", "pt-BR" and "pt" all give "pt"), deprecated codes replaced.
std::string canonicalLanguage(const std::string& code) {
  std::string language = code.substr(0, code.find_first_of("_-"));
  for (auto& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (language == "iw") return "he";
  if (language == "in") return "id";
  if (language == "ji") return "yi";
  if (language == "jw") return "jv";
  if (language == "mo") return "ro";
  return language;
}

}  // namespace

std::string TreeHierarchyNodeViolations::l10nErrorMessage(const std::optional<std::string>& languageCode) const {
  const std::string language = canonicalLanguage(languageCode.value_or("en"));
  const bool duplicatedInParent = type_ == TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode;
  if (language == "pt") {
    return duplicatedInParent
               ? "A reordenação não foi possível, pois uma pasta não pode ser associada como sub-pasta mais do que uma "
                 "vez à mesma pasta."
               : "Não foi possível reordenar, porque uma pasta não pode ficar abaixo de si própria na hierarquia.";
  }
  if (language == "en") {
    return duplicatedInParent
               ? "Reordering was not possible, as a folder cannot be associated as a sub-folder more than once to the "
                 "same folder."
               : "Unable to reorder, because a folder cannot be below itself in the hierarchy.";
  }
  throw std::runtime_error("DossierLocalizations.delegate failed to load unsupported locale \"" +
                           languageCode.value_or("") + "\"");
}

}  // namespace veltra::persistence
