#pragma once
// Exceptions that feature modules throw or catch when hierarchies or column states are violated.

#include <stdexcept>
#include <string>

namespace veltra::persistence {

// The root of the persistence package's own failures.
class PersistenceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// TreeHierarchyNodeViolations and its kinds live with the tree model (models/tree/tree.h).

// A tag hierarchy would hold the same tag twice among the children of one node.
class TagHierarchyTreeNodeViolations : public PersistenceException {
 public:
  TagHierarchyTreeNodeViolations();
  static TagHierarchyTreeNodeViolations duplicatedTagWithSameParentNode();
};

// A value was written into a user-defined column that is not active. Carries no message.
class InvalidColumnStatusException : public PersistenceException {
 public:
  InvalidColumnStatusException() : PersistenceException("") {}
};

}  // namespace veltra::persistence
