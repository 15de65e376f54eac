#pragma once
// The filter builder that data views over user-defined tables hand out: conditions from a row's identity, and
// the values an option column offers.

#include <veltra/persistence/data_sources/filters/filter_builder.h>

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

#include <memory>
#include <string>

namespace veltra::dynamic_database_manager {

class DynamicFilterExpressionBuilder final : public persistence::data_sources::BaseFilterExpressionBuilder {
 public:
  DynamicFilterExpressionBuilder(std::shared_ptr<DynamicTablesRepository> repository,
                                 std::shared_ptr<MultipleOptionsQueryService> options)
      : repository_(std::move(repository)), options_(std::move(options)) {}

  // Equality with each key value of the row id text (system conditions, under a system AND when more than one);
  // an id without keys fails with FilterArgumentError named "rowId".
  persistence::data_sources::FilterExpressionPtr byRowId(const std::string& rowId) const override;
  // The option entries of an option column; any other column fails with FilterArgumentError named
  // "Only available for option columns".
  Future<std::vector<FilterRawValue>> getAvailableValues(Tsid columnId) const override;

 private:
  std::shared_ptr<DynamicTablesRepository> repository_;
  std::shared_ptr<MultipleOptionsQueryService> options_;
};

}  // namespace veltra::dynamic_database_manager
