#pragma once
// What an evaluation asks of the data behind its references. One resolver serves one scope.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/flows/formulas/formula_value.h"
#include "veltra/platform/async/future.h"

namespace veltra::flows {

template <class T>
using Future = platform::async::Future<T>;

using FormulaContexts = std::vector<std::shared_ptr<const core::FormulaContext>>;
using FormulaPath = std::vector<core::PathComponentPtr>;

// A path that names a fixed cell of a document that is missing or not valid. A formula over it reads as it is
// stored: the readable form cannot name the cell.
class StaticCellReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataReferenceResolver {
 public:
  virtual ~DataReferenceResolver() = default;
  // A message (already in the user's language) when the reference cannot be used, else none.
  virtual Future<std::optional<std::string>> validate(DataReference reference, bool editing) = 0;
  virtual Future<bool> hasCircularReference(DataReference reference) = 0;
  virtual Future<bool> supportsAggregate(DataReference reference) = 0;
  // The raw value; a list for a reference to many values. Fails with FormulaUnresolvedException when the value is
  // another formula that cannot be evaluated.
  virtual Future<FormulaValue> resolve(DataReference reference) = 0;
  virtual Future<FormulaValue> resolveAggregate(DataReference reference) = 0;
  // Identifiers found as keys of the map are replaced by their values.
  virtual Future<DataReference> replaceTsidPathComponents(DataReference reference, std::map<Tsid, Tsid> ids) = 0;
  virtual Future<DataReference> resolveToTsidPath(DataReference reference, FormulaContexts contexts) = 0;
  virtual Future<DataReference> resolveFromTsidPath(DataReference reference, FormulaContexts contexts) = 0;
};

}  // namespace veltra::flows
