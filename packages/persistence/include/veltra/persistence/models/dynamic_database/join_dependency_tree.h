#pragma once
// The dependency tree of the tables of a join: a node holds a table identifier, its children the tables that the
// node's table refers to, in join order.

#include <veltra/platform/tsid/tsid.h>

#include "veltra/persistence/models/tree/tree.h"

namespace veltra::persistence {

using JoinDependencyTree = Tree<platform::tsid::Tsid>;

}  // namespace veltra::persistence
