// The view's side of graph rows: reading and creating them, the rows of one table and the rows related to given
// rows arranged as a graph, and keeping the cached graph rows current when stored rows change.

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <set>

namespace veltra::dynamic_database_manager {

using persistence::DynamicSingleTableRow;
using persistence::TableUpdateAction;

namespace {

bool holdsId(const std::vector<Tsid>& ids, Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

ds::FilterValuePtr tsidLiteral(Tsid id) { return ds::LiteralFilterValue::fromObject(ds::FilterRawValue(id)); }

// An AND of one equality per key column and value.
ds::FilterExpressionPtr primaryKeyFilter(ds::BaseFilterExpressionBuilder& builder, const DynamicColumnValues& keys) {
  std::vector<ds::FilterExpressionPtr> conditions;
  for (const auto& [column, value] : keys)
    if (value.is<Tsid>()) conditions.push_back(builder.equals(column, tsidLiteral(value.get<Tsid>()), false));
  return builder.and_(std::move(conditions), false);
}

std::string keyValuesText(const DynamicColumnValues& keys) {
  std::string out = "{";
  for (const auto& [column, value] : keys) {
    if (out.size() > 1) out += ", ";
    out += column.toDecimal() + ": " + persistence::describe(value);
  }
  return out + "}";
}

const platform::logging::Logger& graphViewLog() {
  static const platform::logging::Logger log("DynamicTableDataView");
  return log;
}

// The graph keys of rows read along joins, as the rows of a graph row name themselves, and the place of each row
// among those read: each table's key columns are found once, and a row with one id column is found by its table
// and id, so a row that many joined rows share (a record's root) has its key made once. Both look-ups are open
// tables over the places: a node per row read, and a copy of its key, cost more than making the key.
class RelatedRowKeys {
 public:
  explicit RelatedRowKeys(std::weak_ptr<DynamicTableDataView> view) : view_(std::move(view)) {}
  const std::vector<Tsid>& columnsOf(Tsid table) { return tableOf(table).columns; }
  // The row's place, and whether it is new; the keys by place are taken at the end.
  std::pair<std::size_t, bool> placeOf(Tsid table, const DynamicColumnValues& values) {
    const auto& known = tableOf(table);
    const bool viewLives = !view_.expired();
    std::optional<Tsid> single;
    if (viewLives && known.columns.size() == 1)
      if (auto v = values.find(known.columns.front()); v != values.end() && v->second.is<Tsid>())
        single = v->second.get<Tsid>();
    if (single)
      if (const auto place = singlePlace(table, *single)) return {*place, false};
    // Room for the whole text at once: grown as it is written, it was copied twice on the way.
    std::string key;
    key.reserve(known.prefix.size() + 24 + 48 * known.columns.size());
    key += known.prefix;
    if (viewLives) appendRowIdTextOf(key, known.columns, values);
    // By the text as well: the key names the row, whatever kind of value its id is held as.
    const auto found = textPlace(std::move(key));
    if (single) addSingle(table, *single, found.first);
    return found;
  }
  std::string takeKey(std::size_t place) { return std::move(keys_[place]); }

 private:
  struct Table {
    Tsid id;
    std::vector<Tsid> columns;
    std::string prefix;  // "<table>:"
  };
  // Few tables take part in a read: a list is searched faster than a map.
  const Table& tableOf(Tsid table) {
    for (const auto& t : tables_)
      if (t.id == table) return t;
    auto view = view_.lock();
    tables_.push_back(Table{table, view ? view->graphKeyColumnIds(table) : std::vector<Tsid>{}, table.toDecimal() + ":"});
    return tables_.back();
  }
  static std::size_t mask(const std::vector<std::uint32_t>& slots) { return slots.size() - 1; }
  // Slots hold a place (or an entry) plus one; zero is free. Kept under half full.
  static void reserveSlots(std::vector<std::uint32_t>& slots, std::size_t used) {
    if ((used + 1) * 2 <= slots.size()) return;
    slots.assign(std::max<std::size_t>(64, slots.size() * 2), 0);
  }
  std::pair<std::size_t, bool> textPlace(std::string&& key) {
    const std::size_t hash = std::hash<std::string_view>()(key);
    if ((keys_.size() + 1) * 2 > textSlots_.size()) {
      reserveSlots(textSlots_, keys_.size());
      for (std::uint32_t k = 0; k < keys_.size(); ++k) putText(hashes_[k], k);
    }
    for (std::size_t i = hash & mask(textSlots_);; i = (i + 1) & mask(textSlots_)) {
      const std::uint32_t at = textSlots_[i];
      if (at == 0) {
        textSlots_[i] = static_cast<std::uint32_t>(keys_.size() + 1);
        keys_.push_back(std::move(key));
        hashes_.push_back(hash);
        return {keys_.size() - 1, true};
      }
      if (hashes_[at - 1] == hash && keys_[at - 1] == key) return {at - 1, false};
    }
  }
  void putText(std::size_t hash, std::uint32_t place) {
    std::size_t i = hash & mask(textSlots_);
    while (textSlots_[i] != 0) i = (i + 1) & mask(textSlots_);
    textSlots_[i] = place + 1;
  }
  static std::size_t singleHash(Tsid table, Tsid id) {
    const std::size_t h = std::hash<Tsid>()(table);
    return h ^ (std::hash<Tsid>()(id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
  std::optional<std::size_t> singlePlace(Tsid table, Tsid id) const {
    if (singleSlots_.empty()) return std::nullopt;
    for (std::size_t i = singleHash(table, id) & mask(singleSlots_);; i = (i + 1) & mask(singleSlots_)) {
      const std::uint32_t at = singleSlots_[i];
      if (at == 0) return std::nullopt;
      const auto& e = singles_[at - 1];
      if (e.table == table && e.id == id) return e.place;
    }
  }
  void addSingle(Tsid table, Tsid id, std::size_t place) {
    if (singlePlace(table, id)) return;
    if ((singles_.size() + 1) * 2 > singleSlots_.size()) {
      reserveSlots(singleSlots_, singles_.size());
      for (std::uint32_t k = 0; k < singles_.size(); ++k) putSingle(k);
    }
    singles_.push_back(Single{table, id, place});
    putSingle(static_cast<std::uint32_t>(singles_.size() - 1));
  }
  void putSingle(std::uint32_t entry) {
    const auto& e = singles_[entry];
    std::size_t i = singleHash(e.table, e.id) & mask(singleSlots_);
    while (singleSlots_[i] != 0) i = (i + 1) & mask(singleSlots_);
    singleSlots_[i] = entry + 1;
  }
  struct Single {
    Tsid table;
    Tsid id;
    std::size_t place;
  };
  std::weak_ptr<DynamicTableDataView> view_;
  std::deque<Table> tables_;  // what columnsOf hands out stays put
  std::vector<std::string> keys_;
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> textSlots_;
  std::vector<Single> singles_;
  std::vector<std::uint32_t> singleSlots_;
};

}  // namespace

// ---- keys ----

std::vector<DataSourceColumnPtr> DynamicTableDataView::junctionColumns() const {
  std::vector<DataSourceColumnPtr> out;
  for (const auto& node : allJoinNodes(joins_.nodes)) {
    // A junction table carries the id of its relation.
    if (node.sourceTable != node.relationId || !holdsId(relationIds_, node.relationId)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const auto& c) { return c->id == node.sourceProperty; })) continue;
    out.push_back(std::make_shared<DynamicDataSourceColumn>(node.sourceProperty, node.sourceTable,
                                                            persistence::DynamicColumnType::tsid, "", std::nullopt,
                                                            false, true));
  }
  return out;
}

std::vector<Tsid> DynamicTableDataView::graphKeyColumnIds(Tsid tableId) const {
  std::vector<Tsid> out;
  for (const auto& c : getPrimaryKeyColumns(tableId)) out.push_back(c->id);
  if (!out.empty()) return out;
  for (const auto& c : junctionColumns())
    if (c->tableId == tableId) out.push_back(c->id);
  std::sort(out.begin(), out.end());
  return out;
}

Future<std::optional<SqlCondition>> DynamicTableDataView::graphWhereFor(ds::FilterExpressionPtr f,
                                                                       std::vector<DataSourceColumnPtr> more) {
  if (!f) return Future<std::optional<SqlCondition>>::value(std::nullopt);
  auto columns = allColumns;
  for (auto& c : junctionColumns()) columns.push_back(std::move(c));
  for (auto& c : more) columns.push_back(std::move(c));
  return optionalFilterSql(std::move(f), std::move(columns), source_->services().options);
}

Future<JoinMetadata> DynamicTableDataView::getJoinNodesFromATable(Tsid tableId) {
  return source_->cachedTableJoins(tableId, relationIds_);
}

// ---- reading ----

Future<std::vector<DynamicDataViewTableRowPtr>> DynamicTableDataView::fetchTableRows(Tsid tableId,
                                                                                    ds::FilterExpressionPtr filter) {
  auto self = this->self();
  self->assertValid();
  auto rows = co_await self->selectTableRows(tableId, std::move(filter), true);
  auto out = self->graphTableRowsOf(tableId, std::move(rows));
  if (!out.empty() && self->hasVirtualColumnsOf(tableId)) co_await self->enrichTableRows(out);
  co_return out;
}

std::vector<DynamicDataViewTableRowPtr> DynamicTableDataView::graphTableRowsOf(
    Tsid tableId, std::vector<persistence::DynamicTableRow> rows) {
  const auto keys = graphKeyColumnIds(tableId);
  std::vector<DynamicDataViewTableRowPtr> out;
  std::set<std::string> seen;
  std::weak_ptr<DynamicTableDataView> weak = self();
  for (auto& r : rows) {
    auto values = r.readTable(tableId);
    if (!values) throw ds::DataSourceStateError("A row read from table " + tableId.toDecimal() + " holds none of its values");
    if (!seen.insert(rowIdTextOf(keys, *values)).second) continue;
    out.push_back(std::make_shared<DynamicDataViewTableRow>(tableId, std::move(*values), weak, false));
  }
  return out;
}

Future<std::vector<DynamicColumnValues>> DynamicTableDataView::readGraphRootRows(Tsid rootTableId) {
  auto self = this->self();
  self->assertValid();
  auto rows = co_await self->selectTableRows(rootTableId, self->limitedFilter(self->filter), false);
  const auto keys = self->graphKeyColumnIds(rootTableId);
  std::vector<DynamicColumnValues> out;
  out.reserve(rows.size());
  // A root row joined to several rows of another table comes back once per joined row: one record each.
  std::set<std::string> seen;
  for (auto& r : rows) {
    auto values = r.readTable(rootTableId);
    if (!values) throw ds::DataSourceStateError("A row read from table " + rootTableId.toDecimal() + " holds none of its values");
    if (seen.insert(rowIdTextOf(keys, *values)).second) out.push_back(std::move(*values));
  }
  co_return out;
}

Future<std::vector<ds::DataViewGraphRowPtr>> DynamicTableDataView::getGraphRows(Tsid rootTableId) {
  auto self = this->self();
  self->graphRootTableId_ = rootTableId;
  auto rows = co_await self->readGraphRootRows(rootTableId);
  if (!self->graphRows_) {
    std::vector<DynamicDataViewGraphRowPtr> made;
    std::vector<DynamicDataViewGraphTableRowPtr> roots;
    made.reserve(rows.size());
    for (auto& values : rows) {
      made.push_back(DynamicDataViewGraphRow::create(self, rootTableId, std::move(values), false, false));
      roots.push_back(made.back()->rootTableRow());
    }
    co_await self->enrichGraphTableRows(std::move(roots));
    // Another reader may have filled the cache meanwhile: the rows it handed out stay the cached ones.
    if (!self->graphRows_) self->graphRows_ = std::move(made);
  }
  co_return std::vector<ds::DataViewGraphRowPtr>(self->graphRows_->begin(), self->graphRows_->end());
}

Future<ds::DataViewGraphRowPtr> DynamicTableDataView::createGraphRow(Tsid rootTableId) {
  auto self = this->self();
  self->graphRootTableId_ = rootTableId;
  if (!holdsId(self->joins_.participantTablesIds, rootTableId))
    throw graphArgumentError("rootTableId", "Table is not part of the data view");
  auto keys = self->getPrimaryKeyColumns(rootTableId);
  if (keys.size() != 1)
    throw graphArgumentError("rootTableId", "Invalid primary keys for table " + rootTableId.toDecimal());
  DynamicColumnValues values;
  values[keys.front()->id] = DynamicValue(co_await self->source_->services().newId());
  auto row = DynamicDataViewGraphRow::create(self, rootTableId, std::move(values), true, false);
  if (!self->graphRows_) self->graphRows_.emplace();
  self->graphRows_->push_back(row);
  co_return row;
}

Future<RelatedRows> DynamicTableDataView::fetchRelatedRows(Tsid rootTableId, std::vector<DynamicSingleTableRow> baseRows,
                                                                std::vector<ds::DataSourceRelation> relations) {
  auto self = this->self();
  auto where = co_await self->graphWhereFor(self->baseRowsFilter(baseRows));
  std::vector<JoinNode> joins;
  for (const auto& relation : relations) {
    auto metadata = co_await self->source_->cachedTableJoins(rootTableId, std::vector<Tsid>(1, relation.id));
    joins.insert(joins.end(), metadata.nodes.begin(), metadata.nodes.end());
  }
  auto rows = co_await self->source_->services().rows->selectRows(rootTableId, std::move(where), joins);
  co_return self->relatedRowsOf(std::move(rows), joins, relations);
}

Future<RelatedRows> DynamicTableDataView::fetchRelatedRowsOfEach(Tsid rootTableId,
                                                                 std::vector<DynamicSingleTableRow> baseRows,
                                                                 std::vector<DynamicSingleTableRow> each,
                                                                 std::vector<ds::DataSourceRelation> relations,
                                                                 ds::FilterExpressionPtr narrowing) {
  auto self = this->self();
  // Bound values per read stay well under the engine's limit.
  constexpr std::size_t kEachPerRead = 500;
  std::vector<JoinNode> joins;
  for (const auto& relation : relations) {
    std::vector<Tsid> one(1, relation.id);
    auto joining = self->source_->cachedTableJoins(rootTableId, std::move(one));
    auto metadata = co_await joining;
    joins.insert(joins.end(), metadata.nodes.begin(), metadata.nodes.end());
  }
  std::vector<persistence::DynamicTableRow> rows;
  for (std::size_t from = 0; from < each.size(); from += kEachPerRead) {
    const auto to = std::min(each.size(), from + kEachPerRead);
    std::vector<DynamicSingleTableRow> part(each.begin() + static_cast<std::ptrdiff_t>(from),
                                            each.begin() + static_cast<std::ptrdiff_t>(to));
    auto filter = self->eachRowsFilter(baseRows, part);
    if (narrowing) filter = self->getFilterExpressionBuilder()->and_({std::move(filter), narrowing}, false);
    auto condition = self->graphWhereFor(std::move(filter));
    auto where = co_await condition;
    auto reading = self->source_->services().rows->selectRows(rootTableId, std::move(where), joins);
    auto read = co_await reading;
    if (rows.empty()) rows = std::move(read);
    else rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  }
  co_return self->relatedRowsOf(std::move(rows), joins, relations);
}

// The base rows' keys and the key of any one of `each`.
ds::FilterExpressionPtr DynamicTableDataView::eachRowsFilter(const std::vector<DynamicSingleTableRow>& baseRows,
                                                             const std::vector<DynamicSingleTableRow>& each) {
  auto builder = getFilterExpressionBuilder();
  if (each.empty()) return builder->or_({});
  const Tsid table = each.front().tableId;
  if (std::any_of(each.begin(), each.end(), [&](const auto& e) { return e.tableId != table; }))
    throw graphArgumentError("each", "The rows must all be of one table");
  if (std::any_of(baseRows.begin(), baseRows.end(), [&](const auto& b) { return b.tableId == table; }))
    throw graphArgumentError("baseRows", "The base rows must be of other tables than the rows asked for each");
  const auto keys = graphKeyColumnIds(table);
  auto keyOf = [&](const DynamicSingleTableRow& row, Tsid column) {
    auto value = row.values.find(column);
    if (value == row.values.end() || !value->second.is<Tsid>())
      throw graphArgumentError("each", "The key of a row of table " + table.toDecimal() + " is not an id");
    return value->second.get<Tsid>();
  };
  ds::FilterExpressionPtr anyOf;
  if (keys.size() == 1) {
    ds::FilterRawValue::List ids;
    for (const auto& e : each) ids.emplace_back(keyOf(e, keys.front()));
    anyOf = builder->isIn(keys.front(), ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::move(ids))));
  } else {
    std::vector<ds::FilterExpressionPtr> rows;
    for (const auto& e : each) {
      std::vector<ds::FilterExpressionPtr> conditions;
      for (Tsid column : keys) conditions.push_back(builder->equals(column, tsidLiteral(keyOf(e, column)), false));
      rows.push_back(builder->and_(std::move(conditions), false));
    }
    anyOf = builder->or_(std::move(rows));
  }
  return builder->and_({baseRowsFilter(baseRows), anyOf}, false);
}

ds::FilterExpressionPtr DynamicTableDataView::baseRowsFilter(const std::vector<DynamicSingleTableRow>& baseRows) {
  auto builder = getFilterExpressionBuilder();
  std::vector<Tsid> seenTables;
  std::vector<ds::FilterExpressionPtr> conditions;
  for (const auto& base : baseRows) {
    if (holdsId(seenTables, base.tableId))
      throw graphArgumentError("baseRows", "It is only allow the base rows to be from different tables");
    seenTables.push_back(base.tableId);
    for (const auto& column : graphKeyColumnIds(base.tableId)) {
      auto value = base.values.find(column);
      if (value == base.values.end() || !value->second.is<Tsid>())
        throw graphArgumentError("baseRows", "The key of a base row of table " + base.tableId.toDecimal() + " is not an id");
      conditions.push_back(builder->equals(column, tsidLiteral(value->second.get<Tsid>()), false));
    }
  }
  return builder->and_(std::move(conditions), false);
}

RelatedRows DynamicTableDataView::relatedRowsOf(std::vector<persistence::DynamicTableRow> rows,
                                               const std::vector<JoinNode>& joins,
                                               const std::vector<ds::DataSourceRelation>& relations) {
  const auto nodes = allJoinNodes(joins);
  std::vector<std::pair<JoinNode, ds::DataSourceRelation>> relationByNode;
  for (const auto& node : nodes) {
    auto relation = std::find_if(relations.begin(), relations.end(), [&](const auto& r) { return r.id == node.relationId; });
    if (relation == relations.end())
      throw ds::DataSourceStateError("A join of relation " + node.relationId.toDecimal() + " that was not asked for");
    relationByNode.emplace_back(node, *relation);
  }
  RelatedRowKeys keys(self());
  RelatedRows out;
  // The values each row was read with last, moved once at the end.
  std::vector<DynamicColumnValues*> latest;
  // Per source row its links, chained in the order they came; sources in the order of their first link.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> firstLinkOf, lastLinkOf, nextLink;
  std::vector<std::size_t> sources;
  std::vector<RelatedRows::Link> links;
  const std::size_t most = rows.empty() ? 0 : rows.size() * rows.front().values.size();
  out.rows.reserve(most);
  latest.reserve(most);
  firstLinkOf.reserve(most);
  lastLinkOf.reserve(most);
  links.reserve(rows.size());
  nextLink.reserve(rows.size());
  auto link = [&](std::size_t from, std::size_t to, const ds::DataSourceRelation& relation) {
    for (std::size_t l = firstLinkOf[from]; l != none; l = nextLink[l])
      if (links[l].to == to) {
        auto& data = links[l].relations;
        if (std::find(data.begin(), data.end(), relation) == data.end()) data.push_back(relation);
        return;
      }
    const std::size_t made = links.size();
    links.push_back(RelatedRows::Link{from, to, {relation}});
    nextLink.push_back(none);
    if (firstLinkOf[from] == none) {
      firstLinkOf[from] = made;
      sources.push_back(from);
    } else {
      nextLink[lastLinkOf[from]] = made;
    }
    lastLinkOf[from] = made;
  };
  static const DynamicValue nothing;
  auto value = [](const DynamicColumnValues& values, Tsid column) -> const DynamicValue& {
    auto found = values.find(column);
    return found == values.end() ? nothing : found->second;
  };
  struct Single {
    Tsid table;
    const DynamicColumnValues* values;
    std::size_t place;
  };
  std::vector<Single> singles;
  for (auto& row : rows) {
    singles.clear();
    for (auto& [table, values] : row.values) {
      // A table the joins reached without a matching row comes back with empty keys.
      const auto& keyColumns = keys.columnsOf(table);
      if (keyColumns.empty() || std::any_of(keyColumns.begin(), keyColumns.end(), [&](Tsid k) {
            auto v = values.find(k);
            return v == values.end() || v->second.isNull();
          }))
        continue;
      auto [place, isNew] = keys.placeOf(table, values);
      if (isNew) {
        out.rows.push_back(RelatedRows::Row{DynamicSingleTableRow{table, {}}, {}});
        latest.push_back(&values);
        firstLinkOf.push_back(none);
        lastLinkOf.push_back(none);
      } else {
        latest[place] = &values;
      }
      singles.push_back(Single{table, &values, place});
    }
    // Each pair once: its other order would add the same links again.
    for (std::size_t i = 0; i < singles.size(); ++i)
      for (std::size_t j = i + 1; j < singles.size(); ++j) {
        const auto& a = singles[i];
        const auto& b = singles[j];
        if (a.table == b.table) continue;
        for (const auto& [node, relation] : relationByNode) {
          if (node.sourceTable == a.table && node.targetTable == b.table &&
              value(*a.values, node.sourceProperty) == value(*b.values, node.targetProperty))
            link(a.place, b.place, relation);
          if (node.targetTable == a.table && node.sourceTable == b.table &&
              value(*a.values, node.targetProperty) == value(*b.values, node.sourceProperty))
            link(b.place, a.place, relation);
        }
      }
  }
  // Each place's last values are a value of its own in the rows read: taken, not copied.
  for (std::size_t i = 0; i < out.rows.size(); ++i) {
    out.rows[i].row.values = std::move(*latest[i]);
    out.rows[i].key = keys.takeKey(i);
  }
  out.links.reserve(links.size());
  for (const std::size_t s : sources)
    for (std::size_t l = firstLinkOf[s]; l != none; l = nextLink[l]) out.links.push_back(std::move(links[l]));
  return out;
}

// ---- following changes ----

void DynamicTableDataView::resetGraphRows() { graphRows_.reset(); }

void DynamicTableDataView::closeGraphRows() {
  if (!graphRows_) return;
  for (auto& g : *graphRows_) g->close();
}

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::detectGraphRowsChange(
    std::shared_ptr<const ds::RowsUpdatedDataSourceEvent> event) {
  auto self = this->self();
  std::vector<ds::DataViewEventPtr> out;
  if (event->primaryKey.empty()) {
    if (!self->graphRootTableId_) co_return out;
    co_return co_await self->detectKeylessGraphChange(event->action, event->tableId);
  }
  DynamicColumnValues keys;
  for (const auto& [column, id] : event->primaryKey) keys[Tsid::fromDecimal(column)] = DynamicValue(id);
  const auto rowId = rowIdTextOf(self->graphKeyColumnIds(event->tableId), keys);
  if (!self->graphRootTableId_) co_return out;
  if (event->tableId != *self->graphRootTableId_)
    co_return co_await self->updateGraphJoinedTable(event->action, event->tableId, std::move(keys), rowId);
  if (auto e = co_await self->updateGraphRootTable(event->tableId, std::move(keys), rowId)) out.push_back(std::move(*e));
  co_return out;
}

Future<std::optional<ds::DataViewEventPtr>> DynamicTableDataView::updateGraphRootTable(Tsid tableId,
                                                                                      DynamicColumnValues keys,
                                                                                      std::string rowId) {
  auto self = this->self();
  const Tsid root = *self->graphRootTableId_;
  DynamicDataViewGraphRowPtr graphRow;
  if (self->graphRows_)
    for (const auto& g : *self->graphRows_)
      if (g->rootRowId() == rowId) {
        graphRow = g;
        break;
      }
  auto rows = co_await self->selectTableRows(root, primaryKeyFilter(*self->getFilterExpressionBuilder(), keys), true);
  std::optional<DynamicColumnValues> read;
  if (!rows.empty()) read = rows.front().readTable(root);
  using Op = ds::DataViewOperationType;
  if (!graphRow && !read) co_return std::nullopt;
  if (!graphRow) {
    auto made = DynamicDataViewGraphRow::create(self, root, std::move(*read), false, false);
    co_await self->enrichGraphTableRows(std::vector<DynamicDataViewGraphTableRowPtr>(1, made->rootTableRow()));
    if (!self->graphRows_) self->graphRows_.emplace();
    self->graphRows_->push_back(std::move(made));
    co_return std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::insert, rowId, tableId, std::nullopt);
  }
  if (!read) {
    // The view may have been closed while the row was read.
    if (self->graphRows_) std::erase(*self->graphRows_, graphRow);
    co_return std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::delete_, rowId, tableId, graphRow->rowId());
  }
  const bool lost = graphRow->rootTableRow()->takeStoredKeepingTyping(*read);
  co_await self->enrichGraphTableRows(std::vector<DynamicDataViewGraphTableRowPtr>(1, graphRow->rootTableRow()));
  co_return std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::update, rowId, tableId, graphRow->rowId(), lost);
}

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::updateGraphJoinedTable(TableUpdateAction action,
                                                                                      Tsid tableId,
                                                                                      DynamicColumnValues keys,
                                                                                      std::string rowId) {
  auto self = this->self();
  std::vector<ds::DataViewEventPtr> out;
  if (!self->graphRows_ || self->graphRows_->empty()) co_return out;
  // Only an update takes the stored values: an insert or a deletion is told by its key alone, and a save of many
  // related rows read each of them back for nothing.
  std::vector<persistence::DynamicTableRow> rows;
  if (action == TableUpdateAction::update) {
    rows = co_await self->selectTableRows(tableId, primaryKeyFilter(*self->getFilterExpressionBuilder(), keys), true);
    if (rows.empty()) {
      graphViewLog().warning("Row in table '" + tableId.toString() + "' with pk '" + keyValuesText(keys) +
                             "' not found for update in data view.");
      co_return out;
    }
  }
  using Op = ds::DataViewOperationType;
  // The cache may have been dropped while the rows were read.
  if (!self->graphRows_) co_return out;
  if (action == TableUpdateAction::insert) {
    // Linking the new row into graph rows is left to readers that ask for related rows again; no record is
    // looked at (a save of many rows into a view of thousands of records copied them all for each row).
    out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::insert, rowId, tableId, std::nullopt));
    co_return out;
  }
  // A snapshot: handlers of the events may change the cache.
  const auto graphRows = *self->graphRows_;
  switch (action) {
    case TableUpdateAction::delete_:
      for (const auto& g : graphRows)
        for (const auto& removed : g->deleteTableRowInGraphOnSync(tableId, rowId))
          out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::delete_, removed->rowId(),
                                                                           removed->tableId(), g->rowId()));
      break;
    case TableUpdateAction::update: {
      auto values = rows.front().readTable(tableId);
      std::vector<DynamicDataViewGraphTableRowPtr> updated;
      for (const auto& g : graphRows) {
        auto vertex = g->findVertex(tableId, rowId);
        if (!vertex) continue;
        if (values) vertex->updateData(*values);
        updated.push_back(vertex);
        out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::update, rowId, tableId, g->rowId()));
      }
      co_await self->enrichGraphTableRows(std::move(updated));
      break;
    }
    default:
      // Linking the new row into graph rows is left to readers that ask for related rows again.
      out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::insert, rowId, tableId, std::nullopt));
  }
  co_return out;
}

namespace {

// A stored row that follows the file: one being edited keeps its edits, one never stored has nothing to follow.
bool followsStorage(const DynamicDataViewGraphTableRow& row) { return !row.transient() && !row.hasInternalChanges(); }

bool holdsValues(const DynamicDataViewGraphTableRow& row, const DynamicColumnValues& values) {
  return std::all_of(values.begin(), values.end(), [&](const auto& v) { return row.read(v.first) == v.second; });
}

}  // namespace

Future<std::vector<ds::DataViewEventPtr>> DynamicTableDataView::detectKeylessGraphChange(TableUpdateAction action,
                                                                                        Tsid tableId) {
  auto self = this->self();
  using Op = ds::DataViewOperationType;
  std::vector<ds::DataViewEventPtr> out;
  if (!self->graphRows_ || self->graphRows_->empty()) co_return out;
  const Tsid root = *self->graphRootTableId_;
  if (tableId != root && action == TableUpdateAction::insert) {
    // A joined row changes no record; without its key only the table can be named.
    out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::insert, std::nullopt, tableId, std::nullopt));
    co_return out;
  }
  // The table's stored rows now, whatever the view's filter, as the rows a keyed notice names are read.
  std::vector<Tsid> only(1, tableId);
  auto stored = co_await self->source_->services().rows->selectRows(tableId, std::nullopt, {}, only);
  std::vector<DynamicDataViewGraphTableRowPtr> changed;
  self->applyKeylessChange(action, tableId, std::move(stored), out, changed);
  if (tableId == root && action != TableUpdateAction::delete_)
    self->addRootRecords(co_await self->readGraphRootRows(root), out, changed);
  co_await self->enrichGraphTableRows(std::move(changed));
  co_return out;
}

void DynamicTableDataView::applyKeylessChange(TableUpdateAction action, Tsid tableId,
                                              std::vector<persistence::DynamicTableRow> stored,
                                              std::vector<ds::DataViewEventPtr>& out,
                                              std::vector<DynamicDataViewGraphTableRowPtr>& changed) {
  using Op = ds::DataViewOperationType;
  const Tsid root = *graphRootTableId_;
  const auto keys = graphKeyColumnIds(tableId);
  std::map<std::string, DynamicColumnValues> now;
  for (auto& r : stored)
    if (auto values = r.readTable(tableId)) now.emplace(rowIdTextOf(keys, *values), std::move(*values));
  // A snapshot: the cache changes on the way.
  const auto graphRows = *graphRows_;
  for (const auto& g : graphRows) {
    if (tableId == root) {
      const auto& rootRow = g->rootTableRow();
      if (!followsStorage(*rootRow)) continue;
      auto found = now.find(g->rowId());
      if (found == now.end()) {
        if (action != TableUpdateAction::delete_) continue;
        std::erase(*graphRows_, g);
        out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::delete_, g->rowId(), root, g->rowId()));
      } else if (action != TableUpdateAction::delete_ && !holdsValues(*rootRow, found->second)) {
        rootRow->updateData(found->second);
        changed.push_back(rootRow);
        out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::update, g->rowId(), root, g->rowId()));
      }
      continue;
    }
    std::vector<DynamicDataViewGraphTableRowPtr> gone;
    for (const auto& v : g->tableRows()) {
      if (v->tableId() != tableId || !followsStorage(*v)) continue;
      auto found = now.find(v->rowId());
      if (found == now.end()) {
        if (action == TableUpdateAction::delete_) gone.push_back(v);
      } else if (action == TableUpdateAction::update && !holdsValues(*v, found->second)) {
        v->updateData(found->second);
        changed.push_back(v);
        out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::update, v->rowId(), tableId, g->rowId()));
      }
    }
    for (const auto& v : gone)
      for (const auto& removed : g->deleteTableRowInGraphOnSync(tableId, v->rowId()))
        out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(Op::delete_, removed->rowId(),
                                                                         removed->tableId(), g->rowId()));
  }
}

// New root rows in the view become records, as a keyed notice of each would make them.
void DynamicTableDataView::addRootRecords(std::vector<DynamicColumnValues> rows, std::vector<ds::DataViewEventPtr>& out,
                                          std::vector<DynamicDataViewGraphTableRowPtr>& changed) {
  const Tsid root = *graphRootTableId_;
  const auto keys = graphKeyColumnIds(root);
  std::set<std::string> cached;
  for (const auto& g : *graphRows_) cached.insert(g->rowId());
  for (auto& values : rows) {
    const auto rowId = rowIdTextOf(keys, values);
    if (!cached.insert(rowId).second) continue;
    auto made = DynamicDataViewGraphRow::create(self(), root, std::move(values), false, false);
    changed.push_back(made->rootTableRow());
    graphRows_->push_back(std::move(made));
    out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(ds::DataViewOperationType::insert, rowId, root,
                                                                     std::nullopt));
  }
}

// ---- formula results ----

bool DynamicTableDataView::hasVirtualColumnsOf(Tsid tableId) const {
  return std::any_of(virtualColumns_.begin(), virtualColumns_.end(), [tableId](const auto& c) { return c->tableId == tableId; });
}

Future<void> DynamicTableDataView::enrichGraphTableRows(std::vector<DynamicDataViewGraphTableRowPtr> rows) {
  auto self = this->self();
  if (std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return self->hasVirtualColumnsOf(r->tableId()); }))
    co_return;
  auto results = co_await self->resolveVirtualColumns();
  for (const auto& r : rows) r->setVirtualValues(self->virtualValuesOf(r->tableId(), r->rowId(), results));
}

std::vector<ds::DataViewEventPtr> DynamicTableDataView::applyVirtualResultsToGraphRows(
    Tsid columnId, const std::map<Tsid, KeyedResults>& keyed) {
  std::vector<ds::DataViewEventPtr> out;
  auto column = std::find_if(virtualColumns_.begin(), virtualColumns_.end(), [&](const auto& c) { return c->id == columnId; });
  if (!graphRows_ || column == virtualColumns_.end()) return out;
  const Tsid tableId = (*column)->tableId;
  // A snapshot: handlers of the events may change the cache.
  const auto graphRows = *graphRows_;
  for (const auto& g : graphRows)
    for (const auto& row : g->tableRows()) {
      if (row->tableId() != tableId) continue;
      auto values = row->virtualValues();
      auto fresh = virtualValuesOf(tableId, row->rowId(), keyed);
      if (auto v = fresh.find(columnId); v != fresh.end()) values[columnId] = v->second;
      else values.erase(columnId);
      if (sameVirtualValues(values, row->virtualValues())) continue;
      row->setVirtualValues(std::move(values));
      out.push_back(std::make_shared<ds::GraphRowUpdatedDataViewEvent>(ds::DataViewOperationType::update, row->rowId(),
                                                                       tableId, g->rowId()));
    }
  return out;
}

}  // namespace veltra::dynamic_database_manager
