#pragma once
// A template's data sources created, edited and deleted.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"

namespace veltra::document_manager {

// Without `dsId` a new data source; with it, an edit, checked against dependent formulas unless `checkedScope`
// already says what the user confirmed.
struct CreateOrUpdateDMDataSource final : TemplateFormatEvent, LayoutChange {
  std::string dsName;
  std::vector<Tsid> tableList;
  std::string moduleDSName;
  std::optional<Tsid> rootTableId;
  std::optional<Tsid> dsId;
  std::optional<RemovalScope> checkedScope;
  std::string name() const override { return "CreateOrUpdateDMDataSource"; }
};

struct DeleteDMDataSource final : TemplateFormatEvent, LayoutChange {
  DeleteDMDataSource(Tsid dsId, RemovalScope checkedScope) : dsId(dsId), checkedScope(std::move(checkedScope)) {}
  Tsid dsId;
  RemovalScope checkedScope;
  std::string name() const override { return "DeleteDMDataSource"; }
};

}  // namespace veltra::document_manager
