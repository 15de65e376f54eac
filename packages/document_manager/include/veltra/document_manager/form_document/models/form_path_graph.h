#pragma once
// A form's own picture of its data view: one vertex per way of reaching a table from the form's root table, an
// edge from each path to the paths one table further, carrying the joining relation. Computed, never stored.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/utils/graph.h"

namespace veltra::document_manager {

using persistence::data_sources::TableGraph;
using FormPathGraph = persistence::Graph<FormPath, DataSourceRelation, std::string>;

// Fails with std::invalid_argument naming every table when no table of the schema graph has the root's id.
FormPathGraph toFormPathGraph(const TableGraph& schemaGraph, Tsid rootTableId);

// Each chosen column list given by table, laid beside the form paths of that table (empty for a table not given).
FormPathColumns toFormPathColumns(
    const std::vector<std::pair<DataSourceTablePtr, std::vector<DataSourceColumnPtr>>>& columnsByTable,
    const FormPathGraph& graph);

// Breadth-first from the entry: each vertex once, with the first datum of the edge it was found through.
template <class V, class E, class K>
std::vector<std::pair<V, std::optional<E>>> getDirectionalNodes(const persistence::Graph<V, E, K>& graph,
                                                                const V& entry) {
  if (!graph.containsVertex(entry)) throw std::invalid_argument("Entrypoint node not found in graph");
  std::vector<std::pair<V, std::optional<E>>> out;
  std::vector<std::pair<V, std::optional<E>>> queue{{entry, std::nullopt}};
  std::vector<K> found{graph.keyOf(entry)};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    out.push_back(queue[at]);
    V vertex = queue[at].first;
    for (const V& next : graph.getOutgoingNeighbors(vertex)) {
      K key = graph.keyOf(next);
      if (std::find(found.begin(), found.end(), key) != found.end()) continue;
      found.push_back(key);
      auto data = graph.getEdgeData(vertex, next);
      if (!data.empty()) queue.emplace_back(next, data.front());
    }
  }
  return out;
}

}  // namespace veltra::document_manager
