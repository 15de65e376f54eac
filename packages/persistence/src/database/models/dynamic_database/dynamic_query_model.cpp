#include "veltra/persistence/models/dynamic_database/dynamic_query_model.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include "helpers.h"

namespace veltra::persistence {

namespace {

void collect(const JoinNode& node, std::vector<JoinNode>& out) {
  out.push_back(node);
  for (const auto& n : node.next) collect(n, out);
}

std::size_t hashIds(std::size_t seed, const std::optional<std::vector<Tsid>>& ids) {
  seed = hashCombine(seed, ids.has_value());
  if (ids) {
    for (Tsid id : *ids) seed = hashCombine(seed, std::hash<Tsid>{}(id));
  }
  return seed;
}

}  // namespace

std::vector<JoinNode> JoinNode::getAllNodes() const {
  std::vector<JoinNode> out;
  collect(*this, out);
  return out;
}

nlohmann::ordered_json JoinNode::toJson() const {
  nlohmann::ordered_json j;
  j["foreignKeyId"] = foreignKeyId.toLong();
  j["relationId"] = relationId.toLong();
  j["sourceTable"] = sourceTable.toLong();
  j["targetTable"] = targetTable.toLong();
  j["sourceProperty"] = sourceProperty.toLong();
  j["targetProperty"] = targetProperty.toLong();
  nlohmann::ordered_json nextJson = nlohmann::ordered_json::array();
  for (const auto& n : next) nextJson.push_back(n.toJson());
  j["next"] = std::move(nextJson);
  return j;
}

nlohmann::ordered_json JoinMetadata::toJson() const {
  nlohmann::ordered_json nodesJson = nlohmann::ordered_json::array();
  for (const auto& n : nodes) nodesJson.push_back(n.toJson());
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (Tsid id : participantTablesIds) ids.push_back(id.toLong());
  nlohmann::ordered_json j;
  j["nodes"] = std::move(nodesJson);
  j["participantTablesIds"] = std::move(ids);
  return j;
}

JoinDependencyTree JoinMetadata::buildDependenciesTree() const {
  // Dependants per source table, in order of first insertion; each listed once.
  std::vector<Tsid> sourceOrder;
  std::map<Tsid, std::vector<Tsid>> dependants;
  std::set<Tsid> sources;
  std::set<Tsid> targets;
  std::function<void(const JoinNode&)> visit = [&](const JoinNode& node) {
    auto [it, fresh] = dependants.try_emplace(node.sourceTable);
    if (fresh) sourceOrder.push_back(node.sourceTable);
    if (std::find(it->second.begin(), it->second.end(), node.targetTable) == it->second.end()) {
      it->second.push_back(node.targetTable);
    }
    sources.insert(node.sourceTable);
    targets.insert(node.targetTable);
    for (const auto& n : node.next) visit(n);
  };
  for (const auto& n : nodes) visit(n);

  std::vector<Tsid> roots;
  for (Tsid s : sourceOrder) {
    if (!targets.count(s)) roots.push_back(s);
  }
  if (roots.size() != 1) {
    if (participantTablesIds.size() != 1) {
      throw JoinMetadataStateError(
          "The joins have no single root table and there is not exactly one participant table");
    }
    return JoinDependencyTree(TreeNode<Tsid>::init(participantTablesIds.front()));
  }

  std::vector<Tsid> path;
  std::set<Tsid> placed;
  std::function<TreeNodePtr<Tsid>(Tsid)> build = [&](Tsid table) {
    if (std::find(path.begin(), path.end(), table) != path.end()) {
      throw JoinMetadataStateError("The joins lead back to table " + table.toDecimal());
    }
    path.push_back(table);
    placed.insert(table);
    auto node = TreeNode<Tsid>::init(table);
    auto it = dependants.find(table);
    if (it != dependants.end()) {
      for (Tsid d : it->second) {
        // A table that another branch already writes is not written twice.
        if (placed.count(d) && std::find(path.begin(), path.end(), d) == path.end()) continue;
        node->children.push_back(build(d));
      }
    }
    path.pop_back();
    return node;
  };
  return JoinDependencyTree(build(roots.front()));
}

std::size_t hashValue(const ColumnsProjection& p) { return hashIds(1, p.selectTableIds); }

std::size_t hashValue(const ColumnValuesProjection& p) { return hashCombine(2, std::hash<Tsid>{}(p.columnId)); }

std::size_t hashValue(const RowByIndexProjection& p) {
  return hashIds(hashCombine(3, std::hash<std::int64_t>{}(p.index)), p.selectTableIds);
}

SortBy SortBy::fromColumnsAsc(const std::vector<Tsid>& columnIds) {
  SortBy s;
  for (Tsid id : columnIds) s.columns.push_back(SortColumn::asc(id));
  return s;
}

}  // namespace veltra::persistence
