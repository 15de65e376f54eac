// Removals started from outside a handler: what they take is checked against the formulas that read it, asked
// outside the editor's lock, and only then handed to the editor with the scope the user confirmed.

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/table_path_finder.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

async::Future<void> TemplateFormatBloc::confirmAndRemoveElements(std::vector<Tsid> ids) {
  std::optional<RemovalScope> scope;
  std::exception_ptr failure;
  try {
    RemovalCheck::ScopeOf scopeOf = [ids](const TemplateFormatState& s) {
      if (!s.isEditing()) throw FormatException();
      return removalScopeWith(s.model(), ids, s.isFormatting());
    };
    auto check = checkRemoval(std::move(scopeOf));
    scope = co_await check;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    platform::logging::Logger("FreeDocumentDeleteActions").severe("Error deleting", platform::logging::errorText(failure));
    co_return;
  }
  if (scope && !isClosed()) add<RemoveSelectedElements>(ids, std::move(*scope));
}

namespace {

void deLogFailure(std::exception_ptr failure) {
  platform::logging::Logger("FreeDocumentDeleteActions").severe("Error deleting", platform::logging::errorText(failure));
}

const CellElement* deCellOf(const FormatBlocModel& model, Tsid id) {
  if (const auto* top = model.topLevelElements.find(id); top && top->ptr && (*top)->kind() == ElementKind::cell)
    return static_cast<const CellElement*>(top->ptr.get());
  if (const auto* nested = model.nestedOrHiddenElements.find(id); nested && nested->ptr) return nested->ptr.get();
  return nullptr;
}

}  // namespace

OrphanedTablesQuestion orphanedTablesQuestion(const std::vector<std::string>& tableNames,
                                              const std::optional<core::Locale>& locale) {
  const bool pt = locale && locale->languageCode == "pt";
  OrphanedTablesQuestion q;
  q.title = pt ? "Remover tabela" : "Remove table";
  q.message = pt ? "Ao remover esta tabela, estará também a remover as seguintes tabelas:"
                 : "By removing this table, you are also removing the following tables:";
  q.message += "\n";
  for (const auto& name : tableNames) q.message += "\n• " + name;
  q.cancelLabel = pt ? "Cancelar" : "Cancel";
  q.confirmLabel = pt ? "Confirmar" : "Confirm";
  return q;
}

async::Future<bool> TemplateFormatBloc::confirmAndRemoveIndividualCell(Tsid cellId) {
  if (deleting_ || isClosed() || !state().isEditing()) co_return false;
  deleting_ = true;
  std::exception_ptr failure;
  bool sent = false;
  try {
    const FormatBlocModel& model = state().model();
    const CellElement* cell = deCellOf(model, cellId);
    if (!cell || !cell->dataViewDetails)
      throw std::logic_error("confirmAndRemoveIndividualCell: " + cellId.toString() + " is not a data-row cell");
    const auto related = model.relatedCellElements(cellId).value_or(std::vector<CellElementPtr>{});
    if (related.size() >= 2) {
      // One value of several: its removal breaks no formula, and needs no question.
      add<RemoveIndividualCell>(cellId);
      sent = true;
    } else {
      const Tsid dmView = cell->dataViewDetails->dmDataViewId;
      const Tsid column = cell->dataViewDetails->dataViewColumnId;
      std::set<Tsid> virtualIds;
      if (auto live = model.getDataViewByDMDataViewId(dmView))
        if (const auto* base = dynamic_cast<const persistence::data_sources::BaseDataView*>(live.get()))
          for (const auto& c : base->columns())
            if (std::dynamic_pointer_cast<const persistence::data_sources::VirtualDataSourceColumn>(c))
              virtualIds.insert(c->id);
      RemovalCheck::ScopeOf scopeOf = [dmView, column, virtualIds](const TemplateFormatState& s) {
        if (!s.isEditing()) throw FormatException();
        return removalScopeForColumnDrop(s.model(), dmView, column, virtualIds);
      };
      auto check = checkRemoval(std::move(scopeOf));
      auto scope = co_await check;
      if (scope && !isClosed()) {
        add<RemoveIndividualCell>(cellId, std::move(*scope));
        sent = true;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  deleting_ = false;
  if (failure) deLogFailure(failure);
  co_return sent;
}

async::Future<std::optional<std::vector<Tsid>>> TemplateFormatBloc::confirmedOrphanedTables(
    DMDataSource dataSource, TableElementPtr table, ConfirmOrphanedTables confirm) {
  if (dataSource.tables.size() <= 1) co_return std::vector<Tsid>{};
  const Tsid removed = table->sourceTableId.value_or(dataSource.mainTable);
  auto sources = context_.service ? service().dependencies().dataSources : nullptr;
  auto source = sources ? sources->getDataSource(dataSource.sourceName) : nullptr;
  if (!source) throw std::logic_error("No data source named " + dataSource.sourceName);
  auto reading = source->schemaRelations();
  const auto relations = co_await reading;
  const auto orphaned = TablePathFinder::findOrphanedTables(dataSource.tables, dataSource.mainTable, relations, removed);
  if (orphaned.empty() || !state().isEditing()) co_return std::vector<Tsid>{};
  const std::set<Tsid> orphanSet(orphaned.begin(), orphaned.end());
  std::vector<Tsid> ids;
  std::vector<std::string> names;
  for (const auto& e : state().model().topLevelElements.values()) {
    if (!e.ptr || e->kind() != ElementKind::table || e->id == table->id) continue;
    const auto& other = static_cast<const TableElement&>(*e.ptr);
    if (!other.sourceTableId || !orphanSet.count(*other.sourceTableId)) continue;
    ids.push_back(other.id);
    if (other.sourceTableName && std::find(names.begin(), names.end(), *other.sourceTableName) == names.end())
      names.push_back(*other.sourceTableName);
  }
  if (ids.empty()) co_return std::vector<Tsid>{};
  if (!confirm) co_return std::nullopt;
  const OrphanedTablesQuestion question = orphanedTablesQuestion(names, locale());
  auto asking = confirm(question);
  const bool yes = co_await asking;
  if (!yes) co_return std::nullopt;
  co_return ids;
}

async::Future<bool> TemplateFormatBloc::confirmAndRemoveDataViewTable(Tsid tableId, ConfirmOrphanedTables confirm) {
  if (deleting_ || isClosed() || !state().isEditing()) co_return false;
  deleting_ = true;
  std::exception_ptr failure;
  bool sent = false;
  try {
    const FormatBlocModel& model = state().model();
    const auto* found = model.topLevelElements.find(tableId);
    TableElementPtr table = found && found->ptr && found->ptr->kind() == ElementKind::table
                                ? std::static_pointer_cast<const TableElement>(found->ptr)
                                : nullptr;
    const DMDataView* view = table && table->dmDataViewId() ? model.templateDocument.dmDataViews.find(*table->dmDataViewId())
                                                            : nullptr;
    const DMDataSource* source = view ? model.templateDocument.dmDataSources.find(view->dmDataSourceId) : nullptr;
    // A table whose data view or data source went meanwhile is left alone.
    if (source) {
      const DMDataSource dataSource = *source;
      auto asking = confirmedOrphanedTables(dataSource, table, std::move(confirm));
      const auto orphans = co_await asking;
      if (orphans && !isClosed()) {
        std::vector<Tsid> ids{tableId};
        ids.insert(ids.end(), orphans->begin(), orphans->end());
        RemovalCheck::ScopeOf scopeOf = [ids](const TemplateFormatState& s) {
          if (!s.isEditing()) throw FormatException();
          return removalScopeWith(s.model(), ids, s.isFormatting());
        };
        auto check = checkRemoval(std::move(scopeOf));
        auto scope = co_await check;
        if (scope && !isClosed()) {
          add<RemoveTable>(tableId, *orphans, std::move(*scope));
          sent = true;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  deleting_ = false;
  if (failure) deLogFailure(failure);
  co_return sent;
}

}  // namespace veltra::document_manager
