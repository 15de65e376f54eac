#include "veltra/match_analysis/data_source_integration.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/platform/sql/case_folding.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::match_analysis {

using nlohmann::json;
using persistence::DynamicValue;

std::shared_ptr<ds::DerivedDataViewDataSource> DocumentManagerDataSourceIntegration::dataSource() const {
  for (const auto& source : sources_ ? sources_() : std::vector<std::shared_ptr<ds::DataSource>>{}) {
    if (auto derived = std::dynamic_pointer_cast<ds::DerivedDataViewDataSource>(source)) return derived;
  }
  throw MatchAnalysisStateError("Dirareda Rariroz Data Source not found");
}

Future<std::vector<Instantiation>> DocumentManagerDataSourceIntegration::getInstantiations() {
  auto source = dataSource();
  auto groups = co_await source->categorizedSchemaTables();
  std::vector<Instantiation> out;
  for (const auto& [name, tables] : groups) {
    if (!name) continue;
    Instantiation i{*name, {}};
    for (const auto& t : tables) i.dataViews.push_back(DataViewData{t->id(), t->name()});
    out.push_back(std::move(i));
  }
  co_return out;
}

Future<std::vector<DataViewColumnData>> DocumentManagerDataSourceIntegration::getColumnsByDataViewId(Tsid dataViewId) {
  auto source = dataSource();
  auto flat = co_await source->getFlatColumns(dataViewId);
  std::vector<DataViewColumnData> out;
  for (auto& c : flat) out.push_back(DataViewColumnData{std::move(c), dataViewId});
  co_return out;
}

Future<std::vector<DataViewColumnData>> mappedColumnsOf(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                        TeamMappingColumns mapping) {
  std::vector<DataViewColumnData> out;
  std::map<Tsid, std::vector<DataViewColumnData>> byView;
  for (const auto& m : {mapping.teamNameColumn, mapping.teamLogoColumn, mapping.playerNameColumn,
                        mapping.playerJerseyNumberColumn, mapping.playerFieldPositionColumn, mapping.playerPhotoColumn}) {
    if (!m) continue;
    if (!byView.count(m->dataViewId)) byView[m->dataViewId] = co_await integration->getColumnsByDataViewId(m->dataViewId);
    const auto& columns = byView[m->dataViewId];
    auto it = std::find_if(columns.begin(), columns.end(), [&](const DataViewColumnData& c) { return c.id() == m->id; });
    if (it == columns.end()) {
      throw MatchAnalysisStateError("Column " + m->id.toDecimal() + " not found in data view " + m->dataViewId.toDecimal());
    }
    out.push_back(*it);
  }
  co_return out;
}

Future<std::shared_ptr<TeamColumnsReader>> teamsReaderFor(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                          TeamMappingColumns mapping) {
  auto source = integration->dataSource();
  auto columns = co_await mappedColumnsOf(integration, mapping);
  std::optional<Tsid> teamName;
  if (mapping.teamNameColumn) teamName = mapping.teamNameColumn->id;
  co_return co_await TeamsDataViewReader::open(source, std::move(columns), teamName);
}

namespace {

std::optional<std::string> labelOf(const DynamicValue& v) {
  auto entry = dynamic_database_manager::readOptionEntry(v);
  if (!entry) return std::nullopt;
  return entry->value;
}

// A column whose cells are option entries, which the team rules read as their labels.
bool withOptionLabels(const ds::DataSourceColumn& column) {
  const auto type = column.type.columnType;
  return type == persistence::ColumnType::singleSelect || type == persistence::ColumnType::exclusiveSelect ||
         type == persistence::ColumnType::multiSelect;
}

json plain(const DynamicValue& v) {
  if (v.isNull()) return nullptr;
  if (v.is<bool>()) return v.get<bool>();
  if (v.is<Tsid>()) return v.get<Tsid>().toLong();
  if (v.is<std::string>()) return v.get<std::string>();
  if (v.is<std::int64_t>()) return v.get<std::int64_t>();
  if (v.is<double>()) return v.get<double>();
  if (v.is<nlohmann::ordered_json>()) return json::parse(v.get<nlohmann::ordered_json>().dump());
  if (v.is<persistence::DynamicList>()) {
    json list = json::array();
    for (const auto& item : v.get<persistence::DynamicList>()) list.push_back(plain(item));
    return list;
  }
  return persistence::describe(v);
}

}  // namespace

json TeamsDataViewReader::valueOf(const DynamicValue& value, const ds::DataSourceColumn& column) {
  const auto type = column.type.columnType;
  if (type == persistence::ColumnType::singleSelect || type == persistence::ColumnType::exclusiveSelect) {
    // Only an option entry counts; anything else in the cell is no position.
    auto label = labelOf(value);
    return label ? json(*label) : json(nullptr);
  }
  if (type == persistence::ColumnType::multiSelect) {
    if (!value.is<persistence::DynamicList>()) return nullptr;
    std::string joined;
    for (const auto& item : value.get<persistence::DynamicList>()) {
      auto label = labelOf(item);
      if (!label) return nullptr;
      joined += (joined.empty() ? "" : ", ") + *label;
    }
    return joined.empty() ? json(nullptr) : json(joined);
  }
  return plain(value);
}

Future<std::shared_ptr<TeamColumnsReader>> TeamsDataViewReader::open(std::shared_ptr<ds::DataSource> source,
                                                                     std::vector<DataViewColumnData> mappedColumns,
                                                                     std::optional<Tsid> teamNameColumnId) {
  auto reader = std::make_shared<TeamsDataViewReader>();
  reader->teamNameColumnId_ = teamNameColumnId;
  std::vector<Tsid> viewIds;
  for (const auto& c : mappedColumns) {
    reader->columns_.emplace(c.id(), c);
    if (std::find(viewIds.begin(), viewIds.end(), c.dataViewId) == viewIds.end()) viewIds.push_back(c.dataViewId);
  }
  platform::tsid::TsidGenerator ids;
  for (Tsid viewId : viewIds) {
    std::vector<Tsid> columnIds;
    for (const auto& c : mappedColumns) {
      if (c.dataViewId == viewId) columnIds.push_back(c.id());
    }
    // Nothing of it is stored: a transient view under a creator id of its own.
    std::vector<Tsid> sourceIds{viewId};
    std::string prefix = "Transient Data View " + viewId.toDecimal();
    auto view = co_await source->createDataView(std::move(sourceIds), std::move(columnIds), ids.next(),
                                                std::move(prefix), false, true);
    view->close();
    reader->views_.emplace(viewId, view);
  }
  co_return std::static_pointer_cast<TeamColumnsReader>(reader);
}

namespace {

const std::string& rowOf(const ds::ColumnValuePtr& value, Tsid column) {
  auto* keyed = dynamic_cast<const dynamic_database_manager::DynamicColumnValue*>(value.get());
  if (!keyed) throw MatchAnalysisStateError("A value of column " + column.toDecimal() + " has no row");
  return keyed->rowId;
}

// The user-defined tables' view under a chain of derived views, with the filters each derived view adds to a read
// through it; none when the chain ends elsewhere.
Future<std::pair<std::shared_ptr<dynamic_database_manager::DynamicTableDataView>, ds::FilterExpressionPtr>>
tablesViewOf(ds::DataViewPtr view) {
  ds::FilterExpressionPtr filter;
  while (auto derived = std::dynamic_pointer_cast<ds::DerivedDataView>(view)) {
    filter = derived->combineFilter(co_await derived->resolvedFilter(true), filter);
    view = derived->baseDataView;
  }
  co_return std::make_pair(std::dynamic_pointer_cast<dynamic_database_manager::DynamicTableDataView>(view), filter);
}

// A text column's equality filter ignores case by the connection's folding; the teams are grouped by the same.
std::string folded(const std::string& text) { return platform::sql::foldCase(text); }

}  // namespace

Future<std::shared_ptr<const TeamsDataViewReader::TableRows>> TeamsDataViewReader::readTable(
    ds::DataViewPtr view, DataViewColumnData wanted) {
  auto tables = co_await tablesViewOf(std::move(view));
  if (!tables.first) co_return nullptr;
  const Tsid table = wanted.column.path.targetTable().id;
  auto read = std::make_shared<TableRows>();
  std::vector<ds::FlatColumnPath> paths;
  for (const auto& [id, c] : columns_) {
    if (c.dataViewId != wanted.dataViewId || c.column.path.targetTable().id != table) continue;
    read->columns.push_back(id);
    paths.push_back(c.column.path);
  }
  std::optional<ds::FlatColumnPath> teamPath;
  if (teamNameColumnId_) {
    auto team = columns_.find(*teamNameColumnId_);
    if (team != columns_.end() && team->second.dataViewId == wanted.dataViewId) teamPath = team->second.column.path;
  }
  read->withTeam = teamPath.has_value();
  read->rows = co_await tables.first->getRowValuesGroupedBy(std::move(paths), std::move(teamPath), tables.second);
  // Rows come in their keys' numeric order, which is their texts' order as well while the keys have one length: then
  // the keyed reads below need no sort and find no identifier twice. Checked in the teams' pass where there is one.
  const auto& rows = read->rows;
  auto inOrderAt = [&](std::size_t i) { return i == 0 || rows[i - 1].rowId < rows[i].rowId; };
  bool inOrder = true;
  if (!read->withTeam) {
    for (std::size_t i = 0; i < rows.size() && inOrder; ++i) inOrder = inOrderAt(i);
  } else {
    // Each row's team found once for all the columns read with it. A row looks its text up as stored; only a text
    // not seen before is folded. The keys are the rows' own texts, which stay where they are.
    std::unordered_map<std::string_view, std::int32_t> byText;
    std::unordered_map<std::string, std::int32_t> known;
    std::vector<std::string> texts;
    bool allTexts = true;
    read->teamOfRow.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      inOrder = inOrder && inOrderAt(i);
      if (!r.group.is<std::string>()) {  // no text: no team name equals it
        read->teamOfRow.push_back(-1);
        allTexts = false;
        continue;
      }
      const std::string& text = r.group.get<std::string>();
      auto [at, added] = byText.try_emplace(text, 0);
      if (added) {
        auto team = known.try_emplace(folded(text), static_cast<std::int32_t>(read->teams.size())).first;
        if (team->second == static_cast<std::int32_t>(read->teams.size())) read->teams.push_back(team->first);
        at->second = team->second;
        texts.push_back(text);
      }
      read->teamOfRow.push_back(at->second);
    }
    if (allTexts) read->teamTexts = std::move(texts);
  }
  read->keyedAsRead = inOrder;
  for (Tsid id : read->columns) tables_[id] = read;
  co_return read;
}

namespace {

using ReadValues = std::vector<std::pair<std::string, json>>;

// The values as read, keyed by row; the last value read of a row wins. Sorted once rather than inserted one by
// one: rows come in their keys' numeric order, which is not the order of their decimal texts.
SharedColumnValues keyedValues(ReadValues read) {
  auto byRow = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(read.begin(), read.end(), byRow)) std::stable_sort(read.begin(), read.end(), byRow);
  // In key order, each entry goes straight to the end.
  ColumnValues out;
  out.reserve(read.size());
  for (auto& r : read) {
    if (!out.empty() && out.rbegin()->first == r.first) {
      out.rbegin()->second = std::move(r.second);
    } else {
      out.emplace_hint(out.end(), std::move(r.first), std::move(r.second));
    }
  }
  return std::make_shared<const ColumnValues>(std::move(out));
}

}  // namespace

Future<const TeamsDataViewReader::TableRows*> TeamsDataViewReader::tableOf(DataViewColumnData data) {
  if (!tables_.count(data.id())) {
    auto read = co_await readTable(views_.at(data.dataViewId), data);
    if (read) tables_[data.id()] = read;
  }
  auto found = tables_.find(data.id());
  co_return found == tables_.end() ? nullptr : found->second.get();
}

// Made whole before it is kept, so a failure leaves nothing half made.
const SharedColumnValues& TeamsDataViewReader::allOf(const DataViewColumnData& data, const TableRows& t) {
  auto rows = all_.find(data.id());
  if (rows == all_.end()) {
    const std::size_t at = t.at(data.id());
    const auto& type = *data.column.column;
    ReadValues made;
    made.reserve(t.rows.size());
    for (const auto& r : t.rows) made.emplace_back(r.rowId, valueOf(r.values[at], type));
    rows = all_.emplace(data.id(), keyedValues(std::move(made))).first;
  }
  return rows->second;
}

const TeamsDataViewReader::TeamGroups& TeamsDataViewReader::groupsOf(const DataViewColumnData& data,
                                                                     const TableRows& t) {
  auto teams = byTeam_.find(data.id());
  if (teams == byTeam_.end()) {
    const std::size_t at = t.at(data.id());
    const auto& type = *data.column.column;
    std::vector<ReadValues> made(t.teams.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      if (t.teamOfRow[i] < 0) continue;
      const auto& r = t.rows[i];
      made[static_cast<std::size_t>(t.teamOfRow[i])].emplace_back(r.rowId, valueOf(r.values[at], type));
    }
    TeamGroups shared;
    shared.reserve(made.size());
    for (std::size_t k = 0; k < made.size(); ++k) shared.emplace(t.teams[k], keyedValues(std::move(made[k])));
    teams = byTeam_.emplace(data.id(), std::move(shared)).first;
  }
  return teams->second;
}

SharedColumnValues TeamsDataViewReader::teamOf(const TeamGroups& groups, const std::string& teamName) {
  auto rows = groups.find(folded(teamName));
  return rows == groups.end() ? std::make_shared<const ColumnValues>() : rows->second;
}

// The caller holds the reader for as long as its reads run.
Future<SharedColumnValues> TeamsDataViewReader::read(MappedColumn column, std::optional<std::string> teamName) {
  auto found = columns_.find(column.id);
  if (found == columns_.end()) throw MatchAnalysisStateError("Column " + column.id.toDecimal() + " is not mapped");
  const DataViewColumnData data = found->second;
  const TableRows* table = co_await tableOf(data);
  const bool byTeam = teamName && teamNameColumnId_;
  if (table && !byTeam) co_return allOf(data, *table);
  if (table && table->withTeam) co_return teamOf(groupsOf(data, *table), *teamName);
  // A view that reads no tables together, or a team name in another data view: one read under the team name's
  // equality filter.
  auto view = views_.at(data.dataViewId);
  ds::FilterExpressionPtr filter;
  if (byTeam) {
    filter = view->getFilterExpressionBuilder()->equals(*teamNameColumnId_, ds::LiteralFilterValue::fromObject(*teamName));
  }
  auto values = co_await view->getValuesByColumnPath(data.column.path, filter);
  ReadValues out;
  out.reserve(values.size());
  for (const auto& v : values) out.emplace_back(rowOf(v, column.id), valueOf(v->value(), *data.column.column));
  co_return keyedValues(std::move(out));
}

std::vector<std::vector<std::size_t>> TeamsDataViewReader::keyedRowsOfTeams(const TableRows& t) {
  std::vector<std::vector<std::size_t>> out(t.teams.size());
  std::vector<std::size_t> counts(t.teams.size());
  for (std::int32_t k : t.teamOfRow)
    if (k >= 0) ++counts[static_cast<std::size_t>(k)];
  for (std::size_t k = 0; k < out.size(); ++k) out[k].reserve(counts[k]);
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    if (t.teamOfRow[i] >= 0) out[static_cast<std::size_t>(t.teamOfRow[i])].push_back(i);
  }
  if (t.keyedAsRead) return out;
  auto byRow = [&](std::size_t a, std::size_t b) { return t.rows[a].rowId < t.rows[b].rowId; };
  for (auto& rows : out) {
    if (!std::is_sorted(rows.begin(), rows.end(), byRow)) std::stable_sort(rows.begin(), rows.end(), byRow);
    // Of a run of equal identifiers the last one read stays, as keyedValues keeps it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i + 1 < rows.size() && t.rows[rows[i]].rowId == t.rows[rows[i + 1]].rowId) continue;
      rows[kept++] = rows[i];
    }
    rows.resize(kept);
  }
  return out;
}

Future<std::optional<TeamsRowCells>> TeamsDataViewReader::readTeamRows(std::vector<MappedColumn> columns,
                                                                       std::vector<std::string> teamNames) {
  std::vector<DataViewColumnData> data;
  data.reserve(columns.size());
  for (const auto& c : columns) {
    auto found = columns_.find(c.id);
    if (found == columns_.end()) throw MatchAnalysisStateError("Column " + c.id.toDecimal() + " is not mapped");
    data.push_back(found->second);
  }
  if (data.empty() || !teamNameColumnId_) co_return std::nullopt;
  const TableRows* table = co_await tableOf(data.front());
  if (!table || !table->withTeam) co_return std::nullopt;
  for (const auto& d : data) {
    if (co_await tableOf(d) != table) co_return std::nullopt;
  }
  // Where each column sits in a row, and whether its cells are option entries, found once.
  std::vector<std::size_t> at;
  std::vector<bool> plainColumn;
  at.reserve(data.size());
  for (const auto& d : data) {
    at.push_back(table->at(d.id()));
    plainColumn.push_back(!withOptionLabels(*d.column.column));
  }
  const auto rowsOfTeams = keyedRowsOfTeams(*table);
  std::unordered_map<std::string, std::size_t> teamAt;
  teamAt.reserve(table->teams.size());
  for (std::size_t k = 0; k < table->teams.size(); ++k) teamAt.emplace(table->teams[k], k);
  TeamsRowCells out(teamNames.size());
  for (std::size_t n = 0; n < teamNames.size(); ++n) {
    auto& cells = out[n];
    cells.width = data.size();
    auto team = teamAt.find(folded(teamNames[n]));
    if (team == teamAt.end()) continue;
    const auto& rows = rowsOfTeams[team->second];
    cells.cells.reserve(rows.size() * data.size());
    for (std::size_t r : rows) {
      const auto& values = table->rows[r].values;
      for (std::size_t c = 0; c < data.size(); ++c) {
        // The common cells made where they are kept; valueOf gives the same.
        const DynamicValue& v = values[at[c]];
        if (plainColumn[c] && v.is<std::string>()) {
          cells.cells.emplace_back(std::in_place_type<std::string>, v.get<std::string>());
        } else if (plainColumn[c] && v.is<std::int64_t>()) {
          cells.cells.emplace_back(std::in_place_type<json>, v.get<std::int64_t>());
        } else {
          cells.cells.emplace_back(std::in_place_type<json>, valueOf(v, *data[c].column.column));
        }
      }
    }
  }
  co_return out;
}

Future<std::vector<std::string>> TeamsDataViewReader::readDistinctTexts(MappedColumn column, std::string columnName) {
  auto found = columns_.find(column.id);
  if (found == columns_.end()) throw MatchAnalysisStateError("Column " + column.id.toDecimal() + " is not mapped");
  const DataViewColumnData data = found->second;
  const TableRows* table = co_await tableOf(data);
  if (!table) co_return co_await TeamColumnsReader::readDistinctTexts(std::move(column), std::move(columnName));
  const auto& type = *data.column.column;
  // A stored text of a column without options is its own value: it is compared where the rows keep it.
  const bool withOptions = withOptionLabels(type);
  // The team column itself, each row's team a text and the rows keyed as read: its distinct texts were found with
  // the teams.
  if (table->keyedAsRead && table->teamTexts && !withOptions && teamNameColumnId_ && data.id() == *teamNameColumnId_)
    co_return *table->teamTexts;
  // The rows in the order read() keys them (their identifiers' text order, the last of equal identifiers kept),
  // without a keyed value made for each.
  const auto& rows = table->rows;
  std::vector<std::size_t> order;
  if (!table->keyedAsRead) {
    order.resize(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto byRow = [&](std::size_t a, std::size_t b) { return rows[a].rowId < rows[b].rowId; };
    if (!std::is_sorted(order.begin(), order.end(), byRow)) std::stable_sort(order.begin(), order.end(), byRow);
  }
  const std::size_t n = rows.size();
  auto rowAt = [&](std::size_t i) { return table->keyedAsRead ? i : order[i]; };
  const std::size_t at = table->at(data.id());
  std::vector<std::string> distinct;
  std::unordered_set<std::string_view> seen;
  // Texts that valueOf made, kept in place while `seen` looks at them.
  std::deque<std::string> made;
  for (std::size_t i = 0; i < n; ++i) {
    if (!table->keyedAsRead && i + 1 < n && rows[order[i]].rowId == rows[order[i + 1]].rowId) continue;
    const DynamicValue& cell = rows[rowAt(i)].values[at];
    std::string_view text;
    if (!withOptions && cell.is<std::string>()) {
      text = cell.get<std::string>();
    } else {
      json value = valueOf(cell, type);
      if (!value.is_string()) throw MatchAnalysisStateError("The value of the column " + columnName + " is not a text");
      text = made.emplace_back(std::move(value.get_ref<std::string&>()));
    }
    if (seen.insert(text).second) distinct.emplace_back(text);
  }
  co_return distinct;
}

Future<TeamsColumnValues> TeamsDataViewReader::readTeams(MappedColumn column, std::vector<std::string> teamNames) {
  auto found = columns_.find(column.id);
  if (found == columns_.end()) throw MatchAnalysisStateError("Column " + column.id.toDecimal() + " is not mapped");
  const DataViewColumnData data = found->second;
  const TableRows* table = co_await tableOf(data);
  if (!table || !teamNameColumnId_ || !table->withTeam) {
    co_return co_await TeamColumnsReader::readTeams(column, std::move(teamNames));
  }
  const TeamGroups& groups = groupsOf(data, *table);
  TeamsColumnValues out;
  out.reserve(teamNames.size());
  for (const auto& name : teamNames) out.push_back(teamOf(groups, name));
  co_return out;
}

}  // namespace veltra::match_analysis
