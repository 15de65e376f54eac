// Documents on a real encrypted file: every element kind written as the model stores it and read back through the
// free-document access object and the row conversion gives an equal model, for a template and an instance.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

namespace pt = persistence::testing;
using persistence::FreeDocumentDao;
using DS = persistence::data_sources::DataSourceColumn;

// A saved row of a data view, and one of its cells holding a fixed value.
class StoredRow final : public persistence::data_sources::DataViewRow {
 public:
  StoredRow(std::string id, bool transient) : id_(std::move(id)), transient_(transient) {}
  std::shared_ptr<DataView> dataView() const override { return nullptr; }
  bool transient() const override { return transient_; }
  bool autoSave() const override { return true; }
  std::vector<DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return id_; }
  persistence::data_sources::DynamicDataViewRowId internalRowId() const override { return {}; }
  platform::async::Future<void> save() override { return platform::async::Future<void>::value(); }
  platform::async::Future<void> remove() override { return platform::async::Future<void>::value(); }

 private:
  std::string id_;
  bool transient_;
};

class StoredCell final : public persistence::data_sources::DataViewCell {
 public:
  StoredCell(std::shared_ptr<StoredRow> row, DataSourceColumnPtr column, CellValue value, std::string key)
      : row_(std::move(row)), column_(std::move(column)), value_(std::move(value)), key_(std::move(key)) {}
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return row_; }
  Tsid columnId() const override { return column_->id; }
  CellValue value() const override { return value_; }
  platform::async::Future<std::string> key() const override {
    return platform::async::Future<std::string>::value(key_);
  }
  platform::async::Future<DataSourceColumnPtr> columnMetadata() const override {
    return platform::async::Future<DataSourceColumnPtr>::value(column_);
  }
  const std::string& keyText() const { return key_; }
  platform::async::Future<void> updateValue(DynamicValue v) override {
    value_ = CellValue(std::move(v));
    return platform::async::Future<void>::value();
  }

 private:
  std::shared_ptr<StoredRow> row_;
  DataSourceColumnPtr column_;
  CellValue value_;
  std::string key_;
};

const Tsid kRoot(10), kDataSource(20), kDataView(30), kReference(60);
persistence::data_sources::DataSourceColumnType typed(ColumnType type) {
  persistence::data_sources::DataSourceColumnType t;
  t.columnType = type;
  return t;
}
const DataSourceColumnPtr kGoals = std::make_shared<DS>(Tsid(111), Tsid(11), typed(ColumnType::number), "Goals");
const DataSourceColumnPtr kName = std::make_shared<DS>(Tsid(112), Tsid(11), typed(ColumnType::text), "Player");

CellElement cell(std::int64_t id, std::string text, std::int64_t page = 0) {
  return CellElement::init({.containerId = kRoot,
                            .id = Tsid(id),
                            .rect = Rect::fromLTWH(static_cast<double>(id), 40, 200, 50),
                            .configs = GeneralConfigs::init().replaceAllTextInController(text),
                            .pageIndex = page});
}

CellElement withMetadata(CellElement c, Json metadata, CellType type) {
  return c.copyWith({.metadata = Wrapped<JsonObject>(JsonObject(std::move(metadata))), .type = type});
}

// A cell bound to the data view, as a template shows it: the column's name, read-only value cells.
CellElement boundTemplateCell(std::int64_t id, const DataSourceColumnPtr& column, bool header) {
  CellElement c = cell(id, column->name);
  c.configs.readOnly = !header;
  c.readOnlyReason = header ? std::nullopt : std::optional<ReadOnlyReason>(ReadOnlyReason::definedByUser);
  c.dataViewDetails = DataViewDetails{.dmDataViewId = kDataView, .dataViewColumnId = column->id, .isHeader = header,
                                      .columnMetadata = column};
  if (!header) c.headerId = Tsid(id - 1);
  return c;
}

// A value cell of a data-view table over a live cell.
CellElement liveCell(std::int64_t id, const std::shared_ptr<StoredCell>& live, CellType type, const std::string& text) {
  CellElement c = CellElement::init({.containerId = kRoot,
                                     .id = Tsid(id),
                                     .rect = Rect::fromLTWH(0, 0, 100, 30),
                                     .type = type,
                                     .configs = GeneralConfigs::tableCells(false, text)});
  c.dataViewDetails = DataViewDetails{.dmDataViewId = kDataView,
                                      .dataViewColumnId = live->columnId(),
                                      .cellKey = live->keyText(),
                                      .dataViewCell = live,
                                      .cellKeyPersisted = true,
                                      .dataViewRowId = live->row()->rowId()};
  return c;
}

TableElement inputTable() {
  TableElement t;
  t.id = Tsid(70);
  t.containerId = kRoot;
  t.configs = GeneralConfigs::table(false);
  t.columns = {Tsid(901), Tsid(902)};
  t.headersWidths = {{Tsid(901), 125}, {Tsid(902), 175}};
  GeneralConfigs own = GeneralConfigs::tableCells(false).copyWith(Wrapped<Color>(Color(0xFFEEDDCC)), {}, {}, {}, {}, {},
                                                                  {}, VerticalAlignment::top);
  for (std::int64_t r = 0; r < 2; ++r) {
    TableElementRow row;
    for (std::int64_t c = 0; c < 2; ++c) {
      Tsid id(700 + r * 10 + c);
      bool styled = r == 1 && c == 1;
      CellElement element = cell(id.toLong(), "r" + std::to_string(r) + "c" + std::to_string(c), 1);
      element = element.copyWith({.configs = GeneralConfigs::tableCells(false, "v" + std::to_string(r * 2 + c))});
      if (styled) {
        element = element.updateConfigs({.backgroundColor = Wrapped<Color>(own.backgroundColor),
                                         .quillController = own.quillController,
                                         .vAlignment = own.vAlignment,
                                         .updateQuillButNotText = true});
      }
      row.cells.push_back({id, t.columns[static_cast<std::size_t>(c)], std::nullopt,
                           styled ? std::optional<GeneralConfigs>(own) : std::nullopt});
      t.cellMap.put(id, Shared<CellElement>(element));
    }
    if (r == 0) row.configs = own;
    t.rows.push_back(std::move(row));
  }
  t.listing = TableListing::manual;
  t.pageIndex = 1;
  t.rect = Rect::fromLTWH(30, 300, 300, 96);
  t.metadata = JsonObject(Json{{"note", "input"}});
  return t;
}

// Coroutine parameters live in its frame, so the writes keep what they were given.
platform::async::Future<void> storeRows(std::shared_ptr<FreeDocumentDao> dao, persistence::NewFreeDocument row,
                                        FreeDocument doc, std::vector<TemplateElementPtr> elements) {
  co_await dao->insertDocument(row);
  co_await dao->insertRootContainer(doc.id, kRoot, ContainerType::stack);
  for (const auto& s : doc.dmDataSources.values()) {
    persistence::DataSourceValues values{doc.id, s.id, s.mainTable, s.name, s.sourceName, s.tables};
    co_await dao->insertOrUpdateDS(std::move(values));
  }
  for (const auto& v : doc.dmDataViews.values()) {
    std::map<std::int64_t, std::vector<Tsid>> columns;
    for (std::size_t i = 0; i < v.selectedColumns.size(); ++i) {
      columns[static_cast<std::int64_t>(i)] = v.selectedColumns.values()[i];
    }
    persistence::DataViewValues values{v.artifactReferenceId, v.dmDataSourceId, doc.id, v.id, JsonObject(v.metadata()),
                                       std::move(columns), v.tableIds()};
    co_await dao->insertDV(std::move(values));
  }
  for (const auto& e : elements) {
    persistence::NewDocElement n;
    n.config = JsonObject(e->configs.toJson());
    n.containerId = e->containerId;
    n.dmDataViewId = e->dmDataViewId();
    n.id = e->id;
    n.metadata = e->metadataToPersistence();
    n.rect = e->rect;
    n.type = e->kind() == ElementKind::cell ? persistence::ElementType::cell : persistence::ElementType::table;
    if (e->kind() == ElementKind::cell) n.parentElement = static_cast<const CellElement&>(*e).parentCellId;
    co_await dao->insertDocElement(std::move(n));
  }
}

class DocumentStorageTest : public pt::DaoTest {
 protected:
  void reference(std::int64_t id) {
    for (std::int64_t c : {id * 10 + 1, id * 10 + 2}) {
      sql("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
          "module_artifact_type, type, artifact_id) VALUES (?, 0, '', 'm', 't', 'MODULE', ?)",
          persistence::sqlArgs(c, c));
    }
    sql("INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (?, 0, ?, ?, 'ASSOCIATION')",
        persistence::sqlArgs(id, id * 10 + 1, id * 10 + 2));
  }

  FreeDocument document(FreeDocumentArtifactType type) {
    DraftDocument draft = DraftDocument::init(Tsid(type == FreeDocumentArtifactType::template_ ? 1 : 2), "Squad list");
    draft = draft.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                           Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kRoot);
    draft.ownerId = Tsid(7);
    draft.pagesPortrait = {true, false};
    draft.pagesStructure = {StructureValue::fixed, StructureValue::adjustable};
    DMDataSource source{kDataSource, "Squad", 2, {Tsid(11), Tsid(12)}, "dynamicTablesDataSource", Tsid(11)};
    DMDataView view;
    view.id = kDataView;
    view.artifactReferenceId = kReference;
    view.dmDataSourceId = kDataSource;
    view.selectedColumns.put(Tsid(11), {Tsid(111), Tsid(112)});
    view.selectedColumns.put(Tsid(12), {Tsid(121)});
    view.dataViewMetadata = {true, true};
    draft = draft.addOrUpdateDMDataSource(source).updateLogicalPixelsSize();
    draft.dmDataViews.put(view.id, view);
    FreeDocument doc = draft.toFreeDocument();
    doc.artifactType = type;
    doc.locked = false;
    return doc;
  }

  // The document, its root container, data source and view, then the elements in order.
  void store(const FreeDocument& doc, const std::vector<TemplateElementPtr>& elements) {
    persistence::NewFreeDocument row;
    row.artifactType = doc.artifactType;
    row.format = *doc.format;
    row.id = doc.id;
    row.name = *doc.name;
    row.ownerId = *doc.ownerId;
    row.pages = persistence::Pages{doc.pagesPortrait, doc.pagesStructure, doc.locked};
    row.size = Size{static_cast<double>(*doc.width), static_cast<double>(*doc.height)};
    row.units = *doc.units;
    reference(kReference.toLong());
    transaction<FreeDocumentDao>([&](auto dao) { return storeRows(dao, row, doc, elements); });
  }

  struct Stored {
    persistence::FreeDocument document;
    std::vector<persistence::FreeDocDataSource> sources;
    std::vector<persistence::FreeDocDataView> views;
    std::map<Tsid, persistence::FreeDocElement> cells;
    std::vector<persistence::FreeDocElement> tables;
  };
  Stored load(Tsid id) {
    Stored s;
    s.document = *read<FreeDocumentDao>([id](auto dao) { return dao->getDocumentById(id); });
    s.sources = read<FreeDocumentDao>([id](auto dao) { return dao->getDataSourceByDocumentId(id); });
    s.views = read<FreeDocumentDao>([id](auto dao) { return dao->getDataViewByDocumentId(id); });
    for (auto& c : read<FreeDocumentDao>([](auto dao) { return dao->getCellElementsByContainerId(kRoot); })) {
      s.cells[c.id] = c;
    }
    s.tables = read<FreeDocumentDao>([](auto dao) { return dao->getTableElementsByContainerId(kRoot); });
    return s;
  }

  platform::logging::Logger logger{"document_storage_test"};
};

TEST_F(DocumentStorageTest, EveryElementOfATemplateReadsBackEqual) {
  FreeDocument doc = document(FreeDocumentArtifactType::template_);
  CellElement text = cell(101, "Squad list", 1).copyWith({.referenceName = Wrapped<std::string>("title")});
  text = withMetadata(text, Json{{"cf", Json::array({Json{{"rule", "x > 1"}}})}}, CellType::text);
  CellElement formula = withMetadata(cell(102, "=1+1"), Json{{"isFormula", true}}, CellType::artifactReference);
  CellElement chart = withMetadata(cell(103, " "), Json{{"chart_type", "bar"}}, CellType::chart);
  CellElement decimal = cell(104, "2.35");
  decimal = decimal.copyWith(
      {.metadata = Wrapped<JsonObject>(
           metadataWithDecimalPlaces(metadataWithDeclaredContentType(std::nullopt, CellType::decimalNumber), 2)),
       .type = CellType::decimalNumber});
  CellElement header = boundTemplateCell(105, kGoals, true);
  CellElement value = boundTemplateCell(106, kGoals, false);
  TableElement table = inputTable();
  std::vector<TemplateElementPtr> elements{std::make_shared<const CellElement>(text),
                                           std::make_shared<const CellElement>(formula),
                                           std::make_shared<const CellElement>(chart),
                                           std::make_shared<const CellElement>(decimal),
                                           std::make_shared<const CellElement>(header),
                                           std::make_shared<const CellElement>(value),
                                           std::make_shared<const TableElement>(table)};
  for (const auto& c : table.cellMap.values()) elements.push_back(c.get());
  store(doc, elements);
  Stored s = load(doc.id);

  FreeDocument readBack = convertTemplateFromPersistence(s.document, kRoot, s.views, s.sources);
  doc.creationDate = s.document.creationDate;
  EXPECT_EQ(readBack, doc);

  auto staticCell = [&](const CellElement& c) { return convertStaticCellElementFromPersistence(s.cells.at(c.id), false, false); };
  EXPECT_EQ(staticCell(text), text);
  EXPECT_EQ(staticCell(formula), formula);
  EXPECT_EQ(staticCell(chart), chart);
  EXPECT_EQ(staticCell(decimal), decimal);
  EXPECT_EQ(convertStaticCellElementFromPersistence(s.cells.at(header.id), false, false,
                                                    {.activeTable = true, .column = kGoals, .columnName = "Goals",
                                                     .unreachable = false}),
            header);
  EXPECT_EQ(convertStaticCellElementFromPersistence(s.cells.at(value.id), true, true,
                                                    {.activeTable = true, .column = kGoals, .columnName = "Goals",
                                                     .unreachable = false}),
            value);
  ASSERT_EQ(s.tables.size(), 1u);
  EXPECT_EQ(convertStaticTableElementFromPersistence(s.cells, logger, s.tables.front()), table);
}

TEST_F(DocumentStorageTest, AnInstanceWithADataViewTableOverLiveCellsReadsBackEqual) {
  FreeDocument doc = document(FreeDocumentArtifactType::instance);
  auto saved1 = std::make_shared<StoredRow>("row-1", false);
  auto saved2 = std::make_shared<StoredRow>("row-2", false);
  auto entry = std::make_shared<StoredRow>("row-new", true);
  std::vector<std::shared_ptr<StoredRow>> rows{saved1, saved2, entry};
  std::vector<std::vector<std::shared_ptr<StoredCell>>> live;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    live.push_back({std::make_shared<StoredCell>(rows[r], kName, CellValue(DynamicValue("P" + std::to_string(r))),
                                                 "k" + std::to_string(r) + "-name"),
                    std::make_shared<StoredCell>(rows[r], kGoals, CellValue(DynamicValue(std::int64_t(r * 5))),
                                                 "k" + std::to_string(r) + "-goals")});
  }
  TableElement t;
  t.id = Tsid(80);
  t.containerId = kRoot;
  t.configs = GeneralConfigs::table(false);
  t.columns = {Tsid(801), Tsid(802)};
  t.headersWidths = {{Tsid(801), 150}, {Tsid(802), 100}};
  t.dmDataViewIdField = kDataView;
  t.dmColumnIdByDataViewColumnId = std::map<Tsid, Tsid>{{kName->id, Tsid(801)}, {kGoals->id, Tsid(802)}};
  t.maxNumberOfVisibleRows = 5;
  t.listing = TableListing::dynamic;
  t.sourceTableId = Tsid(11);
  t.sourceTableName = "Players";
  t.relationGroupId = Tsid(99);
  t.relationIndicatorColorIndex = 2;
  for (std::size_t c = 0; c < 2; ++c) {
    CellElement h = boundTemplateCell(static_cast<std::int64_t>(t.columns[c].toLong()), c ? kGoals : kName, true);
    h.id = t.columns[c];
    h.headerId.reset();
    t.headersMap.put(h.id, Shared<CellElement>(h));
  }
  GeneralConfigs rowLook = GeneralConfigs::tableCells(false).copyWith(Wrapped<Color>(Color(0xFF00FF00)));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TableElementRow row;
    row.dataViewRow = rows[r];
    for (std::size_t c = 0; c < 2; ++c) {
      Tsid id(8000 + static_cast<std::int64_t>(r * 10 + c));
      CellElement element = liveCell(id.toLong(), live[r][c], c ? CellType::number : CellType::text,
                                     c ? std::to_string(r * 5) : "P" + std::to_string(r));
      row.cells.push_back({id, t.columns[c], std::nullopt,
                           r == 1 && c == 0 ? std::optional<GeneralConfigs>(rowLook) : std::nullopt});
      t.cellMap.put(id, Shared<CellElement>(element));
    }
    if (r == 0) row.configs = rowLook;
    t.rows.push_back(std::move(row));
  }
  t.rect = Rect::fromLTWH(20, 500, 250, 4 * 30.0);

  std::vector<TemplateElementPtr> elements{std::make_shared<const TableElement>(t)};
  for (const auto& h : t.headersMap.values()) elements.push_back(h.get());
  for (const auto& c : t.cellMap.values()) elements.push_back(c.get());
  store(doc, elements);
  Stored s = load(doc.id);
  FreeDocument readBack = convertTemplateFromPersistence(s.document, kRoot, s.views, s.sources);
  EXPECT_EQ(readBack.artifactType, FreeDocumentArtifactType::instance);
  EXPECT_EQ(readBack.dmDataViews, doc.dmDataViews);

  // What the repository does: the cells over their live cells, the headers by column, then the table.
  ASSERT_EQ(s.tables.size(), 1u);
  const auto& m = s.tables.front().metadata;
  std::map<Tsid, CellElement> cells;
  std::map<Tsid, GeneralConfigs> cellLooks;
  for (std::size_t r = 0; r < m.matrixIds->size(); ++r) {
    for (std::size_t c = 0; c < (*m.matrixIds)[r].size(); ++c) {
      Tsid id = (*m.matrixIds)[r][c];
      auto row = s.cells.at(id);
      auto liveCellOf = live[r][c];
      cells[id] = read<FreeDocumentDao>([row, liveCellOf](auto) {
        return convertCellElementFromPersistence(row, false, false, {.cell = liveCellOf});
      });
      if (m.cellConfigsByDataViewCellKey) {
        if (auto look = m.cellConfigsByDataViewCellKey->find(*cells[id].dataViewDetails->cellKey);
            look != m.cellConfigsByDataViewCellKey->end()) {
          cellLooks[id] = generalConfigsFromString(look->second);
        }
      }
    }
  }
  OrderedMap<Shared<CellElement>> headers;
  for (Tsid column : *m.columnIds) {
    headers.put(column, Shared<CellElement>(convertStaticCellElementFromPersistence(
                            s.cells.at(column), false, false,
                            {.activeTable = true, .column = column == Tsid(801) ? kName : kGoals,
                             .columnName = column == Tsid(801) ? "Player" : "Goals", .unreachable = false})));
  }
  std::map<std::string, std::string> rowLooks;
  for (const auto& [rowId, look] : m.rowConfigsByDataViewRowId.value_or(std::vector<std::pair<std::string, std::string>>{})) {
    rowLooks[rowId] = look;
  }
  std::vector<std::shared_ptr<DataViewRow>> shown(rows.begin(), rows.end());
  TableElement back = convertDVTableElementFromPersistence(cells, cellLooks, shown, s.tables.front(), headers, logger,
                                                           *m.matrixIds, rowLooks);
  EXPECT_EQ(back, t);
  EXPECT_EQ(back.sourceTableName, "Players");
  EXPECT_EQ(back.relationGroupId, Tsid(99));
}

TEST_F(DocumentStorageTest, DataBoundCellsMadeFromLiveCellsAndTheirValues) {
  auto saved = std::make_shared<StoredRow>("row-1", false);
  using persistence::DynamicList;
  auto tags = std::make_shared<StoredCell>(
      saved, kName, CellValue(DynamicValue(DynamicList{DynamicValue("left"), DynamicValue("fast"), DynamicValue("tall")})),
      "k-tags");
  auto make = [&](CellFromValueArgs args) {
    args.dataViewCell = tags;
    args.dataViewColumnId = kName->id;
    args.containerId = kRoot;
    args.dmDataViewId = kDataView;
    args.id = Tsid(800);
    return read<FreeDocumentDao>([args](auto) { return createCellElementFromValue(args); });
  };
  CellElement second = make({.multiValueIndex = 1});
  EXPECT_EQ(extractStoredDeltaPlainText(second.configs.quillController, "test"), "fast");
  EXPECT_EQ(second.rect, Rect::fromLTWH(300, 200, 200, 50));
  EXPECT_FALSE(second.dataViewDetails->keyPersisted());
  CellElement missing = make({.readOnly = true, .activeTable = false});
  EXPECT_EQ(missing.readOnlyReason, ReadOnlyReason::missingTable);
  EXPECT_TRUE(missing.configs.readOnly);
  CellElement head = make({.groupedIds = std::vector<Tsid>{Tsid(801)}});
  EXPECT_EQ(head.type, CellType::text);
  EXPECT_EQ(extractStoredDeltaPlainText(head.configs.quillController, "test"), "Player");

  DataViewDetails details{.dataViewCell = tags, .multiValueIndex = 1};
  EXPECT_EQ(std::get<DynamicValue>(effectiveValue(details)), DynamicValue("fast"));
  details.multiValueIndex = 3;
  EXPECT_TRUE(std::get<DynamicValue>(effectiveValue(details)).isNull());
  auto single = std::make_shared<StoredCell>(saved, kName, CellValue(DynamicValue("solo")), "k-solo");
  EXPECT_TRUE(std::get<DynamicValue>(effectiveValue({.dataViewCell = single, .multiValueIndex = 0})).isNull());

  CellElement shownOn = read<FreeDocumentDao>([tags](auto) {
    CellElement c = CellElement::init({.containerId = kRoot, .id = Tsid(810), .type = CellType::date});
    c.dataViewDetails = DataViewDetails{.dmDataViewId = kDataView, .dataViewColumnId = kName->id, .dataViewCell = tags,
                                        .multiValueIndex = 5};
    return replaceValueByCell(c);
  });
  EXPECT_EQ(extractStoredDeltaPlainText(shownOn.configs.quillController, "test"), " ");
  EXPECT_EQ(shownOn.dataViewDetails->cellKey, "k-tags");

  CellElement first = second.copyWith({.id = Tsid(820)});
  first.dataViewDetails->multiValueIndex = 0;
  CellElement beyond = second.copyWith({.id = Tsid(821)});
  beyond.dataViewDetails->multiValueIndex = 5;
  TopLevelElements top;
  for (const auto& c : {first, second, beyond}) top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
  FormatBlocModel m = FormatBlocModel::withMigration({}, {}, {}, {}, kRoot, document(FreeDocumentArtifactType::template_), top);
  auto others = m.otherRelatedCellValues(Tsid(820));
  ASSERT_TRUE(others);
  ASSERT_EQ(others->size(), 2u);
  EXPECT_EQ((*others)[0], (std::pair<std::int64_t, std::optional<DynamicValue>>{1, DynamicValue("fast")}));
  EXPECT_EQ((*others)[1], (std::pair<std::int64_t, std::optional<DynamicValue>>{5, std::nullopt}));
}

}  // namespace
}  // namespace veltra::document_manager
