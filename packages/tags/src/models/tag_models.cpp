#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string_view>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/models.h"

namespace veltra::tags {

namespace {

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

persistence::TreeNodePtr<std::int64_t> copyNode(const persistence::TreeNodePtr<std::int64_t>& node) {
  std::vector<persistence::TreeNodePtr<std::int64_t>> children;
  children.reserve(node->children.size());
  for (const auto& child : node->children) children.push_back(copyNode(child));
  return std::make_shared<persistence::TreeNode<std::int64_t>>(node->data, std::move(children));
}

std::optional<Tsid> tagAt(const std::vector<std::pair<std::int64_t, Tsid>>& mapping, std::int64_t node) {
  for (const auto& [key, value] : mapping) {
    if (key == node) return value;
  }
  return std::nullopt;
}

}  // namespace

core::Color randomColor() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::uint32_t> channel(0, 255);
  std::uint32_t r = channel(random), g = channel(random), b = channel(random);
  return core::Color(0xFF000000u | (r << 16) | (g << 8) | b);
}

Tag Tag::init(const std::string& name, Tsid ownerId) {
  static platform::tsid::TsidGenerator temporaryIds;
  Tag tag;
  tag.displayName = core::trimmedName(name);
  tag.normalizedName = core::normalize(tag.displayName);
  tag.id = temporaryIds.next();
  tag.color = randomColor();
  tag.creationDate = core::currentDateTime();
  tag.ownerId = ownerId;
  tag.isActive = true;
  return tag;
}

Tag Tag::fromRow(const persistence::Tag& row) {
  Tag tag;
  tag.id = row.id;
  tag.displayName = row.displayName;
  tag.normalizedName = row.normalizedName;
  tag.creationDate = row.creationDate;
  tag.ownerId = row.ownerId;
  tag.color = core::Color(static_cast<std::uint32_t>(row.colorRGB));
  tag.isActive = row.status == std::optional<std::string>("ACTIVE");
  return tag;
}

persistence::Tag Tag::toRow() const {
  persistence::Tag row;
  row.id = id;
  row.displayName = displayName;
  row.normalizedName = normalizedName;
  row.creationDate = creationDate;
  row.ownerId = ownerId;
  row.colorRGB = static_cast<std::int64_t>(color.value);
  return row;
}

Tag Tag::copyWith(std::optional<Tsid> newId, std::optional<std::vector<Tsid>> associated) const {
  Tag copy = *this;
  if (newId) copy.id = *newId;
  if (associated) copy.associatedArtifactsCoordinatesIds = std::move(*associated);
  copy.isActive = true;
  return copy;
}

std::size_t Tag::hash() const {
  std::size_t seed = std::hash<std::int64_t>()(id.toLong());
  combine(seed, std::hash<std::string>()(displayName));
  combine(seed, std::hash<std::uint32_t>()(color.value));
  combine(seed, std::hash<std::int64_t>()(creationDate.time_since_epoch().count()));
  for (auto c : associatedArtifactsCoordinatesIds) combine(seed, std::hash<std::int64_t>()(c.toLong()));
  combine(seed, std::hash<std::int64_t>()(ownerId.toLong()));
  return seed;
}

TagDto TagDto::fromTag(Tsid artifactCoordinateId, const Tag& tag) {
  TagDto dto;
  static_cast<Tag&>(dto) = tag;
  dto.isActive = true;
  dto.artifactCoordinateId = artifactCoordinateId;
  return dto;
}

TagDto TagDto::copyWith(std::optional<std::vector<Tsid>> associated) const {
  TagDto copy = *this;
  copy.associatedArtifactsCoordinatesIds = associated ? std::move(*associated) : std::vector<Tsid>{};
  copy.isActive = true;
  return copy;
}

HierarchyTree copyTree(const HierarchyTree& tree) { return HierarchyTree(copyNode(tree.root())); }

std::string TagHierarchy::toString() const {
  std::ostringstream out;
  out << "TagHierarchy(id: " << id.toLong() << ", artifactCoordinateId: " << artifactCoordinateId.toLong()
      << ", hierarchy: " << hierarchy.toString() << ", name: " << name << ", tagTreeIdsMapping: {";
  bool first = true;
  for (const auto& [key, value] : mapping_) {
    out << (first ? "" : ", ") << key << ": " << value.toLong();
    first = false;
  }
  out << "}, ownerId: " << ownerId.toLong() << ")";
  return out.str();
}

namespace {
void hashNode(std::size_t& seed, const persistence::TreeNodePtr<std::int64_t>& node) {
  combine(seed, std::hash<std::int64_t>()(node->data));
  // The child count marks where a node's children end, so two shapes with the same values in pre-order differ.
  combine(seed, node->children.size());
  for (const auto& child : node->children) hashNode(seed, child);
}
}  // namespace

std::size_t TagHierarchy::hash() const {
  std::size_t seed = std::hash<std::string_view>()("TagHierarchy");
  combine(seed, std::hash<std::int64_t>()(id.toLong()));
  combine(seed, std::hash<std::int64_t>()(artifactCoordinateId.toLong()));
  if (hierarchy.root()) hashNode(seed, hierarchy.root());
  combine(seed, std::hash<std::string>()(name));
  // The mapping in key order, the order equality ignores.
  std::map<std::int64_t, Tsid> mapping(mapping_.begin(), mapping_.end());
  for (const auto& [key, value] : mapping) {
    combine(seed, std::hash<std::int64_t>()(key));
    combine(seed, std::hash<std::int64_t>()(value.toLong()));
  }
  combine(seed, std::hash<std::int64_t>()(ownerId.toLong()));
  return seed;
}

bool operator==(const TagHierarchy& a, const TagHierarchy& b) {
  if (a.id != b.id || a.artifactCoordinateId != b.artifactCoordinateId || a.name != b.name || a.ownerId != b.ownerId) {
    return false;
  }
  if (!(a.hierarchy == b.hierarchy)) return false;
  std::map<std::int64_t, Tsid> left(a.mapping_.begin(), a.mapping_.end());
  std::map<std::int64_t, Tsid> right(b.mapping_.begin(), b.mapping_.end());
  return left == right;
}

std::vector<std::vector<std::int64_t>> findDuplicateValues(const std::vector<std::pair<std::int64_t, Tsid>>& map) {
  std::vector<std::pair<Tsid, std::vector<std::int64_t>>> groups;
  for (const auto& [key, value] : map) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == value; });
    if (it == groups.end()) {
      groups.push_back({value, {key}});
    } else {
      it->second.push_back(key);
    }
  }
  std::vector<std::vector<std::int64_t>> out;
  for (auto& g : groups) {
    if (g.second.size() > 1) out.push_back(std::move(g.second));
  }
  return out;
}

std::map<std::int64_t, std::int64_t> fixDuplicatedChildrenForNode(persistence::TagsHierarchy& row, std::int64_t n) {
  std::map<std::int64_t, std::int64_t> result;
  auto node = row.tree.getNode(n);
  if (!node) return result;
  std::vector<std::pair<std::int64_t, Tsid>> children;
  for (const auto& child : node->children) {
    auto tag = tagAt(row.tagTreeIdsMapping, child->data);
    if (!tag) throw std::logic_error("The tag hierarchy's node " + std::to_string(child->data) + " has no tag");
    children.emplace_back(child->data, *tag);
  }
  auto groups = findDuplicateValues(children);
  if (groups.empty()) return result;
  for (const auto& group : groups) {
    std::int64_t survivor = group.front();
    for (std::size_t i = 1; i < group.size(); ++i) {
      std::int64_t duplicate = group[i];
      auto removed = row.tree.removeNode(duplicate);
      if (!removed) throw std::logic_error("The duplicated node " + std::to_string(duplicate) + " was not found");
      result[duplicate] = survivor;
      for (const auto& lifted : removed->children) row.tree.addTreeNode(survivor, lifted);
      auto& mapping = row.tagTreeIdsMapping;
      mapping.erase(std::remove_if(mapping.begin(), mapping.end(), [&](const auto& e) { return e.first == duplicate; }),
                    mapping.end());
    }
  }
  auto again = row.tree.getNode(n);
  if (!again) return result;
  std::vector<std::int64_t> ids;
  for (const auto& child : again->children) ids.push_back(child->data);
  for (auto id : ids) {
    for (auto& [removed, into] : fixDuplicatedChildrenForNode(row, id)) result[removed] = into;
  }
  return result;
}

}  // namespace veltra::tags
