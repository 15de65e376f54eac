#pragma once

// Option sets of the user-defined database: named lists of choices for option columns, manual or fed by a column
// of another table, kept consistent with the mapping of columns to sets and with the artifact references that
// record which table uses which set and which table feeds which set.

#include <veltra/persistence/database/daos/database_accessor.h>
#include <veltra/persistence/models/dynamic_database/dynamic_multiple_option.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options_mapping.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using platform::async::Future;
using platform::tsid::Tsid;

inline constexpr const char* kDynamicDatabaseModule = "dynamic_database";
inline constexpr const char* kMultipleOptionsArtifactType = "multiple_options";
inline constexpr const char* kDynamicTableArtifactType = "dynamic_table";

class CreateMultipleOptionException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UpdateMultipleOptionException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Carries no text of its own.
class LinkColumnToMultipleOptionException : public std::runtime_error {
 public:
  LinkColumnToMultipleOptionException() : std::runtime_error("LinkColumnToMultipleOptionException") {}
};

// The rows of option sets, their mappings and the column-options view.
class OptionSetsDao : public persistence::DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  Future<persistence::DynamicMultipleOption> insert(persistence::DynamicMultipleOption set) const;
  // All seven columns of the active row of that id; the rows written.
  Future<std::vector<persistence::DynamicMultipleOption>> update(persistence::DynamicMultipleOption set) const;
  Future<std::optional<persistence::DynamicMultipleOption>> activeById(Tsid id) const;
  Future<std::vector<persistence::DynamicMultipleOption>> allActive() const;
  Future<std::int64_t> softDelete(Tsid id) const;
  Future<std::optional<persistence::DynamicColumnMultipleOption>> viewRowOfColumn(Tsid columnId) const;
  // The mapping rows whose reference leads to the set's artifact coordinate.
  Future<std::vector<persistence::DynamicMultipleOptionsMappingData>> mappingsOfSet(Tsid setId) const;
  Future<void> insertMapping(Tsid columnId, Tsid referenceId) const;
  Future<void> redirectMapping(Tsid columnId, Tsid referenceId) const;
  Future<bool> mappingUsesReference(Tsid referenceId) const;
  // Of any status.
  Future<bool> setUsesTargetTableReference(Tsid referenceId) const;
};

}  // namespace veltra::dynamic_database_manager
