#include "veltra/document_manager/document_setup/column_table_selection_manager.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <set>
#include <stdexcept>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/persistence/data_sources/schema.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using dsrc::DataSourceColumnPtr;
using dsrc::DataSourceTablePtr;
using platform::async::Future;

struct ColumnTableSelectionManager::Texts {
  const char* error;
  const char* tableUnavailable;
  const char* brokenRelation;
  const char* mainMandatory;
  const char* mandatoryWithOptional;
  const char* mainRemoval;
  const char* relationshipStart;
  const char* relationshipMiddle;
  const char* columnStart;
  const char* columnMiddle;
};

namespace {

const platform::logging::Logger& selectionLogger() {
  static const platform::logging::Logger logger("ColumnTableSelectionManager");
  return logger;
}

std::string errorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

bool sameTable(const DataSourceTablePtr& a, const DataSourceTablePtr& b) { return a && b && (a == b || *a == *b); }
bool sameColumn(const DataSourceColumnPtr& a, const DataSourceColumnPtr& b) { return a && b && (a == b || *a == *b); }

bool holds(const std::vector<DataSourceColumnPtr>& list, const DataSourceColumnPtr& column) {
  return std::any_of(list.begin(), list.end(), [&](const auto& c) { return sameColumn(c, column); });
}

std::vector<DataSourceColumnPtr>* entryOf(FieldSelection& selection, const DataSourceTablePtr& table) {
  for (auto& [key, list] : selection)
    if (sameTable(key, table)) return &list;
  return nullptr;
}

void setEntry(FieldSelection& selection, const DataSourceTablePtr& table, std::vector<DataSourceColumnPtr> list) {
  if (auto* existing = entryOf(selection, table)) {
    *existing = std::move(list);
  } else {
    selection.emplace_back(table, std::move(list));
  }
}

bool emptyOrAbsent(const FieldSelection& selection, const DataSourceTablePtr& table) {
  const auto* list = selectedColumnsOf(selection, table);
  return !list || list->empty();
}

}  // namespace

const std::vector<DataSourceColumnPtr>* selectedColumnsOf(const FieldSelection& selection,
                                                          const DataSourceTablePtr& table) {
  for (const auto& [key, list] : selection)
    if (sameTable(key, table)) return &list;
  return nullptr;
}

const ColumnTableSelectionManager::Texts& ColumnTableSelectionManager::texts() const {
  static const Texts en{
      "An error occurred.",
      "This table is no longer available. These columns cannot be modified.",
      "This table is affected by a broken or missing relation.",
      "Cannot deselect mandatory columns from the main table.",
      "Cannot deselect mandatory columns when optional columns are selected.",
      "Cannot remove all columns from the main table.",
      "At least one column from table ",
      " must remain selected to continue, because it has a mandatory relationship with table ",
      "Mandatory column ",
      " must be selected when other columns are selected in table "};
  static const Texts pt{
      "Ocorreu um erro.",
      "Esta tabela já não está disponível. Estas colunas não podem ser modificadas.",
      "Esta tabela não está disponível devido a uma relação quebrada ou em falta.",
      "Não é possível desselecionar colunas obrigatórias da tabela principal.",
      "Não é possível desselecionar colunas obrigatórias quando colunas opcionais estão selecionadas.",
      "Não é possível remover todas as colunas da tabela principal.",
      "Pelo menos uma coluna da tabela ",
      " tem de permanecer selecionada para continuar, porque tem uma relação obrigatória com a tabela ",
      "A coluna obrigatória ",
      " deve ser selecionada quando outras colunas estão selecionadas na tabela "};
  return portuguese_ ? pt : en;
}

ColumnTableSelectionManager::ColumnTableSelectionManager(DataViewActionType actionType,
                                                         std::vector<DataSourceTablePtr> tables,
                                                         DMDataSource dmDataSource,
                                                         std::optional<DataViewDisplayType> displayType,
                                                         std::shared_ptr<dsrc::DataSourceService> dataSourceService,
                                                         std::optional<core::Locale> configuredLocale)
    : actionType_(actionType),
      tables_(std::move(tables)),
      dmDataSource_(std::move(dmDataSource)),
      displayType_(displayType),
      dataSourceService_(std::move(dataSourceService)) {
  try {
    portuguese_ = documentManagerTextsFor(configuredLocale)->localeName.rfind("pt", 0) == 0;
  } catch (const std::exception&) {
    portuguese_ = false;
  }
  for (const auto& table : tables_)
    if (table) tablesById_[table->id()] = table;
  starting_ = initializeMandatoryRelationshipsCache();
}

DataSourceTablePtr ColumnTableSelectionManager::mainTable() const {
  auto it = tablesById_.find(dmDataSource_.mainTable);
  if (it == tablesById_.end()) throw std::logic_error("Main table not found in schema tables");
  return it->second;
}

std::vector<DataSourceTablePtr> ColumnTableSelectionManager::dataSourceTables() const {
  std::vector<DataSourceTablePtr> out;
  for (const auto& table : tables_)
    if (table && std::find(dmDataSource_.tables.begin(), dmDataSource_.tables.end(), table->id()) !=
                     dmDataSource_.tables.end())
      out.push_back(table);
  return out;
}

Future<void> ColumnTableSelectionManager::initializeMandatoryRelationshipsCache() {
  if (cacheReady_) return Future<void>::value();
  // One load at a time: a request that finds it under way waits for it instead of asking the source again.
  if (!starting_) starting_ = loadMandatoryRelationships();
  return *starting_;
}

Future<void> ColumnTableSelectionManager::loadMandatoryRelationships() {
  std::optional<std::string> failure;
  try {
    auto source = dataSourceService_->getDataSource(dmDataSource_.sourceName);
    auto relations = co_await source->schemaRelations();
    relations_ = std::move(relations);
    // Every offered table, not only the data source's own: the mandatory pass may reach any of them and the
    // locked-checkbox rule reads the cache without waiting.
    for (const auto& table : tables_) {
      if (!table || mandatoryRelationshipsCache_.count(table->id())) continue;
      std::optional<std::string> tableFailure;
      std::vector<DataSourceTablePtr> required;
      try {
        required = co_await source->getMandatoryRelationships(table);
      } catch (...) {
        tableFailure = errorText(std::current_exception());
      }
      if (tableFailure) {
        selectionLogger().warning("Could not get mandatory relationships for table " + table->name() + ": ",
                                  tableFailure);
        required.clear();
      }
      mandatoryRelationshipsCache_.emplace(table->id(), std::move(required));
    }
    selectionLogger().info("Mandatory relationships cache initialized for " +
                           std::to_string(mandatoryRelationshipsCache_.size()) + " tables");
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) selectionLogger().severe("Error initializing mandatory relationships cache: ", failure);
  cacheReady_ = true;
}

Future<std::vector<DataSourceTablePtr>> ColumnTableSelectionManager::getMandatoryRelationships(DataSourceTablePtr table) {
  if (!cacheReady_) co_await initializeMandatoryRelationshipsCache();
  auto it = mandatoryRelationshipsCache_.find(table->id());
  if (it != mandatoryRelationshipsCache_.end()) co_return it->second;
  std::vector<DataSourceTablePtr> required;
  std::optional<std::string> failure;
  try {
    auto source = dataSourceService_->getDataSource(dmDataSource_.sourceName);
    required = co_await source->getMandatoryRelationships(table);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) {
    selectionLogger().warning("Could not get mandatory relationships for table " + table->name() + ": ", failure);
    required.clear();
  }
  mandatoryRelationshipsCache_[table->id()] = required;
  co_return required;
}

std::vector<DataSourceTablePtr> ColumnTableSelectionManager::getMandatoryRelationshipsSync(
    const DataSourceTablePtr& table) const {
  auto it = mandatoryRelationshipsCache_.find(table->id());
  return it == mandatoryRelationshipsCache_.end() ? std::vector<DataSourceTablePtr>{} : it->second;
}

bool ColumnTableSelectionManager::tableRequires(const DataSourceTablePtr& owner, Tsid target) const {
  auto it = mandatoryRelationshipsCache_.find(owner->id());
  if (it == mandatoryRelationshipsCache_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const auto& t) { return t && t->id() == target; });
}

bool ColumnTableSelectionManager::isMain(const DataSourceTablePtr& table) const {
  return table && table->id() == dmDataSource_.mainTable && offered(table->id());
}

std::vector<DataSourceColumnPtr> ColumnTableSelectionManager::defaultColumnsOf(const DataSourceTablePtr& table) {
  std::vector<DataSourceColumnPtr> mandatory;
  std::vector<DataSourceColumnPtr> active;
  for (const auto& column : table->displayColumns()) {
    if (!column->isActive) continue;
    active.push_back(column);
    if (!column->isNullable) mandatory.push_back(column);
  }
  return mandatory.empty() ? active : mandatory;
}

std::vector<DataSourceColumnPtr> ColumnTableSelectionManager::getMandatoryColumns(const DataSourceTablePtr& table) {
  std::vector<DataSourceColumnPtr> out;
  for (const auto& column : table->displayColumns())
    if (!column->isNullable) out.push_back(column);
  return out;
}

FieldSelection ColumnTableSelectionManager::copySelection(const FieldSelection& selection) {
  FieldSelection copy;
  copy.reserve(selection.size());
  for (const auto& [table, list] : selection) copy.emplace_back(table, std::vector<DataSourceColumnPtr>(list));
  return copy;
}

void ColumnTableSelectionManager::addMandatoryRelationships(FieldSelection& selection,
                                                            std::vector<DataSourceTablePtr> start) const {
  try {
    std::deque<DataSourceTablePtr> queue(start.begin(), start.end());
    std::set<Tsid> visited;
    while (!queue.empty()) {
      auto table = queue.front();
      queue.pop_front();
      if (!table || visited.count(table->id()) || !offered(table->id())) continue;
      visited.insert(table->id());
      for (const auto& required : getMandatoryRelationshipsSync(table)) {
        if (!required || !offered(required->id())) continue;
        const auto& offeredTable = tablesById_.at(required->id());
        if (selectedColumnsOf(selection, offeredTable)) continue;
        selection.emplace_back(offeredTable, defaultColumnsOf(offeredTable));
        queue.push_back(offeredTable);
      }
    }
  } catch (...) {
    selectionLogger().warning("Error adding mandatory relationships: ", errorText(std::current_exception()));
  }
}

bool ColumnTableSelectionManager::handleMandatoryRelationships(const DataSourceTablePtr& table,
                                                               FieldSelection& selection) const {
  auto before = selection.size();
  addMandatoryRelationships(selection, {table});
  return selection.size() > before;
}

std::optional<dsrc::TablePath> ColumnTableSelectionManager::findBestPath(const std::vector<dsrc::TablePath>& paths,
                                                                         const FieldSelection& selection) const {
  // Whether each offered table holds columns, decided once by its first entry rather than per path and table.
  std::map<Tsid, bool> filled;
  for (const auto& [key, list] : selection) {
    if (!key || !offered(key->id()) || filled.count(key->id())) continue;
    if (sameTable(key, tablesById_.at(key->id()))) filled.emplace(key->id(), !list.empty());
  }
  const dsrc::TablePath* best = nullptr;
  int bound = INT_MAX;
  for (const auto& path : paths) {
    if (path.size() <= 1) continue;
    if (path.size() == 2) return path;
    int count = 0;
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
      if (!offered(path[i])) continue;
      const auto found = filled.find(path[i]);
      if (found == filled.end() || !found->second) ++count;
    }
    if (count < bound) {
      bound = count;
      best = &path;
      if (count == 0) break;
    }
  }
  return best ? std::optional<dsrc::TablePath>(*best) : std::nullopt;
}

bool ColumnTableSelectionManager::addIntermediateTablesFromPath(const std::optional<dsrc::TablePath>& path,
                                                                FieldSelection& selection) const {
  if (!path || path->size() <= 2) return false;
  std::vector<DataSourceTablePtr> noted;
  for (std::size_t i = 1; i + 1 < path->size(); ++i) {
    if (!offered((*path)[i])) continue;
    const auto& table = tablesById_.at((*path)[i]);
    if (!emptyOrAbsent(selection, table)) continue;
    setEntry(selection, table, defaultColumnsOf(table));
    noted.push_back(table);
  }
  if (!noted.empty()) addMandatoryRelationships(selection, noted);
  return !noted.empty();
}

bool ColumnTableSelectionManager::selectIntermediateTablesForTable(const DataSourceTablePtr& table,
                                                                   FieldSelection& selection) const {
  auto main = mainTable();
  if (!relations_) return false;
  auto paths = dsrc::pathsBetween(*relations_, main->id(), table->id());
  if (paths.empty()) return false;
  return addIntermediateTablesFromPath(findBestPath(paths, selection), selection);
}

SelectionResult ColumnTableSelectionManager::preselectSync() const {
  FieldSelection selection;
  try {
    auto main = mainTable();
    selection.emplace_back(main, defaultColumnsOf(main));
    addMandatoryRelationships(selection, {main});
    return {!selection.empty(), std::nullopt, selection};
  } catch (...) {
    selectionLogger().severe("Error during preselection: ", errorText(std::current_exception()));
    return {false, texts().error, selection};
  }
}

SelectionResult ColumnTableSelectionManager::intermediateSync(const std::vector<DataSourceTablePtr>& tables,
                                                              const FieldSelection& selection) const {
  try {
    auto copy = copySelection(selection);
    bool added = false;
    for (const auto& table : tables) added = selectIntermediateTablesForTable(table, copy) || added;
    return {added, std::nullopt, copy};
  } catch (...) {
    selectionLogger().severe("Error handling intermediate table selection for multiple tables: ",
                             errorText(std::current_exception()));
    return {false, texts().error, selection};
  }
}

SelectionResult ColumnTableSelectionManager::selectColumnSync(const DataSourceColumnPtr& column,
                                                              const DataSourceTablePtr& table,
                                                              const FieldSelection& selection) const {
  try {
    auto copy = copySelection(selection);
    const auto* current = selectedColumnsOf(selection, table);
    std::vector<DataSourceColumnPtr> list = current ? *current : std::vector<DataSourceColumnPtr>{};
    if (!holds(list, column)) list.push_back(column);
    for (const auto& mandatory : getMandatoryColumns(table))
      if (!holds(list, mandatory)) list.push_back(mandatory);
    setEntry(copy, table, std::move(list));
    handleMandatoryRelationships(table, copy);
    selectIntermediateTablesForTable(table, copy);
    return {true, std::nullopt, copy};
  } catch (...) {
    selectionLogger().severe("Error selecting column: ", errorText(std::current_exception()));
    return {false, texts().error, selection};
  }
}

SelectionResult ColumnTableSelectionManager::selectAllSync(const DataSourceTablePtr& table,
                                                           const FieldSelection& selection, bool reachable) const {
  if (!table->isActive()) return {false, texts().tableUnavailable, selection};
  if (!reachable) return {false, texts().brokenRelation, selection};
  try {
    auto copy = copySelection(selection);
    std::vector<DataSourceColumnPtr> active;
    for (const auto& column : table->displayColumns())
      if (column->isActive) active.push_back(column);
    if (active.empty()) return {false, std::nullopt, copy};
    const auto* current = selectedColumnsOf(selection, table);
    std::vector<DataSourceColumnPtr> list = current ? *current : std::vector<DataSourceColumnPtr>{};
    for (const auto& column : active)
      if (!holds(list, column)) list.push_back(column);
    setEntry(copy, table, std::move(list));
    handleMandatoryRelationships(table, copy);
    selectIntermediateTablesForTable(table, copy);
    return {true, std::nullopt, copy};
  } catch (...) {
    selectionLogger().severe("Error selecting all columns for table: ", errorText(std::current_exception()));
    return {false, texts().error, selection};
  }
}

bool ColumnTableSelectionManager::requiredBySelection(const DataSourceTablePtr& table,
                                                      const FieldSelection& selection) const {
  if (isMain(table)) return false;
  for (const auto& [key, list] : selection)
    if (!sameTable(key, table) && tableRequires(key, table->id())) return true;
  return false;
}

bool ColumnTableSelectionManager::lockedWith(const DataSourceColumnPtr& column, const DataSourceTablePtr& table,
                                             const FieldSelection& selection) const {
  if (shouldRelaxMainTableRestriction(table)) return false;
  const bool main = isMain(table);
  if (main && !column->isNullable) return true;
  const auto* list = selectedColumnsOf(selection, table);
  if (main && list && list->size() == 1 && sameColumn(list->front(), column)) return column->isActive;
  if (list && holds(*list, column)) {
    bool allMandatory = std::all_of(list->begin(), list->end(), [](const auto& c) { return !c->isNullable; });
    if (list->size() == 1 || allMandatory) return requiredBySelection(table, selection);
  }
  if (!column->isNullable && list)
    return std::any_of(list->begin(), list->end(), [](const auto& c) { return c->isNullable; });
  return false;
}

bool ColumnTableSelectionManager::isColumnDisabledSync(const DataSourceColumnPtr& column,
                                                       const DataSourceTablePtr& table,
                                                       const FieldSelection& selection) const {
  // The cache is empty until ready, so no table counts as required before then.
  return lockedWith(column, table, selection);
}

std::string ColumnTableSelectionManager::relationshipMessage(const DataSourceTablePtr& owner,
                                                             const DataSourceTablePtr& target) const {
  return std::string(texts().relationshipStart) + "\"" + target->name() + "\"" + texts().relationshipMiddle + "\"" +
         owner->name() + "\".";
}

void ColumnTableSelectionManager::removeTable(FieldSelection& copy, const DataSourceTablePtr& table) const {
  copy.erase(std::remove_if(copy.begin(), copy.end(), [&](const auto& e) { return sameTable(e.first, table); }),
             copy.end());
}

std::optional<std::string> ColumnTableSelectionManager::validateTableRemoval(const DataSourceTablePtr& table,
                                                                             FieldSelection& copy) const {
  if (shouldRelaxMainTableRestriction(table)) return std::nullopt;
  auto main = mainTable();
  if (isMain(table)) {
    const auto* list = selectedColumnsOf(copy, table);
    bool allInactive = list && std::none_of(list->begin(), list->end(), [](const auto& c) { return c->isActive; });
    if (!allInactive) return std::string(texts().mainRemoval);
  }
  std::vector<DataSourceTablePtr> selected;
  for (const auto& [key, list] : copy)
    if (!list.empty()) selected.push_back(key);
  for (const auto& owner : selected)
    if (!sameTable(owner, table) && tableRequires(owner, table->id())) return relationshipMessage(owner, table);

  if (!relations_) throw std::runtime_error("relations not loaded");
  std::vector<Tsid> ids;
  for (const auto& t : selected) ids.push_back(t->id());
  if (std::find(ids.begin(), ids.end(), table->id()) == ids.end()) ids.push_back(table->id());
  auto paths = dsrc::pathsWithinTables(ids, main->id(), *relations_);

  std::vector<DataSourceTablePtr> dependants;
  for (const auto& candidate : selected) {
    if (sameTable(candidate, table)) continue;
    const auto* found = paths.find(candidate->id());
    if (!found) continue;
    bool through = false;
    bool avoiding = false;
    for (const auto& path : *found) {
      bool uses = std::find(path.begin(), path.end(), table->id()) != path.end();
      (uses ? through : avoiding) = true;
    }
    if (through && !avoiding) dependants.push_back(candidate);
  }
  for (const auto& dependant : dependants)
    if (!isMain(dependant) && tableRequires(main, dependant->id())) return relationshipMessage(main, dependant);
  for (const auto& dependant : dependants)
    if (!isMain(dependant)) removeTable(copy, dependant);

  std::set<Tsid> visited{table->id()};
  std::deque<DataSourceTablePtr> queue{table};
  for (const auto& dependant : dependants) {
    visited.insert(dependant->id());
    queue.push_back(dependant);
  }
  try {
    while (!queue.empty()) {
      auto removed = queue.front();
      queue.pop_front();
      std::vector<DataSourceTablePtr> next;
      for (const auto& [key, list] : FieldSelection(copy))
        if (!visited.count(key->id()) && !isMain(key) && tableRequires(key, removed->id())) next.push_back(key);
      for (const auto& dependant : next)
        if (tableRequires(main, dependant->id())) return relationshipMessage(main, dependant);
      for (const auto& dependant : next) {
        if (visited.count(dependant->id())) continue;
        removeTable(copy, dependant);
        visited.insert(dependant->id());
        queue.push_back(dependant);
      }
    }
  } catch (...) {
    // The cascade stops quietly; what it removed so far stays removed.
  }
  return std::nullopt;
}

SelectionResult ColumnTableSelectionManager::deselectColumnSync(const DataSourceColumnPtr& column,
                                                                const DataSourceTablePtr& table,
                                                                const FieldSelection& selection,
                                                                const SelectionValidator& validate) const {
  try {
    if (lockedWith(column, table, selection)) {
      bool mainMandatory = isMain(table) && !column->isNullable;
      return {false, mainMandatory ? texts().mainMandatory : texts().mandatoryWithOptional, selection};
    }
    auto copy = copySelection(selection);
    const auto* current = selectedColumnsOf(selection, table);
    std::vector<DataSourceColumnPtr> list = current ? *current : std::vector<DataSourceColumnPtr>{};
    bool tableStays = false;
    if (column->isNullable) {
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return sameColumn(c, column); }),
                 list.end());
      if (!list.empty()) {
        setEntry(copy, table, std::move(list));
        tableStays = true;
      }
    }
    if (!tableStays) {
      if (auto refusal = validateTableRemoval(table, copy)) return {false, refusal, selection};
      if (isMain(table)) {
        copy.clear();
      } else {
        removeTable(copy, table);
      }
    }
    if (validate && !validate(copy, table)) return {false, std::nullopt, selection};
    return {true, std::nullopt, copy};
  } catch (...) {
    selectionLogger().severe("Error deselecting column: ", errorText(std::current_exception()));
    return {false, texts().error, selection};
  }
}

void ColumnTableSelectionManager::keepOnlyRequiredColumns(const DataSourceTablePtr& table,
                                                          const FieldSelection& selection, FieldSelection& copy,
                                                          bool reachable) const {
  auto kept = getMandatoryColumns(table);
  const auto* current = selectedColumnsOf(selection, table);
  if (kept.empty()) {
    DataSourceColumnPtr pick;
    if (current) {
      for (const auto& c : *current)
        if (c->isActive && (!pick || c->id < pick->id)) pick = c;
    } else {
      for (const auto& c : table->columns())
        if (c->isActive) {
          pick = c;
          break;
        }
    }
    if (!pick) throw std::runtime_error("no active column to keep");
    kept.push_back(pick);
  }
  std::vector<DataSourceColumnPtr> now = current ? *current : std::vector<DataSourceColumnPtr>{};
  bool same = now.size() == kept.size() && std::equal(now.begin(), now.end(), kept.begin(), sameColumn);
  if (same) {
    auto all = selectAllSync(table, selection, reachable);
    const auto* produced = selectedColumnsOf(all.selection, table);
    setEntry(copy, table, produced ? *produced : now);
  } else {
    setEntry(copy, table, std::move(kept));
  }
}

SelectionResult ColumnTableSelectionManager::deselectAllSync(const DataSourceTablePtr& table,
                                                             const FieldSelection& selection,
                                                             const SelectionValidator& validate, bool reachable) const {
  try {
    auto copy = copySelection(selection);
    if (!isMain(table) || shouldRelaxMainTableRestriction(table)) {
      auto probe = copySelection(selection);
      if (auto refusal = validateTableRemoval(table, probe)) {
        keepOnlyRequiredColumns(table, selection, copy, reachable);
      } else {
        copy = std::move(probe);
        if (isMain(table)) {
          copy.clear();
        } else {
          removeTable(copy, table);
        }
      }
    } else {
      keepOnlyRequiredColumns(table, selection, copy, reachable);
    }
    if (validate && !validate(copy, table)) return {false, std::nullopt, selection};
    return {true, std::nullopt, copy};
  } catch (...) {
    return {false, texts().error, selection};
  }
}

bool ColumnTableSelectionManager::shouldRelaxMainTableRestriction(const DataSourceTablePtr& table) const {
  if (displayType_ == DataViewDisplayType::entry && actionType_ == DataViewActionType::readOnly) return true;
  if (!table) return false;
  auto display = table->displayColumns();
  if (std::none_of(display.begin(), display.end(), [](const auto& c) { return c->isActive; })) return true;
  return !table->isActive();
}

bool ColumnTableSelectionManager::validateMainTableSelection(const FieldSelection& selection,
                                                             const DataSourceTablePtr& table) const {
  if (shouldRelaxMainTableRestriction(table)) return true;
  auto it = tablesById_.find(dmDataSource_.mainTable);
  if (it == tablesById_.end()) return false;
  const auto* list = selectedColumnsOf(selection, it->second);
  return list && std::any_of(list->begin(), list->end(), [](const auto& c) { return c->isActive; });
}

std::optional<std::string> ColumnTableSelectionManager::validateMandatoryColumnConstraints(
    const DataSourceTablePtr& table, const FieldSelection& selection) const {
  const auto* list = selectedColumnsOf(selection, table);
  if (!list || list->empty()) return std::nullopt;
  for (const auto& mandatory : getMandatoryColumns(table))
    if (!holds(*list, mandatory))
      return std::string(texts().columnStart) + "\"" + mandatory->name + "\"" + texts().columnMiddle + "\"" +
             table->name() + "\".";
  return std::nullopt;
}

std::vector<std::string> ColumnTableSelectionManager::getMandatoryColumnViolations(
    const FieldSelection& selection) const {
  std::vector<std::string> out;
  for (const auto& [table, list] : selection)
    if (auto message = validateMandatoryColumnConstraints(table, selection)) out.push_back(*message);
  return out;
}

bool ColumnTableSelectionManager::hasOnlyOneToOneRelations() const {
  if (!relations_) return false;
  const auto& ids = dmDataSource_.tables;
  auto inSource = [&](Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  return std::all_of(relations_->begin(), relations_->end(), [&](const dsrc::DataSourceRelation& r) {
    return !(inSource(r.sourceTableId) && inSource(r.targetTableId)) || r.relationType == persistence::RelationType::oneToOne;
  });
}

bool ColumnTableSelectionManager::shouldRestrictMultipleTableSelection() const {
  return displayType_ == DataViewDisplayType::entry && actionType_ == DataViewActionType::readOnly &&
         !hasOnlyOneToOneRelations();
}

bool ColumnTableSelectionManager::shouldRestrictApply(
    const FieldSelection& selection, const std::optional<std::vector<DataSourceTablePtr>>& dataViewTables) const {
  if (!dataViewTables) return false;
  auto it = tablesById_.find(dmDataSource_.mainTable);
  if (it == tablesById_.end()) return true;
  const auto& main = it->second;
  auto mainDisplay = main->displayColumns();
  if (main->isActive() && std::any_of(mainDisplay.begin(), mainDisplay.end(), [](const auto& c) { return c->isActive; }) &&
      !selectedColumnsOf(selection, main))
    return true;
  for (const auto& table : *dataViewTables)
    if (!table->isActive() && selectedColumnsOf(selection, table)) return true;
  for (const auto& table : *dataViewTables) {
    auto display = table->displayColumns();
    if (std::none_of(display.begin(), display.end(), [](const auto& c) { return c->isActive; })) {
      const auto* list = selectedColumnsOf(selection, table);
      return list && !list->empty();
    }
  }
  return false;
}

Future<SelectionResult> ColumnTableSelectionManager::preselectColumns() {
  co_await initializeMandatoryRelationshipsCache();
  co_return preselectSync();
}

Future<SelectionResult> ColumnTableSelectionManager::selectColumn(DataSourceColumnPtr column, DataSourceTablePtr table,
                                                                  FieldSelection selection) {
  co_await initializeMandatoryRelationshipsCache();
  co_return selectColumnSync(column, table, selection);
}

Future<SelectionResult> ColumnTableSelectionManager::deselectColumn(DataSourceColumnPtr column,
                                                                    DataSourceTablePtr table, FieldSelection selection,
                                                                    SelectionValidator validate) {
  co_await initializeMandatoryRelationshipsCache();
  co_return deselectColumnSync(column, table, selection, validate);
}

Future<SelectionResult> ColumnTableSelectionManager::selectAllColumnsForTable(DataSourceTablePtr table,
                                                                              FieldSelection selection,
                                                                              bool reachable) {
  co_await initializeMandatoryRelationshipsCache();
  co_return selectAllSync(table, selection, reachable);
}

Future<SelectionResult> ColumnTableSelectionManager::deselectAllColumnsForTable(DataSourceTablePtr table,
                                                                                FieldSelection selection,
                                                                                SelectionValidator validate,
                                                                                bool reachable) {
  co_await initializeMandatoryRelationshipsCache();
  co_return deselectAllSync(table, selection, validate, reachable);
}

Future<SelectionResult> ColumnTableSelectionManager::handleIntermediateTableSelectionForTables(
    std::vector<DataSourceTablePtr> tables, FieldSelection selection) {
  co_await initializeMandatoryRelationshipsCache();
  co_return intermediateSync(tables, selection);
}

Future<bool> ColumnTableSelectionManager::isColumnDisabled(DataSourceColumnPtr column, DataSourceTablePtr table,
                                                           FieldSelection selection) {
  co_await initializeMandatoryRelationshipsCache();
  co_return lockedWith(column, table, selection);
}

}  // namespace veltra::document_manager
