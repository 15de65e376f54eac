#include "veltra/document_manager/document_setup/columns_body_rules.h"

#include <algorithm>

namespace veltra::document_manager {

namespace {

ColumnsBodyTexts englishColumnsBodyTexts() {
  ColumnsBodyTexts t;
  t.oneKey = "At least one active column must remain selected to continue.";
  t.oneColumn = " At least one column must remain selected to continue";
  t.deletedTable = "The table has been deleted from the data model.";
  t.deletedColumns = "All columns are deleted.";
  t.dataRow = "In Data Row mode with one-to-many or many-to-many relationships, columns can only be selected from one "
              "table.";
  t.relationBefore = "At least one column from table ";
  t.relationMiddle = " must remain selected to continue, because it has a mandatory relationship with table ";
  t.relationAfter = ".";
  t.deletedColumn = "At least one column was deleted from this table.";
  t.brokenRelationTable = "This table is affected by a broken or missing relation.";
  t.unavailableTable = "This table is no longer available. These columns cannot be modified.";
  t.brokenRelationColumn = "This column is invalid due to a broken or missing relation.";
  t.deletedColumnFromModel = "This column was deleted from the data model and is no longer available.";
  t.legend = "Contains selected fields";
  t.cancel = "Cancel";
  t.applyEditing = "Save";
  t.applyNew = "Add";
  t.tableOne = "table";
  t.tableOther = "tables";
  t.defaultHeading = "Indicate the columns you want to view";
  t.selectAll = "Select all";
  t.requiredLegend = "Required to insert data";
  t.addVirtual = "Add virtual column";
  t.virtualListTitle = "Virtual columns";
  t.editorNew = "New virtual column";
  t.editorEdit = "Edit virtual column";
  t.nameHint = "Column name";
  t.typeLine = "Type: Formula";
  t.saveNew = "Add";
  t.saveEdit = "Save";
  t.nameError = "Please insert a name for the column";
  t.deleteTitle = "Delete virtual column";
  t.deleteText = "Are you sure you want to delete this virtual column?";
  t.deleteCancel = "Cancel";
  t.deleteConfirm = "Confirm";
  return t;
}

ColumnsBodyTexts portugueseColumnsBodyTexts() {
  ColumnsBodyTexts t;
  t.oneKey = "Pelo menos uma coluna ativa deve permanecer selecionada para continuar.";
  t.oneColumn = " Pelo menos uma coluna tem de permanecer selecionada para continuar";
  t.deletedTable = "A tabela foi eliminada do modelo de dados.";
  t.deletedColumns = "Todas as colunas estão inativas.";
  t.dataRow = "No modo Data Row com relações um-para-muitos ou muitos-para-muitos, só é possível selecionar colunas de "
              "uma tabela.";
  t.relationBefore = "Pelo menos uma coluna da tabela ";
  t.relationMiddle = " tem de permanecer selecionada para continuar, porque tem uma relação obrigatória com a tabela ";
  t.relationAfter = ".";
  t.deletedColumn = "Pelo menos uma coluna foi eliminada desta tabela.";
  t.brokenRelationTable = "Esta tabela não está disponível devido a uma relação quebrada ou em falta.";
  t.unavailableTable = "Esta tabela já não está disponível. Estas colunas não podem ser modificadas.";
  t.brokenRelationColumn = "Esta coluna não está disponível devido a uma relação quebrada ou em falta.";
  t.deletedColumnFromModel = "Esta coluna foi eliminada do modelo de dados e já não está disponível.";
  t.legend = "Contém campos selecionados";
  t.cancel = "Cancelar";
  t.applyEditing = "Guardar";
  t.applyNew = "Adicionar";
  t.tableOne = "tabela";
  t.tableOther = "tabelas";
  t.defaultHeading = "Indique as colunas que pretende visualizar";
  t.selectAll = "Selecionar tudo";
  t.requiredLegend = "Obrigatório para inserir dados";
  t.addVirtual = "Adicionar coluna virtual";
  t.virtualListTitle = "Colunas virtuais";
  t.editorNew = "Nova coluna virtual";
  t.editorEdit = "Editar coluna virtual";
  t.nameHint = "Nome da coluna";
  t.typeLine = "Tipo: Função";
  t.saveNew = "Adicionar";
  t.saveEdit = "Guardar";
  t.nameError = "Por favor, insira um nome para a coluna";
  t.deleteTitle = "Eliminar coluna virtual";
  t.deleteText = "Tem a certeza de que pretende eliminar esta coluna virtual?";
  t.deleteCancel = "Cancelar";
  t.deleteConfirm = "Confirmar";
  return t;
}

bool inTables(const std::vector<Tsid>& ids, Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool activeMandatory(const dsrc::DataSourceColumnPtr& c) { return c && c->isActive && !c->isNullable; }

bool holdsColumn(const std::vector<dsrc::DataSourceColumnPtr>& list, const dsrc::DataSourceColumnPtr& column) {
  return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c && column && *c == *column; });
}

std::size_t tablesWithColumns(const FieldSelection& selection) {
  return static_cast<std::size_t>(
      std::count_if(selection.begin(), selection.end(), [](const auto& entry) { return !entry.second.empty(); }));
}

std::string trimmedText(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n\r\f\v") - begin + 1);
}

}  // namespace

std::string ColumnsBodyTexts::mandatoryRelation(const std::string& target, const std::string& owner) const {
  return relationBefore + "\"" + target + "\"" + relationMiddle + "\"" + owner + "\"" + relationAfter;
}

std::string ColumnsBodyTexts::tablesHeader(std::size_t count) const {
  std::string word = count == 1 ? tableOne : tableOther;
  // Both words begin with an ASCII letter.
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

const ColumnsBodyTexts& columnsBodyTexts(bool portuguese) {
  static const ColumnsBodyTexts en = englishColumnsBodyTexts();
  static const ColumnsBodyTexts pt = portugueseColumnsBodyTexts();
  return portuguese ? pt : en;
}

std::vector<dsrc::DataSourceTablePtr> offeredTables(const std::vector<dsrc::DataSourceTablePtr>& schemaTables,
                                                    bool editing, const std::set<Tsid>& reachable,
                                                    const ColumnIdsByTable& initialSelectedColumnIds,
                                                    bool mainTableOnly, Tsid mainTable) {
  std::vector<dsrc::DataSourceTablePtr> out;
  for (const auto& table : schemaTables) {
    if (!table) continue;
    if (!editing && !table->isActive()) continue;
    if (mainTableOnly && table->id() != mainTable) continue;
    const bool isReachable = reachable.count(table->id()) != 0;
    if (!editing && !isReachable) continue;
    if (editing && !isReachable && !initialSelectedColumnIds.count(table->id())) continue;
    out.push_back(table);
  }
  return out;
}

std::vector<dsrc::DataSourceTablePtr> visibleTables(const std::vector<dsrc::DataSourceTablePtr>& offered,
                                                    const std::vector<Tsid>& dataSourceTables,
                                                    const ColumnIdsByTable& initialSelectedColumnIds) {
  std::vector<dsrc::DataSourceTablePtr> out;
  for (const auto& table : offered)
    if (inTables(dataSourceTables, table->id()) &&
        (table->isActive() || initialSelectedColumnIds.count(table->id())))
      out.push_back(table);
  return out;
}

dsrc::DataSourceTablePtr initialFocus(const std::vector<dsrc::DataSourceTablePtr>& visible, bool editing,
                                      std::optional<Tsid> initialTableId, const FieldSelection& selection) {
  if (visible.empty()) return nullptr;
  if (editing) {
    if (initialTableId)
      for (const auto& table : visible)
        if (table->id() == *initialTableId) return table;
    return visible.front();
  }
  if (!selection.empty()) {
    const auto& first = selection.front().first;
    for (const auto& table : visible)
      if (first && *table == *first) return table;
    return nullptr;
  }
  return visible.front();
}

bool hasActiveMandatoryColumn(const dsrc::DataSourceTablePtr& table) {
  if (!table) return false;
  const auto columns = table->displayColumns();
  return std::any_of(columns.begin(), columns.end(), activeMandatory);
}

void restoreDataViewColumns(FieldSelection& selection, const std::vector<dsrc::DataSourceTablePtr>& visible,
                            const std::vector<dsrc::DataSourceColumnPtr>& viewColumns,
                            const std::vector<Tsid>& viewSelectedColumnIds) {
  for (const auto& table : visible) {
    auto entry = std::find_if(selection.begin(), selection.end(),
                              [&](const auto& e) { return e.first && *e.first == *table; });
    if (entry == selection.end()) {
      selection.emplace_back(table, std::vector<dsrc::DataSourceColumnPtr>{});
      entry = std::prev(selection.end());
    }
    const auto display = table->displayColumns();
    for (const auto& column : viewColumns) {
      if (!column || column->isVirtual || column->tableId != table->id()) continue;
      if (!inTables(viewSelectedColumnIds, column->id)) continue;
      auto shown = std::find_if(display.begin(), display.end(), [&](const auto& c) { return c && c->id == column->id; });
      if (shown == display.end()) continue;
      if (holdsColumn(entry->second, *shown)) continue;
      entry->second.push_back(*shown);
    }
  }
}

ColumnsBodyWarning columnsBodyWarning(const dsrc::DataSourceTablePtr& focused, const FieldSelection& selection,
                                      const ColumnTableSelectionManager* manager, Tsid mainTable,
                                      const ColumnsBodyTexts& texts) {
  if (!focused) return {};
  if (!focused->isActive()) return {texts.deletedTable, false};
  const auto display = focused->displayColumns();
  if (!display.empty() && std::none_of(display.begin(), display.end(), [](const auto& c) { return c && c->isActive; }))
    return {texts.deletedColumns, false};
  const bool isMain = focused->id() == mainTable;
  if (manager && manager->shouldRelaxMainTableRestriction(focused)) {
    if (tablesWithColumns(selection) == 0 && isMain) return {texts.oneColumn, false};
    if (manager->shouldRestrictMultipleTableSelection() && tablesWithColumns(selection) > 1)
      return {texts.dataRow, false};
    return {};
  }
  static const std::vector<dsrc::DataSourceColumnPtr> none;
  const auto* found = selectedColumnsOf(selection, focused);
  const auto& list = found ? *found : none;
  if (isMain && !hasActiveMandatoryColumn(focused) && list.size() == 1) return {texts.oneColumn, false};
  if (list.size() != 1 && !std::all_of(list.begin(), list.end(), activeMandatory)) return {};
  return {std::nullopt, true};
}

platform::async::Future<std::optional<std::string>> mandatoryRelationWarning(dsrc::DataSourceTablePtr focused,
                                                                           FieldSelection selection,
                                                                           dsrc::DataSourcePtr source,
                                                                           ColumnsBodyTexts texts) {
  if (!focused || !source) co_return std::nullopt;
  try {
    for (const auto& [owner, columns] : selection) {
      if (!owner || *owner == *focused) continue;
      auto asking = source->getMandatoryRelationships(owner);
      const auto required = co_await asking;
      for (const auto& target : required)
        if (target && target->id() == focused->id()) co_return texts.mandatoryRelation(focused->name(), owner->name());
    }
  } catch (...) {
    // The derived source cannot answer; no warning then.
  }
  co_return std::nullopt;
}

std::optional<std::string> removalRefusal(const ColumnTableSelectionManager* manager, const FieldSelection& proposed,
                                          const dsrc::DataSourceTablePtr& table, const ColumnsBodyTexts& texts) {
  if (!manager) return std::nullopt;
  if (manager->validateMainTableSelection(proposed, table)) {
    const auto violations = manager->getMandatoryColumnViolations(proposed);
    if (violations.empty()) return std::nullopt;
    return violations.front();
  }
  return proposed.size() == 1 ? texts.oneKey : texts.oneColumn;
}

TableMarks tableMarks(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection, bool reachable,
                      const ColumnsBodyTexts& texts) {
  TableMarks marks;
  const auto* selected = selectedColumnsOf(selection, table);
  marks.hasSelectedFields = selected && !selected->empty();
  bool selectedInactive = false;
  if (selected) {
    const auto display = table->displayColumns();
    for (const auto& c : *selected)
      if (c && !c->isActive && holdsColumn(display, c)) selectedInactive = true;
  }
  marks.problem = !table->isActive() || !reachable || selectedInactive;
  if (!table->isActive())
    marks.tooltip = texts.deletedTable;
  else if (!reachable)
    marks.tooltip = texts.brokenRelationTable;
  else if (selectedInactive)
    marks.tooltip = texts.deletedColumn;
  return marks;
}

ColumnMarks columnMarks(const dsrc::DataSourceColumnPtr& column, bool tableActive, bool tableReachable, bool selected,
                        bool lockedByManager, const ColumnsBodyTexts& texts) {
  ColumnMarks marks;
  marks.problem = !tableActive || !column->isActive || !tableReachable;
  marks.locked = lockedByManager || (marks.problem && !selected);
  marks.mandatory = !column->isNullable;
  if (!tableActive)
    marks.tooltip = texts.unavailableTable;
  else if (column->isActive)
    marks.tooltip = tableReachable ? std::nullopt : std::optional<std::string>(texts.brokenRelationColumn);
  else
    marks.tooltip = texts.deletedColumnFromModel;
  return marks;
}

bool applyEnabled(const FieldSelection& selection, const std::optional<std::set<Tsid>>& reachable,
                  const ColumnTableSelectionManager* manager,
                  const std::optional<std::vector<dsrc::DataSourceTablePtr>>& dataViewTables) {
  for (const auto& [table, columns] : selection) {
    if (std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c && !c->isActive; })) return false;
    if (reachable && table && !reachable->count(table->id()) && !columns.empty()) return false;
  }
  if (!manager) return true;
  if (manager->shouldRestrictMultipleTableSelection() && tablesWithColumns(selection) > 1) return false;
  return !manager->shouldRestrictApply(selection, dataViewTables);
}

std::vector<dsrc::DataSourceColumnPtr> shownColumns(const dsrc::DataSourceTablePtr& table,
                                                    const ColumnIdsByTable& keptColumnIds) {
  std::vector<dsrc::DataSourceColumnPtr> out;
  if (!table) return out;
  const auto kept = keptColumnIds.find(table->id());
  for (const auto& c : table->displayColumns()) {
    if (!c || c->isVirtual) continue;
    if (!c->isActive && (kept == keptColumnIds.end() || !inTables(kept->second, c->id))) continue;
    out.push_back(c);
  }
  return out;
}

SelectAllState selectAllState(const std::vector<dsrc::DataSourceColumnPtr>& shown,
                              const std::vector<dsrc::DataSourceColumnPtr>* selected) {
  if (!selected || selected->empty()) return SelectAllState::unticked;
  if (!shown.empty() && std::all_of(shown.begin(), shown.end(), [&](const auto& c) { return holdsColumn(*selected, c); }))
    return SelectAllState::ticked;
  return SelectAllState::mixed;
}

const std::vector<FormulaVirtualColumn>* virtualColumnsOf(const VirtualColumnsSelection& columns,
                                                          const dsrc::DataSourceTablePtr& table) {
  if (!table) return nullptr;
  for (const auto& [t, list] : columns)
    if (t && *t == *table) return &list;
  return nullptr;
}

void appendVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                         FormulaVirtualColumn column) {
  for (auto& [t, list] : columns)
    if (t && *t == *table) {
      list.push_back(std::move(column));
      return;
    }
  columns.emplace_back(table, std::vector<FormulaVirtualColumn>{std::move(column)});
}

bool replaceVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                          const FormulaVirtualColumn& before, FormulaVirtualColumn after) {
  for (auto& [t, list] : columns) {
    if (!t || !(*t == *table)) continue;
    auto at = std::find(list.begin(), list.end(), before);
    if (at == list.end()) return false;
    *at = std::move(after);
    return true;
  }
  return false;
}

void removeVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                         const FormulaVirtualColumn& column) {
  for (auto& [t, list] : columns)
    if (t && *t == *table) list.erase(std::remove(list.begin(), list.end(), column), list.end());
}

VirtualColumnDraft VirtualColumnDraft::open(std::optional<FormulaVirtualColumn> column) {
  VirtualColumnDraft draft;
  if (column) {
    draft.name = column->name;
    draft.isValid = true;
  }
  draft.column = std::move(column);
  return draft;
}

void VirtualColumnDraft::nameTyped(std::string text) {
  name = std::move(text);
  isDirty = true;
}

void VirtualColumnDraft::formulaReported(std::string storedForm) {
  formula = std::move(storedForm);
  isDirty = true;
}

void VirtualColumnDraft::validationReported(bool valid, bool validating) {
  isValid = valid;
  isValidating = validating;
  isDirty = true;
}

std::optional<std::string> VirtualColumnDraft::nameErrorText(const ColumnsBodyTexts& texts) const {
  if (trimmedText(name).empty()) return texts.nameError;
  return std::nullopt;
}

bool VirtualColumnDraft::canSave() const { return isDirty && isValid && !isValidating && !trimmedText(name).empty(); }

FormulaVirtualColumn VirtualColumnDraft::saved() const {
  const FormulaVirtualColumn start = column ? *column : FormulaVirtualColumn{};
  std::optional<std::string> newFormula;
  if (formula) newFormula = trimmedText(*formula);
  return start.edited(trimmedText(name), newFormula);
}

}  // namespace veltra::document_manager
