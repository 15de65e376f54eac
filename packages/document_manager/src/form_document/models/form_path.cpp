#include "veltra/document_manager/form_document/models/form_path.h"

#include <stdexcept>

namespace veltra::document_manager {

std::string FormPathPathElement::text() const {
  return (relationId ? relationId->toString() : std::string("none")) + "&" + tableId.toString();
}

FormPath::FormPath(std::int64_t index, std::optional<DataSourceRelation> relation, DataSourceTablePtr t,
                   std::optional<std::vector<FormPathPathElement>> p,
                   std::optional<std::vector<std::pair<std::string, Tsid>>> combination)
    : table(std::move(t)),
      ramificationRelation(std::move(relation)),
      ramificationIndex(index),
      parentCombination(std::move(combination)) {
  if (!table) throw std::invalid_argument("FormPath: a path needs its table");
  path = p ? std::move(*p) : std::vector<FormPathPathElement>{{table->id(), std::nullopt}};
}

Tsid FormPath::tableId() const { return table->id(); }

std::string FormPath::id() const {
  std::string out;
  for (const auto& element : path) {
    if (!out.empty()) out += '/';
    out += element.text();
  }
  return out;
}

bool operator==(const FormPath& a, const FormPath& b) {
  return a.path == b.path && (a.table == b.table || *a.table == *b.table) &&
         a.ramificationRelation == b.ramificationRelation && a.ramificationIndex == b.ramificationIndex &&
         a.parentCombination == b.parentCombination;
}

}  // namespace veltra::document_manager
