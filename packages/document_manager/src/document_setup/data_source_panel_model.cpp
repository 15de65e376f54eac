#include "veltra/document_manager/document_setup/data_source_panel_model.h"

#include <algorithm>

#include "veltra/persistence/data_sources/service.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

DataSourcePanelTexts englishPanelTexts() {
  DataSourcePanelTexts t;
  t.name = "Name";
  t.related = "Related";
  t.blocked = "This table is no longer available.";
  t.noColumnsBefore = "Table ";
  t.noColumnsAfter = " does not have any columns. Please insert at least one column before selecting it.";
  t.emptyTitle = "No data";
  t.emptyBefore = "You don't have data for the ";
  t.emptyAfter = " data source yet, please add data to the data source.";
  t.database = "Database";
  t.documentTemplate = "Document template";
  return t;
}

DataSourcePanelTexts portuguesePanelTexts() {
  DataSourcePanelTexts t;
  t.name = "Nome";
  t.related = "Relacionado";
  t.blocked = "Esta tabela já não está disponível.";
  t.noColumnsBefore = "A tabela ";
  t.noColumnsAfter = " não tem colunas. Por favor, insira pelo menos uma coluna antes de a selecionar.";
  t.emptyTitle = "Sem dados";
  t.emptyBefore = "Ainda não tem dados para a fonte de dados ";
  t.emptyAfter = ", por favor adicione dados à fonte de dados.";
  t.database = "Base de dados";
  t.documentTemplate = "Modelo de documentos";
  return t;
}

}  // namespace

std::string DataSourcePanelTexts::noColumns(const std::string& table) const {
  return noColumnsBefore + "\"" + table + "\"" + noColumnsAfter;
}

std::string DataSourcePanelTexts::emptyText(const std::string& label) const { return emptyBefore + label + emptyAfter; }

const DataSourcePanelTexts& dataSourcePanelTexts(bool portuguese) {
  static const DataSourcePanelTexts en = englishPanelTexts();
  static const DataSourcePanelTexts pt = portuguesePanelTexts();
  return portuguese ? pt : en;
}

std::string dataSourceLabel(const std::string& dataSourceName, bool portuguese) {
  const auto& texts = dataSourcePanelTexts(portuguese);
  if (dataSourceName == dsp::kDynamicTablesDataSourceName) return texts.database;
  if (dataSourceName == "derivedDataSource-document_manager") return texts.documentTemplate;
  return dataSourceName;
}

dsp::CategorizedTables orderedCategories(dsp::CategorizedTables categories) {
  std::stable_sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) {
    if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
    return *a.first < *b.first;  // byte order: capitals before small letters
  });
  return categories;
}

PanelReload panelReload(const dsp::CategorizedTables& categories, const PanelTables& current) {
  PanelReload out;
  std::set<Tsid> keep = current.related;
  if (current.main) keep.insert(*current.main);
  std::set<Tsid> all;
  for (const auto& [category, tables] : orderedCategories(categories)) {
    std::vector<std::pair<Tsid, std::string>> kept;
    for (const auto& table : tables) {
      if (!table) continue;
      all.insert(table->id());
      if (!table->isActive() && current.related.count(table->id())) out.softDeletedIds.insert(table->id());
      if (table->isActive() || keep.count(table->id())) kept.emplace_back(table->id(), table->name());
    }
    if (!kept.empty()) out.listing.emplace_back(category, std::move(kept));
  }
  out.selection = current;
  if (out.selection.main && !all.count(*out.selection.main)) out.selection.main.reset();
  std::set<Tsid> related;
  for (Tsid id : current.related)
    if (all.count(id) && id != out.selection.main) related.insert(id);
  out.selection.related = std::move(related);
  out.selectionChanged = !(out.selection == current);
  return out;
}

TableItemFlags tableItemFlags(Tsid table, const PanelTables& selection, const std::set<Tsid>& softDeletedIds) {
  TableItemFlags f;
  f.selected = selection.main == table;
  f.related = selection.related.count(table) != 0;
  f.softDeleted = softDeletedIds.count(table) != 0;
  f.softDeletedRelatedSelected = f.related && f.softDeleted;
  f.reselectBlocked = f.softDeleted && !f.related && !f.selected;
  if (f.reselectBlocked) f.enabled = false;
  else if (!selection.main) f.enabled = true;
  else if (f.selected && !f.related) f.enabled = true;
  else f.enabled = f.softDeletedRelatedSelected;
  return f;
}

bool chipPressable(const std::string& chip, const std::string& selectedChip, bool hasMainTable) {
  return !hasMainTable || chip == selectedChip;
}

async::Future<TableChoice> chooseTable(dsp::DataSourcePtr source, Tsid table, std::string tableName,
                                       PanelTables current, std::set<Tsid> softDeletedIds,
                                       DataSourcePanelTexts texts) {
  TableChoice choice{current, std::nullopt};
  if (!source) co_return choice;
  const auto flags = tableItemFlags(table, current, softDeletedIds);
  if (flags.softDeletedRelatedSelected) {
    choice.selection.related.erase(table);
    co_return choice;
  }
  auto walking = source->getTableNeighbours(table);
  const auto neighbours = co_await walking;
  std::set<Tsid> reachable(neighbours.tableIds.begin(), neighbours.tableIds.end());
  reachable.erase(table);
  if (flags.selected) {
    for (Tsid id : reachable) choice.selection.related.erase(id);
    choice.selection.main.reset();
    co_return choice;
  }
  auto reading = source->getSchemaTables();
  const auto schema = co_await reading;
  auto found = std::find_if(schema.begin(), schema.end(), [&](const auto& t) { return t && t->id() == table; });
  std::vector<dsp::DataSourceColumnPtr> columns;
  if (found != schema.end()) columns = (*found)->columns();
  const bool hasColumns =
      std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c && c->isActive && !c->isSystem; });
  if (!hasColumns) {
    choice.error = texts.noColumns(found != schema.end() ? (*found)->name() : tableName);
    co_return choice;
  }
  for (const auto& t : schema)
    if (t && t->isActive() && reachable.count(t->id())) choice.selection.related.insert(t->id());
  choice.selection.main = table;
  choice.selection.related.erase(table);
  co_return choice;
}

std::shared_ptr<DataSourcePanelModel> DataSourcePanelModel::create(Inputs inputs) {
  return std::shared_ptr<DataSourcePanelModel>(new DataSourcePanelModel(std::move(inputs)));
}

DataSourcePanelModel::DataSourcePanelModel(Inputs inputs) : inputs_(std::move(inputs)) {
  chip_ = inputs_.selectedDataSourceName;
  selection_.main = inputs_.mainSelected;
  selection_.related = inputs_.relatedSelected;
  dataSource_ = pick(chip_);
}

dsp::DataSourcePtr DataSourcePanelModel::pick(const std::string& name) const {
  for (const auto& source : inputs_.dataSources)
    if (source && source->dataSourceName() == name) return source;
  return inputs_.dataSources.empty() ? nullptr : inputs_.dataSources.front();
}

void DataSourcePanelModel::changed() {
  if (onChanged) onChanged();
}

bool DataSourcePanelModel::expanded(const std::string& category) const {
  auto found = expanded_.find(category);
  return found != expanded_.end() && found->second;
}

void DataSourcePanelModel::toggleCategory(const std::string& name) {
  expanded_[name] = !expanded(name);
  changed();
}

async::Future<void> DataSourcePanelModel::reload() {
  auto self = shared_from_this();
  const auto token = ++reloadToken_;
  auto source = pick(chip_);
  dataSource_ = source;
  if (!source) co_return;
  auto reading = source->categorizedSchemaTables();
  const auto categories = co_await reading;
  // A later reload (another chip, another list) was asked meanwhile: its answer is the one that counts.
  if (token != self->reloadToken_) co_return;
  auto reloaded = panelReload(categories, self->selection_);
  self->listing_ = std::move(reloaded.listing);
  self->softDeletedIds_ = std::move(reloaded.softDeletedIds);
  for (const auto& [category, tables] : self->listing_)
    if (category) self->expanded_.emplace(*category, false);
  ++self->reloadsApplied_;
  if (reloaded.selectionChanged) {
    self->selection_ = reloaded.selection;
    if (self->inputs_.onSelectionChanged) self->inputs_.onSelectionChanged(self->selection_.main, self->selection_.related);
  }
  self->changed();
}

async::Future<void> DataSourcePanelModel::pressChip(std::string name) {
  auto self = shared_from_this();
  if (!chipPressable(name, chip_, selection_.main.has_value())) co_return;
  chip_ = name;
  changed();
  auto reloading = reload();
  co_await reloading;
  if (self->inputs_.onDataSourceChanged) self->inputs_.onDataSourceChanged(name);
}

async::Future<void> DataSourcePanelModel::toggleTable(Tsid table) {
  auto self = shared_from_this();
  const auto flags = tableItemFlags(table, selection_, softDeletedIds_);
  if (!flags.enabled || !dataSource_) co_return;
  std::string name;
  for (const auto& [category, tables] : listing_)
    for (const auto& [id, tableName] : tables)
      if (id == table) name = tableName;
  auto choosing = chooseTable(dataSource_, table, name, selection_, softDeletedIds_,
                              dataSourcePanelTexts(inputs_.portuguese));
  auto choice = co_await choosing;
  if (choice.error && self->onError) self->onError(*choice.error);
  self->selection_ = choice.selection;
  if (self->inputs_.onSelectionChanged) self->inputs_.onSelectionChanged(self->selection_.main, self->selection_.related);
  self->changed();
}

void DataSourcePanelModel::update(std::vector<dsp::DataSourcePtr> dataSources, std::string selectedDataSourceName,
                                  std::optional<Tsid> mainSelected, std::set<Tsid> relatedSelected) {
  bool reloadNeeded = false;
  if (selectedDataSourceName != chip_) {
    chip_ = std::move(selectedDataSourceName);
    reloadNeeded = true;
  }
  if (dataSources != inputs_.dataSources) {
    inputs_.dataSources = std::move(dataSources);
    reloadNeeded = true;
  }
  selection_.main = mainSelected;
  selection_.related = std::move(relatedSelected);
  if (reloadNeeded) async::unawaited(reload());
  changed();
}

}  // namespace veltra::document_manager
