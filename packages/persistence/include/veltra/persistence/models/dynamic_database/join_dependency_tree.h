#pragma once
// The dependency tree of the tables of a join: a node holds a table identifier, its children the tables that the
// node's table refers to, in join order.

#include <vector>

#include <veltra/platform/tsid/tsid.h>

namespace veltra::persistence {

struct JoinDependencyTree {
  platform::tsid::Tsid data;
  std::vector<JoinDependencyTree> children;

  // Depth first, each node before its children.
  std::vector<platform::tsid::Tsid> preOrder() const;
  // Depth first, each node after its children.
  std::vector<platform::tsid::Tsid> postOrder() const;

  friend bool operator==(const JoinDependencyTree&, const JoinDependencyTree&) = default;
};

}  // namespace veltra::persistence
