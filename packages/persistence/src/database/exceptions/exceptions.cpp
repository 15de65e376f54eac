#include "veltra/persistence/database/exceptions/exceptions.h"

namespace veltra::persistence {

TagHierarchyTreeNodeViolations::TagHierarchyTreeNodeViolations()
    : PersistenceException("Duplicated tag within the children of the same node") {}

TagHierarchyTreeNodeViolations TagHierarchyTreeNodeViolations::duplicatedTagWithSameParentNode() {
  return TagHierarchyTreeNodeViolations();
}

}  // namespace veltra::persistence
