#pragma once
// The tag catalogue's values: a tag as the module holds it, the form other modules receive, and tag hierarchies
// (a tree of internal node ids, each mapped to the coordinate of the tag it stands for).

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/models/tree/tree.h"
#include "veltra/persistence/tables/tags__tags.h"
#include "veltra/persistence/tables/tags__tags_hierarchies.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::tags {

using platform::tsid::Tsid;
using HierarchyTree = persistence::Tree<std::int64_t>;

inline constexpr const char* kModuleName = "tags";
inline constexpr const char* kTagArtifactType = "tag";
inline constexpr const char* kTagHierarchyArtifactType = "tag-hierarchy";

// A random opaque colour: red, green and blue each drawn uniformly from 0 to 255.
core::Color randomColor();

struct Tag {
  Tsid id;
  std::string displayName;
  core::Color color;
  core::DateTime creationDate{};
  std::vector<Tsid> associatedArtifactsCoordinatesIds;
  std::string normalizedName;
  Tsid ownerId;
  bool isActive = true;

  // A new active tag: the name trimmed and normalised, a temporary local id, a random colour, created now.
  static Tag init(const std::string& name, Tsid ownerId);
  static Tag fromRow(const persistence::Tag& row);
  // The status is left unset so that the column's default applies on insert.
  persistence::Tag toRow() const;
  Tag copyWith(std::optional<Tsid> id = std::nullopt,
               std::optional<std::vector<Tsid>> associatedArtifactsCoordinatesIds = std::nullopt) const;

  // The normalised name and the active flag take no part.
  friend bool operator==(const Tag& a, const Tag& b) {
    return a.id == b.id && a.displayName == b.displayName && a.color == b.color && a.creationDate == b.creationDate &&
           a.associatedArtifactsCoordinatesIds == b.associatedArtifactsCoordinatesIds && a.ownerId == b.ownerId;
  }
  std::size_t hash() const;
};

// A tag handed to other modules, with the identifier of its artifact coordinate.
struct TagDto : Tag {
  Tsid artifactCoordinateId;

  static TagDto fromTag(Tsid artifactCoordinateId, const Tag& tag);
  // The list is exactly the argument: none given, none kept.
  TagDto copyWith(std::optional<std::vector<Tsid>> associatedArtifactsCoordinatesIds = std::nullopt) const;

  // The creation date, the normalised name and the active flag take no part.
  friend bool operator==(const TagDto& a, const TagDto& b) {
    return a.id == b.id && a.displayName == b.displayName && a.color == b.color &&
           a.associatedArtifactsCoordinatesIds == b.associatedArtifactsCoordinatesIds &&
           a.artifactCoordinateId == b.artifactCoordinateId && a.ownerId == b.ownerId;
  }
};

// A deep copy of a tree (tree nodes are shared objects).
HierarchyTree copyTree(const HierarchyTree& tree);

class TagHierarchy {
 public:
  TagHierarchy(Tsid id, Tsid artifactCoordinateId, HierarchyTree hierarchy, std::string name,
               std::vector<std::pair<std::int64_t, Tsid>> tagTreeIdsMapping, Tsid ownerId)
      : id(id),
        artifactCoordinateId(artifactCoordinateId),
        hierarchy(copyTree(hierarchy)),
        name(std::move(name)),
        ownerId(ownerId),
        mapping_(std::move(tagTreeIdsMapping)) {}

  static TagHierarchy fromDatabase(const persistence::TagsHierarchy& row, Tsid artifactCoordinateId,
                                   std::string name) {
    return TagHierarchy(row.id, artifactCoordinateId, row.tree, std::move(name), row.tagTreeIdsMapping, row.ownerId);
  }

  Tsid id;
  Tsid artifactCoordinateId;
  HierarchyTree hierarchy;
  std::string name;
  const std::vector<std::pair<std::int64_t, Tsid>>& tagTreeIdsMapping() const { return mapping_; }
  Tsid ownerId;

  // A tree of the same shape whose nodes hold the values mapped from their internal ids. A missing id leaves an
  // optional value empty and fails for any other type.
  template <class T>
  persistence::Tree<T> buildHierarchy(const std::map<std::int64_t, T>& values) const {
    return persistence::Tree<T>(nodeOf<T>(hierarchy.root(), values));
  }

  std::string toString() const;
  friend bool operator==(const TagHierarchy& a, const TagHierarchy& b);
  // Agrees with ==: the tree by shape and values, the mapping by its entries whatever their order.
  std::size_t hash() const;

 private:
  template <class T>
  static persistence::TreeNodePtr<T> nodeOf(const persistence::TreeNodePtr<std::int64_t>& node,
                                            const std::map<std::int64_t, T>& values) {
    auto found = values.find(node->data);
    T value{};
    if (found != values.end()) {
      value = found->second;
    } else if constexpr (!isOptional<T>::value) {
      throw std::bad_cast();
    }
    std::vector<persistence::TreeNodePtr<T>> children;
    for (const auto& child : node->children) children.push_back(nodeOf<T>(child, values));
    return std::make_shared<persistence::TreeNode<T>>(std::move(value), std::move(children));
  }
  template <class T>
  struct isOptional : std::false_type {};
  template <class T>
  struct isOptional<std::optional<T>> : std::true_type {};

  std::vector<std::pair<std::int64_t, Tsid>> mapping_;
};

// For each value held under more than one key, those keys in the map's order; groups in the order of their first
// key.
std::vector<std::vector<std::int64_t>> findDuplicateValues(const std::vector<std::pair<std::int64_t, Tsid>>& map);

// Merges children of the node that carry the same tag (the first one survives and receives the later ones'
// children), then does the same below each remaining child. Edits the row's tree and mapping; returns removed
// internal id -> the internal id it was merged into.
std::map<std::int64_t, std::int64_t> fixDuplicatedChildrenForNode(persistence::TagsHierarchy& row, std::int64_t node);

}  // namespace veltra::tags
